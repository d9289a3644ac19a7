// The settings window as a person meets it through the GTK presenter: the real panels, a search,
// the Wi-Fi transfer panel, and a window resized to its collapsed form and back.
#if VU_HAS_GTK_PRESENTER

#include "platform/ui/gtk/GTKPresenterTest.h"

#include "app/AppUserServices.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebsiteDataStore.h"
#include "FakeCameras.h"
#include "foundation/url/WebURL.h"
#include "screens/settings/QRCodeScannerViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SettingsViewController.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "platform/foundation/PropertyList.h"
#include "support/ui/CutTexts.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/gtk/X11TestDisplay.h"
#include "ui/controls/AlertServices.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "users/UserManager.h"
#include "users/UserServices.h"

#include <fmt/format.h>

#include <set>

namespace vu::test {

namespace {

class SettingsWindowOnGTK : public GTKPresenterTest {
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
        LocaleManager::resetShared(
            std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        AppUserServices::install();
        UserManager::resetShared();
        installSettingsScreens();
    }
    void TearDown() override
    {
        GTKPresenterTest::TearDown();
        UserManager::resetShared();
        LoadingStores::shared().reset();
        UserServices::setCurrent(nullptr);
        LocaleManager::resetShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    SettingsViewController* topOf(SettingsRootViewController::Column column)
    {
        auto* stack = dynamic_cast<platform::NavigationController*>(m_window->viewController(column));
        return stack ? dynamic_cast<SettingsViewController*>(stack->topViewController()) : nullptr;
    }
    GtkWidget* shownLabel(std::string_view text)
    {
        auto* label = findLabel(rootWidget(), text);
        return label && gtk_widget_get_mapped(label) ? label : nullptr;
    }
    // Waits for the display too: a later answer of the display to an earlier size would undo this one.
    void resize(int width, int height)
    {
        auto* native = GTK_WIDGET(presenter().nativeWindow());
        gtk_window_set_default_size(presenter().nativeWindow(), width, height);
        ASSERT_TRUE(settle([&] {
            return window().bounds().size == platform::Size { double(width), double(height) }
                && gtk_widget_get_width(native) == width && gtk_widget_get_height(native) == height;
        }));
    }

    TemporaryFolder m_root;
    std::shared_ptr<SettingsRootViewController> m_window;
};

TEST_F(SettingsWindowOnGTK, SearchOpenTheWiFiTransferAndResize)
{
    auto presenter = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(presenter));
    m_window = SettingsRootViewController::present(*presenter, &UserManager::shared().adminUser(), false, std::string("scene"));
    ASSERT_TRUE(settle([&] { return shownLabel("Privacy and Website Data") && shownLabel("Confirm deletions"); }))
        << "the root list beside its first group";

    // A title two levels down, below the privacy group, finds that group.
    auto* root = topOf(SettingsRootViewController::Column::Primary);
    auto* search = findOfType(widgetFor(m_window->viewController(SettingsRootViewController::Column::Primary)->view()),
        GTK_TYPE_SEARCH_ENTRY);
    ASSERT_TRUE(search);
    typeInto(search, "use the proxy");
    ASSERT_TRUE(settle([&] { return root->isSearching() && !shownLabel("Downloads"); }));
    EXPECT_TRUE(shownLabel("Privacy and Website Data"));
    gtk_editable_set_text(GTK_EDITABLE(search), "");
    ASSERT_TRUE(settle([&] { return shownLabel("Downloads"); }));

    // The downloads group, then its Wi-Fi transfer panel.
    clickAt(shownLabel("Downloads"));
    ASSERT_TRUE(settle([&] { return shownLabel("Wi-Fi Transfer"); }));
    clickAt(shownLabel("Wi-Fi Transfer"));
    ASSERT_TRUE(settle([&] {
        auto* detail = topOf(SettingsRootViewController::Column::Secondary);
        return detail && detail->panelId() == "ExportImportWLANSettings" && shownLabel("Port");
    }));

