// The number pad as a person uses it through the GTK presenter, from every kind of row that opens
// it: a settings row, a module's setting, a smart folder's count and its "added" days. The pad
// opens on the value selected, so the first key (a click on the pad's key or a key of the
// keyboard) replaces it; every way of closing it stores the value it shows.
#if VU_HAS_GTK_PRESENTER

#include "platform/ui/gtk/GTKBarItems.h"
#include "platform/ui/gtk/GTKPresenterTest.h"
#include "platform/ui/gtk/X11TestDisplay.h"

#include "app/AppUserServices.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModulesManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/web/WebsiteDataStore.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/siterules/ModulesViewController.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/NumberInputController.h"
#include "ui/tables/FilterPopupDaysCell.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/UserServices.h"

#include <functional>

namespace vu::test {

namespace {

using platform::Value;

// Where a person opens the pad.
enum class Place { SettingsRow, ModuleSetting, SmartFolderCount, SmartFolderDays };
// How the person closes it.
enum class Closing { PadReturnKey, Return, Escape, ControlW, ClickOnAnotherRow, ScreenClosed, WindowClosed, CloseButtonClicked };

struct PadCase {
    Place place;
    Closing closing;
};

void PrintTo(const PadCase& pad, std::ostream* out)
{
    constexpr const char* places[] = { "settings row", "module setting", "smart folder count", "smart folder days" };
    constexpr const char* closings[] = { "pad's return key", "Return", "Escape", "Ctrl+W", "click on another row",
        "screen closed", "window closed", "one click on the screen's close button" };
    *out << places[static_cast<int>(pad.place)] << ", " << closings[static_cast<int>(pad.closing)];
}

class NumberPadOnGTK : public GTKPresenterTest, public ::testing::WithParamInterface<PadCase> {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
        LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        AppUserServices::install();
        UserManager::resetShared();
        installSettingsScreens();
    }
    void TearDown() override
    {
        GTKPresenterTest::TearDown();
        m_screen.reset();
        UserManager::resetShared();
        LoadingStores::shared().reset();
        UserServices::setCurrent(nullptr);
        LocaleManager::resetShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    User& user() { return UserManager::shared().adminUser(); }

    // A label shown in the window or in one of its popovers.
    GtkWidget* shownLabel(std::string_view text)
    {
        auto* label = findLabel(rootWidget(), text);
        return label && gtk_widget_get_mapped(label) ? label : nullptr;
    }
    NumberInputController* pad()
    {
        for (auto* controller = window().rootViewController(); controller; controller = controller->presentedViewController()) {
            if (auto* found = dynamic_cast<NumberInputController*>(controller))
                return found;
        }
        return nullptr;
    }
    // The pad's key of that title, as shown.
    GtkWidget* padKey(std::string_view title)
    {
        platform::Button* found = nullptr;
        std::function<void(platform::View&)> visit = [&](platform::View& view) {
            auto* button = dynamic_cast<platform::Button*>(&view);
            if (button && !button->isHidden() && button->title(platform::ControlState::Normal) == title)
                found = button;
            for (auto& subview : view.subviews())
                visit(*subview);
        };
        visit(pad()->view());
        return found ? widgetFor(*found) : nullptr;
    }
    // A person's click in the middle of the widget, with the X pointer, once it stands still: a
    // row's value that changed is laid out anew, and would move away from under the pointer.
    void press(GtkWidget* widget)
    {
        ASSERT_TRUE(widget);
        std::optional<graphene_rect_t> last;
        ASSERT_TRUE(settle([&] {
            graphene_rect_t place;
            if (!settleFrame() || !gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_native(widget)), &place))
                return false;
            bool still = last && graphene_rect_equal(&*last, &place);
            last = place;
            return still;
        })) << "the widget stands still";
        mouseClick(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
    }
    void type(unsigned keysym, unsigned held = 0) { ASSERT_TRUE(x11TypeKey(presenter().nativeWindow(), keysym, held)); }

