// The site rules' and loading services' rule lists edited through the collection editor with
// their panels, as the settings screens open them once the app has installed them.

#include "ui/editors/EditorTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "ui/editors/TextFieldPopupCell.h"
#include "models/siterules/AutoClickManager.h"
#include "models/loading/BrowserIdProvider.h"
#include "models/loading/LoadingCollections.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "models/loading/PerSiteBrowserId.h"
#include "models/siterules/TextMarkerManager.h"
#include "models/siterules/TextSizeManager.h"
#include "platform/foundation/URL.h"
#include "platform/security/Keychain.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "screens/siterules/SiteRulesInstallation.h"
#include "ui/shell/CommandScreenMakers.h"
#include "commands/HiddenPageElements.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/tables/PopupCell.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

// Three fixed identities whose ids are their index plus one: "1" is Default, "2" is Desktop and
// "3" is Phone.
class EditorBrowserIds final : public BrowserIdProvider {
public:
    std::string defaultBrowserId() const override { return "1"; }
    std::vector<std::optional<std::string>> browserIdTitles() const override { return { "Default", "Desktop", "Phone" }; }
    // An unknown id falls back to index 0, the default: "3" gives 2, but "7" gives 0.
    int indexOfBrowserId(std::string_view id) const override { return id == "2" ? 1 : id == "3" ? 2 : 0; }
    std::optional<std::string> browserId(int index) const override
    {
        // The reverse of indexOfBrowserId() for the indexes 0 to 2: index 2 gives "3", while 3 or
        // -1 gives nothing.
        return index >= 0 && index < 3 ? std::optional(std::to_string(index + 1)) : std::nullopt;
    }
};

class RuleListsEditor : public EditorTest {
protected:
    RuleListsEditor()
    {
        // The app's own panels and lists.
        PropertyList::setResourceBundle(nullptr);
        // Keeps whatever the tests store in the keychain inside their temporary folder.
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        installSiteRules();
        registerLoadingCollections();
    }
    // Clears process-wide state that would otherwise carry over into the next test: the current
    // hidden page elements, the registered screen makers and the loading stores.
    ~RuleListsEditor() override
    {
        HiddenPageElements::setCurrent(nullptr);
        commandScreenMakers() = {};
        LoadingStores::shared().reset();
    }
    // Shows the list registered under `key`; `editPanel` names the panel for a single item and is
    // left out for lists whose items are not edited. It replaces m_editor, so the other helpers
    // work on the new list from then on.
    CollectionViewController& open(std::string key, std::optional<std::string> editPanel = std::nullopt)
    {
        m_editor = std::make_shared<CollectionViewController>(
            &*m_user, std::nullopt, std::move(key), std::nullopt, std::move(editPanel), nullptr, nullptr);
        return show(m_editor);
    }
    void add()
    {
        // Finds the button by its action and not by its position. If there is none, nothing is
        // tapped and the test's next expectation fails.
        for (auto& button : m_editor->navigationItem().rightBarButtonItems()) {
            if (button->actionName() == "addAction:")
                button->tap();
        }
        m_driver->settle();
    }
    // Looks in the last section, and at the cells as they are now, so after a move or a deletion
    // the same row number can mean another item.
    TableViewCell& listCell(int row) { return *m_editor->sections().back().cells.at(row); }
    void chooseInMenu(int row)
    {
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        // A failed ASSERT leaves just this helper; the calling test goes on and fails at its next
        // expectation.
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, row });
        m_driver->settle();
    }

    std::shared_ptr<CollectionViewController> m_editor;
};