    // Narrow, one stack shows the root list and has the focus; wide again, the root list has it.
    resize(420, 700);
    ASSERT_TRUE(m_window->isCollapsed());
    ASSERT_TRUE(settle([&] { return topOf(SettingsRootViewController::Column::Compact)->isFirstResponder(); }));
    EXPECT_TRUE(shownLabel("Accounts and Sync"));
    resize(1024, 768);
    ASSERT_FALSE(m_window->isCollapsed());
    ASSERT_TRUE(settle([&] { return topOf(SettingsRootViewController::Column::Primary)->isFirstResponder(); }));
    EXPECT_TRUE(shownLabel("Port")) << "the detail column kept its panel";
}

// The settings panels below a root panel, by the links of their rows, each once.
std::vector<std::string> panelsBelow(const std::string& root)
{
    std::vector<std::string> found;
    std::vector<std::string> pending { root };
    while (!pending.empty()) {
        auto name = pending.back();
        pending.pop_back();
        if (std::ranges::find(found, name) != found.end())
            continue;
        auto panel = platform::readPropertyListFile(sourceDirectory() / "resources" / (name + ".plist"));
        if (!panel || !panel->array())
            continue;
        found.push_back(name);
        for (auto& section : *panel->array()) {
            auto* items = section["items"].array();
            for (auto& item : items ? *items : platform::Array {}) {
                auto* controller = item["controller"].string();
                auto* parameter = item["parameter"].string();
                if (controller && *controller == "SettingsViewController" && parameter)
                    pending.push_back(*parameter);
            }
        }
    }
    return found;
}

// At the settings window's own size, in both its columns, every title and value of every row
// shows whole: the settings list and each panel below the administrator's and the kiosk's roots.
TEST_F(SettingsWindowOnGTK, EveryRowShowsItsTitleAndValueWholeAtTheWindowsSize)
{
    auto presenter = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(presenter, { 1200, 1000 }));
    auto& manager = UserManager::shared();
    m_window = SettingsRootViewController::present(*presenter, &manager.adminUser(), true, std::string("scene"));
    ASSERT_TRUE(settle([&] { return shownLabel("Privacy and Website Data"); }));
    EXPECT_EQ(m_window->view().frame().size, (platform::Size { 750, 850 })) << "the window's own size";
    ASSERT_FALSE(m_window->isCollapsed());
    auto* list = topOf(SettingsRootViewController::Column::Primary);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView().frame().width(), 315) << "the list column's own width";

    std::vector<std::string> cut;
    auto* primary = dynamic_cast<platform::NavigationController*>(m_window->viewController(SettingsRootViewController::Column::Primary));
    auto* secondary = dynamic_cast<platform::NavigationController*>(m_window->viewController(SettingsRootViewController::Column::Secondary));
    ASSERT_TRUE(primary && secondary);
    auto check = [&](platform::NavigationController& column, User& user, const std::string& name) {
        auto panel = std::make_shared<SettingsViewController>(&user, std::string("scene"), name, std::nullopt, true, nullptr);
        column.setViewControllers({ panel });
        settle([&] { return panel->isViewLoaded() && panel->tableView().window(); }, 2);
        platform::RunLoop::main().runUntilIdle();
        std::ranges::copy(cutTexts(panel->tableView(), name), std::back_inserter(cut));
        if (name == "KioskSettings")
            screen();
    };
    // The roots of the users' settings in the list column, the panels below them beside it.
    struct Root {
        std::string panel;
        User* user;
    };
    std::set<std::string> checked;
    for (auto& root : { Root { "AdminSettings", &manager.adminUser() }, Root { "KioskSettings", &manager.kioskUser() },
             Root { "GuestSettingsAdmin", &manager.guestUser() } }) {
        check(*primary, *root.user, root.panel);
        for (auto& name : panelsBelow(root.panel)) {
            if (name != root.panel && checked.insert(name).second)
                check(*secondary, *root.user, name);
        }
    }
    auto panels = checked.size();
    EXPECT_GT(panels, 25u) << "the panels below the roots";
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
}