    // The place's screen, shown as the browser shows it, with the value 10000 (or 14 days) stored.
    void showPlace()
    {
        m_browser = std::make_shared<platform::ViewController>();
        ASSERT_TRUE(show(m_browser));
        switch (GetParam().place) {
        case Place::SettingsRow:
            user().settings().setValue(std::int64_t { 10000 }, "historySize");
            m_screen = SettingsRootViewController::present(*m_browser, &user(), false, std::string("scene"));
            ASSERT_TRUE(settle([&] { return shownLabel("Privacy and Website Data"); }));
            clickAt(shownLabel("Privacy and Website Data"));
            ASSERT_TRUE(settle([&] { return shownLabel("History entries kept") && shownLabel("Searches kept"); }));
            break;
        case Place::ModuleSetting: {
            auto module = ModuleFile::parse(
                "//startconfig\n//id=t.count\n//type=tools\n//title=Counter\n//var=n;type=integer;title=Count;default=10000\n"
                "//var=f;type=bool;title=Flag\n//endconfig\nrun();");
            ASSERT_TRUE(module && user().modules().installModule(*module));
            auto modules = std::make_shared<ModulesViewController>(user(), nullptr);
            m_screen = std::make_shared<platform::NavigationController>(modules);
            presentAsPopover(*m_screen, m_browser->view().sharedView(), *m_browser);
            ASSERT_TRUE(settle([&] { return shownLabel("Counter"); }));
            modules->showModuleSettings(*user().modules().indexOfModule("t.count"));
            ASSERT_TRUE(settle([&] { return shownLabel("Count") && shownLabel("Flag"); }));
            break;
        }
        case Place::SmartFolderCount:
        case Place::SmartFolderDays: {
            platform::Dictionary creation { { "key", Value("creation") }, { "operator", Value("lastXDays") }, { "value", Value("14") } };
            platform::Dictionary rules { { "maxCount", Value(std::int64_t { 10000 }) }, { "AND", Value(true) },
                { "checks", Value(platform::Array { Value(std::move(creation)) }) } };
            platform::Dictionary smart { { "id", Value("s") }, { "title", Value("Smart") }, { "childs", Value(platform::Array {}) },
                { "rules", Value(std::move(rules)) } };
            user().bookmarks().setItems({ Value(platform::Dictionary {
                { "id", Value("0") }, { "title", Value("Bookmarks") }, { "childs", Value(platform::Array { Value(smart) }) } }) });
            m_screen = std::make_shared<BookmarksEditViewController>(user(), smart, std::string("0"), [] { });
            presentAsPopover(*m_screen, m_browser->view().sharedView(), *m_browser);
            ASSERT_TRUE(settle([&] { return shownLabel("14 days ago") && shownLabel("Show when"); }));
            break;
        }
        }
        ASSERT_TRUE(settleFrame());
        if (GetParam().place == Place::SmartFolderDays && GetParam().closing == Closing::PadReturnKey)
            screen();
    }