TEST_F(RuleListsEditor, TextSizesAreAddedEditedMovedAndDeleted)
{
    auto& sizes = m_user->textSizes();
    sizes.setTextSize(80, *platform::URL::create("https://a.example/"));
    open("TextSize", "TextSizeEditSettings");
    EXPECT_EQ(rows(), std::vector<std::string> { "*://a.example/*" });
    EXPECT_EQ(dynamic_cast<LabelDetailCell&>(listCell(0)).detail()->text(), "80 %");

    add();
    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail) << "a new size opens in the item editor";
    auto& pattern = dynamic_cast<LabelTextFieldCell&>(*detail->sections()[0].cells[0]);
    pattern.textField()->setText("*://b.example/*");
    // The text is set from code, so the end of editing is reported by hand; it is the step with
    // which the cell takes the new pattern over.
    pattern.textFieldDidEndEditing(*pattern.textField());
    m_driver->goBack();
    EXPECT_EQ(rows(), (std::vector<std::string> { "*://a.example/*", "*://b.example/*" }));

    m_editor->moveRow(m_editor->tableView(), { 0, 1 }, { 0, 0 });
    // Asks the store itself, to show that the move changed the saved order and not just the rows.
    EXPECT_EQ(sizes.item(0)->at("filter"), platform::Value("*://b.example/*"));
    // After the move row 1 is a.example. The first pair of parentheses fetches the handler, the
    // second runs it.
    listCell(1).deleteHandler()();
    EXPECT_EQ(sizes.count(), 1);
}

TEST_F(RuleListsEditor, PermissionsShowTheirDecisionAndAreEditedInTheItemEditor)
{
    open("MotionOrientation", "MotionPermissionEditSettings");
    add();
    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(dynamic_cast<PopupCell*>(detail->sections()[0].cells[1].get()));
    m_driver->tapRow("Permission");
    // Menu row 1 is "Allow" and is stored as the number 1, as the next expectations show.
    chooseInMenu(1);
    m_driver->goBack();
    EXPECT_EQ(m_user->motionManager().item(0)->at("permission"), platform::Value(1));
    EXPECT_EQ(dynamic_cast<LabelDetailCell&>(listCell(0)).detail()->text(), "Allow");

    auto& capture = m_user->captureManager();
    struct Case {
        std::int64_t type;
        std::int64_t decision;
        std::string detail;
    };
    // Decision 0 reads "Ask", 1 "Allow" and 2 "Block". The devices are named only for "Allow":
    // type 0 is the camera and 2 the camera with the microphone. An unknown type such as 7 leaves
    // the brackets empty.
    for (auto& [type, decision, text] : std::initializer_list<Case> { { 0, 1, "Allow (Camera)" },
             { 2, 1, "Allow (Camera, Microphone)" }, { 7, 1, "Allow ()" }, { 1, 2, "Block" }, { 1, 0, "Ask" } }) {
        auto cell = capture.makeCell({ { "domain", "https://a.example" }, { "type", type }, { "permission", decision } }, 0);
        EXPECT_EQ(dynamic_cast<LabelDetailCell&>(*cell).detail()->text(), text);
    }
    // A rule without domain and type gets the plain cell. typeid compares the exact class; a
    // dynamic_cast would also accept a class derived from it.
    EXPECT_EQ(typeid(*capture.makeCell({ { "permission", 1 } }, 0)), typeid(CollectionCell));
}