// The profile's App password row, clicked: the new password is asked twice in a window of its own.
// OK, Cancel, Escape and the window manager's close each end the question, and none asks again as
// the settings window takes the keyboard back (GTK gives it to the field that had it). After a
// restart the row shows that a password is set, which the field's own text never replaces.
TEST_F(SettingsWindowOnGTK, TheAppPasswordRowAsksOnceForEachClickAndShowsThatAPasswordIsSet)
{
    // The alerts' keys, Escape among them, as the app installs them.
    AlertServices::shared().install();
    struct Uninstall {
        ~Uninstall() { AlertServices::shared().uninstall(); }
    } uninstall;
    auto under = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(under));
    LabelTextFieldCell* row = nullptr;
    auto openProfile = [&] {
        m_window = SettingsRootViewController::present(*under, &UserManager::shared().adminUser(), false, std::string("scene"));
        auto* secondary = dynamic_cast<platform::NavigationController*>(m_window->viewController(SettingsRootViewController::Column::Secondary));
        ASSERT_TRUE(secondary);
        auto panel = std::make_shared<SettingsViewController>(
            &UserManager::shared().adminUser(), std::string("scene"), "ProfileSettings", std::nullopt, false, nullptr);
        secondary->setViewControllers({ panel });
        ASSERT_TRUE(settle([&] {
            row = nullptr;
            for (auto& cell : panel->tableView().visibleCells()) {
                auto* field = dynamic_cast<LabelTextFieldCell*>(cell);
                if (field && field->label()->text() == localizedString("AppPasswordField"))
                    row = field;
            }
            auto* widget = row ? widgetFor(*row->textField()) : nullptr;
            return widget && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0;
        })) << "the App password row";
    };
    openProfile();
    auto* native = presenter().nativeWindow();
    auto ask = [&]() -> GtkWidget* {
        auto* field = widgetFor(*row->textField());
        mouseClick(field, gtk_widget_get_width(field) / 2.0, gtk_widget_get_height(field) / 2.0);
        GtkWidget* question = nullptr;
        EXPECT_TRUE(settle([&] { return (question = otherWindow()) && gtk_widget_get_mapped(question); })) << "a click asks";
        return question;
    };
    auto expectNoSecondQuestion = [&](const char* way) {
        EXPECT_TRUE(settle([&] { return !otherWindow(); })) << way << " ends the question";
        // The settings window, active again, gives the field the focus it had, as GTK does.
        auto* field = widgetFor(*row->textField());
        gtk_root_set_focus(GTK_ROOT(native), nullptr);
        gtk_widget_grab_focus(field);
        settle();
        EXPECT_EQ(otherWindow(), nullptr) << "no second question after " << way;
    };

    auto* question = ask();
    ASSERT_TRUE(question);
    click(findButton(question, localizedString("Cancel")));
    expectNoSecondQuestion("Cancel");
    ASSERT_TRUE(question = ask());
    // The keyboard is the question's, as a window manager gives it to a new window.
    gtk_window_present(GTK_WINDOW(question));
    ASSERT_TRUE(settle([&] { return gtk_window_is_active(GTK_WINDOW(question)) != FALSE; }));
    ASSERT_TRUE(x11TypeKey(GTK_WINDOW(question), GDK_KEY_Escape));
    expectNoSecondQuestion("Escape");
    ASSERT_TRUE(question = ask());
    ASSERT_TRUE(x11CloseAsAWindowManager(GTK_WINDOW(question)));
    expectNoSecondQuestion("the window manager's close");
    EXPECT_FALSE(UserManager::shared().adminUser().hasLoginPassword()) << "nothing answered, nothing stored";

    ASSERT_TRUE(question = ask());
    std::vector<GtkWidget*> fields;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_TEXT(widget))
            fields.push_back(widget);
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child);
    };
    collect(question);
    ASSERT_EQ(fields.size(), 2u) << "the password twice";
    typeInto(fields[0], "admin's");
    typeInto(fields[1], "admin's");
    click(findButton(question, localizedString("OK")));
    expectNoSecondQuestion("OK");
    EXPECT_TRUE(UserManager::shared().adminUser().loginPasswordMatches("admin's")) << "stored";

    // The next start: the row shows that a password is set, without the password.
    m_window->dismiss(false);
    settle([&] { return !under->presentedViewController(); });
    UserManager::resetShared();
    openProfile();
    auto* field = widgetFor(*row->textField());
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), User::kStoredPasswordMask) << "set, and masked";
    EXPECT_FALSE(gtk_text_get_visibility(GTK_TEXT(field)));
    // The keyboard's way: the focus alone asks nothing, Return on the field asks.
    gtk_widget_grab_focus(field);
    settle();
    EXPECT_EQ(otherWindow(), nullptr) << "a focus is no tap";
    g_signal_emit_by_name(field, "activate");
    ASSERT_TRUE(settle([&] { return (question = otherWindow()) != nullptr; })) << "Return asks";
    click(findButton(question, localizedString("Cancel")));
    expectNoSecondQuestion("Cancel after the restart");
    m_window->dismiss(false);
    settle([&] { return !under->presentedViewController(); });
    EXPECT_TRUE(UserManager::shared().adminUser().loginPasswordMatches("admin's")) << "the masked text is never stored";
}

TEST_F(SettingsWindowOnGTK, TheScannerSaysWholeThatTheCameraIsNotAvailable)
{
    FakeCameras cameras(0);
    auto presenter = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(presenter));
    auto scanner = QRCodeScannerViewController::instantiate(
        &UserManager::shared().adminUser(), *presenter, {}, true, nullptr, [](const WebURL&) { }, nullptr);
    ASSERT_TRUE(settle([&] { return shownLabel("The camera is not available."); }));
    auto* label = shownLabel("The camera is not available.");
    auto* box = widgetFor(scanner->resultContainer());
    ASSERT_TRUE(box);
    // The text is mapped before the box's constraints have placed it: wait for the laid-out frame
    // a person sees, with the text inside the box's padding.
    graphene_rect_t bounds;
    ASSERT_TRUE(settle([&] {
        return gtk_widget_compute_bounds(label, box, &bounds) && bounds.origin.x == 8 && bounds.origin.y == 8;
    })) << "the text starts at " << bounds.origin.x << ", " << bounds.origin.y << " instead of 8, 8";
    EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(box));
    EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(box));
    // What the box shows: the text's first letter whole, after a blank padding. Text is the
    // only opaque dark ink in the box (its tint is faint, its frame light).
    auto shown = picture(box);
    auto inkColumns = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < shown.height; ++y) {
                auto colour = shown.at(x, y);
                ink += colour.alpha > 200 && colour.red + colour.green + colour.blue < 300;
            }
        }
        return ink;
    };
    ASSERT_GT(shown.width, 16);
    EXPECT_EQ(inkColumns(0, 8), 0);
    EXPECT_GT(inkColumns(8, 16), 0) << "the T of The";
}

} // namespace

} // namespace vu::test

#endif