    // What a person clicks to open the pad: the row's value, or the days button.
    GtkWidget* opener()
    {
        switch (GetParam().place) {
        case Place::SettingsRow:
        case Place::ModuleSetting:
        case Place::SmartFolderCount:
            if (auto* cell = numberCell())
                return widgetFor(*cell->valueLabel());
            return nullptr;
        case Place::SmartFolderDays:
            if (auto* cell = daysCell())
                return widgetFor(*cell->daysButton());
            return nullptr;
        }
        return nullptr;
    }
    // A row beside it, which a click closes the pad over.
    GtkWidget* otherRow()
    {
        switch (GetParam().place) {
        case Place::SettingsRow:
            return shownLabel("Searches kept");
        case Place::ModuleSetting:
            return shownLabel("Flag");
        case Place::SmartFolderCount:
        case Place::SmartFolderDays:
            return shownLabel("Show when");
        }
        return nullptr;
    }
    // The close button of the screen the pad opened over, as shown.
    GtkWidget* closeButton()
    {
        std::function<GtkWidget*(platform::ViewController&)> visit = [&](platform::ViewController& controller) -> GtkWidget* {
            for (auto& item : controller.navigationItem().leftBarButtonItems()) {
                auto* widget = item->actionName() == "doneAction:" ? platform::findBarButton(rootWidget(), *item) : nullptr;
                if (widget && gtk_widget_get_mapped(widget))
                    return widget;
            }
            for (auto& child : controller.children()) {
                if (auto* found = visit(*child))
                    return found;
            }
            return nullptr;
        };
        return m_screen ? visit(*m_screen) : nullptr;
    }
    // The value stored where the place keeps it.
    std::optional<std::int64_t> stored()
    {
        switch (GetParam().place) {
        case Place::SettingsRow:
            return user().settings().intForKey("historySize");
        case Place::ModuleSetting: {
            auto record = user().modules().item(*user().modules().indexOfModule("t.count"));
            auto* settings = record ? platform::find(*record, "settings") : nullptr;
            auto* setting = settings && settings->dictionary() ? platform::find(*settings->dictionary(), "n") : nullptr;
            auto* value = setting && setting->dictionary() ? platform::find(*setting->dictionary(), "value") : nullptr;
            return value && value->isInteger() ? std::optional(value->integerValue()) : std::nullopt;
        }
        case Place::SmartFolderCount:
        case Place::SmartFolderDays: {
            auto* editor = dynamic_cast<BookmarksEditViewController*>(m_screen.get());
            // The editor writes its copy back when it goes.
            auto node = editor && editor->presentingViewController() ? editor->bookmark() : user().bookmarks().findItem("s")->node;
            auto* rules = platform::find(node, "rules");
            if (!rules || !rules->dictionary())
                return std::nullopt;
            if (GetParam().place == Place::SmartFolderCount) {
                auto* count = platform::find(*rules->dictionary(), "maxCount");
                return count && count->isInteger() ? std::optional(count->integerValue()) : std::nullopt;
            }
            auto* checks = platform::find(*rules->dictionary(), "checks");
            auto* check = checks && checks->array() && !checks->array()->empty() ? (*checks->array())[0].dictionary() : nullptr;
            auto* days = check ? platform::find(*check, "value") : nullptr;
            return days && days->isString() ? std::optional(std::stoll(*days->string())) : std::nullopt;
        }
        }
        return std::nullopt;
    }
    // What the row shows, in GTK.
    std::string shown()
    {
        auto* widget = opener();
        auto* label = widget && !GTK_IS_LABEL(widget) ? findOfType(widget, GTK_TYPE_LABEL) : widget;
        return label ? gtk_label_get_text(GTK_LABEL(label)) : std::string();
    }

    NumberInputCell* numberCell() { return findCell<NumberInputCell>(); }
    FilterPopupDaysCell* daysCell() { return findCell<FilterPopupDaysCell>(); }
    template <typename Cell> Cell* findCell()
    {
        Cell* found = nullptr;
        std::function<void(platform::View&)> visit = [&](platform::View& view) {
            if (auto* cell = dynamic_cast<Cell*>(&view); cell && !found && view.window()) {
                // The settings' number row of the history, not the other number rows.
                auto* title = cell->label();
                if (GetParam().place != Place::SettingsRow || (title && title->text() == "History entries kept"))
                    found = cell;
            }
            for (auto& subview : view.subviews())
                visit(*subview);
        };
        visit(window());
        return found;
    }

    // Opens the pad on the row with a click.
    void openPad()
    {
        auto* row = opener();
        ASSERT_TRUE(row);
        auto isOpen = [&] { return pad() && pad()->textField() && widgetFor(*pad()->textField()); };
        // On a busy machine a click that the window takes while its screen still moves into place
        // can reach nothing; as a person would, the test clicks again once the window took it. The
        // click goes to the surface that shows the row: a popover's own, where the screen is one.
        int releases = 0;
        gboolean (*countRelease)(int*, GdkEvent*) = [](int* count, GdkEvent* event) -> gboolean {
            if (gdk_event_get_event_type(event) == GDK_BUTTON_RELEASE)
                ++*count;
            return FALSE;
        };
        auto* watcher = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(watcher, GTK_PHASE_CAPTURE);
        g_signal_connect_swapped(watcher, "event", G_CALLBACK(countRelease), &releases);
        g_object_ref(watcher);
        gtk_widget_add_controller(GTK_WIDGET(gtk_widget_get_native(row)), watcher);
        for (int click = 0; click < 3 && !isOpen(); ++click) {
            press(row);
            if (HasFatalFailure() || !settle([&] { return releases > click || isOpen(); }))
                break;
            settle();
        }
        // Unless the popover went, and its watcher with it.
        if (auto* watched = gtk_event_controller_get_widget(watcher))
            gtk_widget_remove_controller(watched, watcher);
        g_object_unref(watcher);
        ASSERT_TRUE(settle(isOpen)) << "the pad opens";
        ASSERT_TRUE(settleFrame());
    }