TEST_F(RuleListsEditor, SettingsBackedListsAreEditedInTheirRows)
{
    m_user->settings().setValue(platform::Array { "a.example" }, "proxyExceptions");
    open("ProxyExceptions", "ProxyExceptionEditSettings");
    add();
    // A new entry is saved with a placeholder domain as soon as it is added, before its row has
    // been edited.
    EXPECT_EQ(m_user->settings().proxyExceptions(), (std::vector<std::string> { "a.example", "domain.example" }));
    EXPECT_EQ(top<CollectionViewController>(), m_editor.get()) << "the new domain is edited in its row";
    auto& field = dynamic_cast<LabelTextFieldCell&>(listCell(1));
    field.textField()->setText("b.example");
    // Replaces the placeholder in the settings; the list keeps its two entries and their order.
    field.textFieldDidEndEditing(*field.textField());
    EXPECT_EQ(m_user->settings().proxyExceptions(), (std::vector<std::string> { "a.example", "b.example" }));

    open("DownloadFileTypes", "DownloadFileTypeEditSettings");
    auto& rule = dynamic_cast<TextFieldPopupCell&>(listCell(0));
    // Selecting the row opens its menu, which chooseInMenu() then expects to be presented.
    rule.select(*m_editor, false);
    m_driver->settle();
    chooseInMenu(3);
    auto first = m_user->settings().downloadMimeTypes().front();
    // The chosen menu row becomes the rule's state, while its type stays as it was.
    EXPECT_EQ(first.at("state"), platform::Value(3));
    EXPECT_EQ(first.at("value"), platform::Value("application/vnd.google-earth.kml+xml"));
}

TEST_F(RuleListsEditor, MarkersAndClickRulesAreOnlyMovedAndDeleted)
{
    auto& markers = m_user->textMarkers();
    // The addresses are handed over by pointer, so they need variables of their own.
    auto a = *platform::URL::create("https://a.example/page");
    auto b = *platform::URL::create("https://b.example/");
    markers.setMarkers("[1]", &a);
    markers.setMarkers("[2]", &b);
    open("TextMarkers");
    EXPECT_EQ(rows().size(), 2u);
    auto& first = dynamic_cast<LabelDescriptionCell&>(listCell(0));
    // The address is split over the two lines of the row: the host as title, the path below it.
    EXPECT_EQ(first.label()->text(), "a.example");
    EXPECT_EQ(first.detail()->text(), "/page");
    EXPECT_TRUE(first.isMovable());
    // `first` is not used after this, as its row has been deleted.
    first.deleteHandler()();
    EXPECT_EQ(markers.count(), 1);

    auto& clicks = m_user->autoClick();
    auto c = *platform::URL::create("https://c.example/x");
    // Three section signs separate the parts of the element's description; the row takes the last
    // part, "Accept", as its title.
    clicks.addElement(&c, "body\u00a7\u00a7\u00a7Accept", false);
    open("AutoClickButtons");
    auto& rule = dynamic_cast<LabelDescriptionCell&>(listCell(0));
    EXPECT_EQ(rule.label()->text(), "Accept");
    EXPECT_EQ(rule.selectionStyle(), platform::TableViewCellSelectionStyle::None);
}

TEST_F(RuleListsEditor, SiteRulesPickTheirIdentityInTheirRow)
{
    EditorBrowserIds identities;
    // Declared after `identities`, which it is given, so that it is destroyed first.
    SiteSpecificBrowserId rules(&*m_user, std::nullopt, identities);
    // The editor is lent this very object, so that changes made on the screen can be read from
    // `rules` below.
    m_identifiers.add("BrowserId", [&rules](User&) { return CollectionIdentifiers::borrow(rules); });
    // Built here and not with open(), because the panel is passed as the fourth argument and there
    // is none for single items: a new rule stays in its row.
    m_editor = std::make_shared<CollectionViewController>(
        &*m_user, std::nullopt, "BrowserId", "BrowserIdSettings", std::nullopt, nullptr, nullptr);
    show(m_editor);
    add();
    ASSERT_EQ(rules.count(), 1);
    auto& row = dynamic_cast<TextFieldPopupCell&>(*m_editor->sections()[0].cells.at(0));
    EXPECT_EQ(row.textField()->text(), "*.site.example/*");
    EXPECT_EQ(row.detailLabel()->text(), "Default");
    row.select(*m_editor, false);
    m_driver->settle();
    // Row 2 is "Phone", and browserId(2) turns that index into the id "3", which is what the rule
    // stores.
    chooseInMenu(2);
    EXPECT_EQ(rules.item(0)->at("uaId"), platform::Value("3"));
}

} // namespace

} // namespace vu::test