    void closePad()
    {
        switch (GetParam().closing) {
        case Closing::PadReturnKey:
            press(padKey("⏎"));
            break;
        case Closing::Return:
            type(GDK_KEY_Return);
            break;
        case Closing::Escape:
            type(GDK_KEY_Escape);
            break;
        case Closing::ControlW:
            type(GDK_KEY_w, GDK_KEY_Control_L);
            break;
        case Closing::ClickOnAnotherRow:
            press(otherRow());
            break;
        case Closing::ScreenClosed:
            // What the screen's own close button does; the pad over it goes with it.
            doneAction(*m_screen);
            break;
        case Closing::CloseButtonClicked:
            // One click: the pad closes storing its value, and the click closes the screen too.
            settleFrame();
            screen();
            press(closeButton());
            ASSERT_TRUE(settle([&] { return !m_screen->presentingViewController(); })) << "the screen closes with the same click";
            EXPECT_TRUE(settle([&] { return !shownLabel("History entries kept"); })) << "and leaves the window";
            break;
        case Closing::WindowClosed:
            gtk_window_close(presenter().nativeWindow());
            // By the time the window is closed: the app saves its users as the window's scene
            // disconnects, and quits when it was the last window.
            EXPECT_EQ(stored(), 18) << "stored as the window closes";
            break;
        }
        ASSERT_TRUE(settle([&] { return !pad(); })) << "the pad closes";
    }

    TemporaryFolder m_root;
    std::shared_ptr<platform::ViewController> m_browser;
    std::shared_ptr<platform::ViewController> m_screen;
};

TEST_P(NumberPadOnGTK, TheFirstKeyReplacesTheValueAndClosingStoresWhatThePadShows)
{
    showPlace();
    if (HasFatalFailure())
        return;
    auto start = GetParam().place == Place::SmartFolderDays ? "14" : "10000";
    openPad();
    if (HasFatalFailure())
        return;
    auto& field = *pad()->textField();
    auto* fieldWidget = widgetFor(field);
    EXPECT_EQ(field.text(), start);
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(fieldWidget)), std::string(start));
    int from = 0;
    int to = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(fieldWidget), &from, &to) && from == 0 && to == int(strlen(start)))
        << "the value shows selected";

    // A key of the pad replaces the value; one of the keyboard goes after it.
    press(padKey("1"));
    ASSERT_TRUE(settle([&] { return field.text() == "1"; })) << field.text();
    type(GDK_KEY_8);
    ASSERT_TRUE(settle([&] { return field.text() == "18"; })) << field.text();
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(fieldWidget)), std::string("18"));

    closePad();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(stored(), 18) << "the value shown is the value stored";
    if (GetParam().closing == Closing::WindowClosed || GetParam().closing == Closing::ScreenClosed
        || GetParam().closing == Closing::CloseButtonClicked)
        return;
    EXPECT_TRUE(settle([&] { return shown().starts_with("18"); })) << "the row shows " << shown();

    // The window still answers: the pad opens again, on the stored value.
    openPad();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(pad()->textField()->text(), "18");
    type(GDK_KEY_Escape);
    EXPECT_TRUE(settle([&] { return !pad(); }));
}

INSTANTIATE_TEST_SUITE_P(EveryPlaceEveryClosing, NumberPadOnGTK,
    ::testing::ValuesIn([] {
        std::vector<PadCase> cases;
        for (auto place : { Place::SettingsRow, Place::ModuleSetting, Place::SmartFolderCount, Place::SmartFolderDays }) {
            for (auto closing : { Closing::PadReturnKey, Closing::Return, Closing::Escape, Closing::ControlW, Closing::ClickOnAnotherRow,
                     Closing::ScreenClosed, Closing::WindowClosed })
                cases.push_back({ place, closing });
        }
        // The settings show a close button beside the row.
        cases.push_back({ Place::SettingsRow, Closing::CloseButtonClicked });
        return cases;
    }()));

} // namespace

} // namespace vu::test

#endif
