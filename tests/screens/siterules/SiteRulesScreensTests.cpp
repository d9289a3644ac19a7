// The screens of the site rules, headless, opened as their makers open them: the module launcher
// and a module's settings rows, the install confirmation with its refusals and the import, the
// translation popover and the QR code.
#include "models/siterules/SiteRulesTestSupport.h"

#include "ui/shell/CommandScreenMakers.h"
#include "screens/commands/menus/MenuController.h"
#include "platform/ui/KeyCommand.h"
#include "ui/menus/PopupMenuController.h"
#include "models/downloads/DocumentPicker.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/ControllerCell.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/DocumentPicking.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/graphics/QRCode.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "ui/editors/SettingsRows.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModuleInstallation.h"
#include "screens/siterules/ModulesViewController.h"
#include "screens/siterules/QRCodeGeneratorViewController.h"
#include "screens/siterules/SiteRulesInstallation.h"
#include "screens/siterules/TranslationViewController.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "users/GuestUser.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

// Builds the text of a module: a header between //startconfig and //endconfig, then a one-line
// body. For the id t.a it gives the title "Title t.a" and the body run('t.a');, so a test can tell
// by both which module it has. The extra header lines go in unchanged right before //endconfig, so
// they have to end with a newline or the closing marker would stick to the last of them.
std::string launcherModule(std::string_view id, std::string_view type, std::string_view extra = {})
{
    return fmt::format("//startconfig\n//id={}\n//type={}\n//title=Title {}\n{}//endconfig\nrun('{}');", id, type, id, extra, id);
}

// Installs the site rules afresh for each test and keeps a bare screen under a driver, on which
// the tests present what the makers return. Modules are addressed by their index in the user's
// store, which follows the order of the install calls in a test.
class SiteRulesScreens : public SiteRulesTest {
protected:
    SiteRulesScreens() { installSiteRules(); }
    // The two import tests point the shared picking at the real document picker. Clearing it here
    // keeps that choice from reaching the next test.
    ~SiteRulesScreens() override { DocumentPicking::setShared(nullptr); }

    // The parse result is dereferenced at once, so the text must be a readable module. A failed
    // ASSERT in a helper leaves only the helper; the test itself goes on.
    void install(const std::string& text) { ASSERT_TRUE(user().modules().installModule(*ModuleFile::parse(text))); }
    // Stores an autorun value as the user's own choice. The record and its settings are copies, so
    // the changed settings are put back into the record and the whole record replaces the old one.
    // The module must declare a variable named auto, since its entry is looked up and not created.
    void switchAutorunOn(const std::string& id)
    {
        auto index = *user().modules().indexOfModule(id);
        auto record = *user().modules().item(index);
        auto settings = *record.at("settings").dictionary();
        settings.at("auto").dictionary()->insert_or_assign("value", true);
        record.insert_or_assign("settings", std::move(settings));
        user().modules().replaceModule(index, record);
    }
    // Writes the text under the fixture's root folder and returns the path, for tests that install
    // from a file and not from parsed text.
    std::filesystem::path moduleFile(std::string_view name, const std::string& text)
    {
        auto file = m_root / name;
        EXPECT_TRUE(platform::writeFileAtomically(file, text));
        return file;
    }

    // Declared before the driver because the driver is built from it, and members are initialised
    // in the order of their declaration.
    std::shared_ptr<platform::ViewController> m_screen { std::make_shared<platform::ViewController>() };
    std::unique_ptr<ScreenDriver> m_driver { std::make_unique<ScreenDriver>(m_screen) };
};

} // namespace

// Checks the launcher from its list to the script it hands on. Four modules have the store indexes
// 0 to 3, and switching t.b off makes row numbers and store indexes differ from the second row on,
// which the later steps rely on.
TEST_F(SiteRulesScreens, TheLauncherListsSwitchedOnModulesAndRunsOneAfterClosing)
{
    install(launcherModule("t.a", "tools"));
    install(launcherModule("t.b", "web services"));
    install(launcherModule("t.c", "web services", "//domains=*.example.com\n//var=auto;type=autorun;default=true\n"));
    install(launcherModule("t.d", "web services", "//var=auto;type=autorun;default=true\n"));
    // Index 1 is t.b, by the order of the installs. It drops out of the list but keeps its place
    // in the store.
    user().modules().setEnabled(1, false, false);
    switchAutorunOn("t.c");

    // The outer optional tells whether a script was run at all, the inner one whether the run came
    // with domains.
    std::optional<std::pair<std::string, std::optional<std::vector<std::string>>>> ran;
    auto screen = commandScreenMakers().modules(user(), [&](const std::string& script, const std::optional<std::vector<std::string>>& domains) {
        ran.emplace(script, domains);
    });
    ASSERT_TRUE(screen);
    m_screen->present(std::make_shared<platform::NavigationController>(screen), false);
    m_driver->settle();
    EXPECT_EQ(m_driver->title(), localizedString("Modules"));
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "Title t.a", "Title t.c", "Title t.d" }));
    auto* table = m_driver->table();
    // Row 1 shows t.c, whose autorun was switched on by hand above; row 2 shows t.d, which has
    // autorun only as its declared default.
    auto cell = dynamic_cast<ControllerCell*>(table->cellForRow({ 0, 1 }));
    ASSERT_TRUE(cell && cell->detailLabel());
    EXPECT_EQ(cell->detailLabel()->text(), "(" + localizedString("Autorun") + ")");
    auto plain = dynamic_cast<ControllerCell*>(table->cellForRow({ 0, 2 }));
    EXPECT_TRUE(!plain->detailLabel() || plain->detailLabel()->isHidden() || plain->detailLabel()->text().value_or("").empty())
        << "a default autorun is not the user's";
    auto settingsButton = std::dynamic_pointer_cast<platform::Button>(cell->accessoryView());
    ASSERT_TRUE(settingsButton);
    // The button carries the module's index in the store and not its row: t.c stands in row 1, but
    // t.b still holds index 1, so the tag is 2.
    EXPECT_EQ(settingsButton->tag(), 2);

    // The other order groups the modules by their type under translated headers. The rows keep
    // their sequence here because t.a is the only tool and the two web services already followed
    // it.
    static_cast<ModulesViewController&>(*screen).toggleOrder();
    m_driver->settle();
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { localizedString("tools"), localizedString("web services") }));
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "Title t.a", "Title t.c", "Title t.d" }));

    m_driver->tapRow("Title t.c");
    EXPECT_FALSE(m_driver->presented()) << "the launcher closes first";
    ASSERT_TRUE(ran);
    EXPECT_TRUE(ran->first.ends_with("run('t.c');"));
    // The values of the variables are written in front of the module's body. The stored autorun
    // value of t.c is true, yet the script gets false.
    EXPECT_NE(ran->first.find("var auto=false;"), std::string::npos) << "a run from the launcher is a manual one";
    EXPECT_EQ(ran->second, (std::vector<std::string> { "*.example.com" }));

    // A module of the guest is listed like a user's, but its row has no settings button. The
    // launcher can be presented a second time because the tap above closed the first one.
    GuestUser guest("Guest");
    guest.modules().installModule(*ModuleFile::parse(launcherModule("t.guest", "tools")));
    // No row is tapped on this screen, so the callback may be empty.
    auto guestScreen = commandScreenMakers().modules(guest, {});
    m_screen->present(std::make_shared<platform::NavigationController>(guestScreen), false);
    m_driver->settle();
    auto guestCell = m_driver->table()->cellForRow({ 0, 0 });
    ASSERT_TRUE(guestCell);
    EXPECT_FALSE(guestCell->accessoryView()) << "the guest configures no module";
}

// Follows a module's variables from the header to the rows of the settings panel and back into the
// store. The header declares them in the order b, a, c, d, e to show that the rows are sorted by
// name.
TEST_F(SiteRulesScreens, AModulesSettingsOpenAsRowsThatStoreTheirValues)
{
    // Where a field also exists with the ending .en, the panel shows that one: "English" over
    // "Plain" and "Ex|Why" over "X|Y". The variables c and e have no title and show the name of
    // their kind.
    install(launcherModule("t.s", "tools",
        "//description=Plain\n//description.en=English\n//var=b;type=select;values=x|y;valuetitles=X|Y;valuetitles.en=Ex|Why;title=Choice\n"
        "//var=a;type=password;title.en=Secret\n//var=c;type=bool\n//var=d;type=language\n//var=e;type=12\n"));
    auto screen = std::make_shared<ModulesViewController>(user(), nullptr);
    m_screen->present(std::make_shared<platform::NavigationController>(screen), false);
    m_driver->settle();
    // The argument is the module's index in the store; t.s is the only module, so it is 0.
    screen->showModuleSettings(0);
    m_driver->settle();
    auto* editor = dynamic_cast<CollectionDetailViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->panelId(), "ModuleConfigSettings");
    EXPECT_EQ(m_driver->title(), localizedString("ModuleConfigSettings"));
    // After the switch for the module come a as "Secret", b as "Choice", c as "Bool" and e as
    // "Text".
    EXPECT_EQ(m_driver->visibleRowTexts(),
        (std::vector<std::string> { localizedString("ModuleEnabled"), "Secret", "Choice", "Bool", localizedString("Text") }))
        << "names in order; the language has no row, an unknown kind is text";
    EXPECT_EQ(m_driver->table()->footerTitle(1), "English");

    m_driver->tapRow("Choice");
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items()[1].title, "Why") << "the titles of the interface language";
    // Row 1 is the second choice. It is shown as "Why" and belongs to the second entry of
    // values=x|y, so "y" is what must reach the store.
    menu->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    // Read from the store and not from the panel, since the panel has to write a choice through at
    // once, without being closed first.
    auto stored = user().modules().item(0)->at("settings")["b"]["value"];
    EXPECT_EQ(stored, platform::Value("y")) << "the value, not its title";
    auto enabled = dynamic_cast<SwitchCell*>(m_driver->table()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(enabled);
    // Setting the switch from code is followed by a call of the cell's action, so that the new
    // state is handed on as after a tap.
    enabled->switchButton()->setOn(false);
    enabled->switchAction();
    EXPECT_EQ(user().modules().item(0)->at("enabled"), platform::Value(false));
    // The panel writes the record twice, once for the choice and once for the switch. Had the
    // second write started from the record the panel opened with, the "y" would be lost here.
    EXPECT_EQ(user().modules().item(0)->at("settings")["b"]["value"], platform::Value("y")) << "later changes build on earlier ones";
}

// Installs the same file twice, first cancelled and then confirmed, and afterwards tries three
// modules that are refused without a question. The outcomes are collected in one list, so the
// latest report is its last entry.
TEST_F(SiteRulesScreens, AModuleIsInstalledOnlyAfterOneConfirmationThatSaysWhatItDoes)
{
    // This module has the same id as the file below. The installation therefore replaces it, and
    // the confirmation has to name the title that would be lost.
    install(launcherModule("t.old", "tools"));
    // The body calls functions for requests, the clipboard and windows, but none for downloads.
    // The confirmation is checked for exactly these three notes and for the absence of the fourth.
    auto file = moduleFile("new.vantumodule", "//startconfig\n//id=t.old\n//title=Fresh\n//description=Does things\n"
                                              "//domains=*.shop.example,news.example\n//endconfig\ngetRequest('https://api.example/', 'done');"
                                              "setClipboard('x');openWindow('https://a.example/');");
    std::vector<ModuleInstallOutcome> outcomes;
    auto report = [&](ModuleInstallOutcome outcome, std::optional<int>) { outcomes.push_back(outcome); };

    ModuleInstallation::install(user(), file, "modules.example", "new.vantumodule", m_screen.get(), report);
    ASSERT_TRUE(m_driver->alert());
    auto message = m_driver->alert()->message().value_or("");
    // The expected parts are the source with the file name, the title with the id, the
    // description, the domains joined by a comma and a space, and the title of the module to be
    // replaced.
    for (auto part : { "modules.example\nnew.vantumodule", "Fresh\nt.old", "Does things", "*.shop.example, news.example",
             "Title t.old" })
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    for (auto use : { "ModuleUsesRequests", "ModuleUsesClipboard", "ModuleUsesWindows" })
        EXPECT_NE(message.find(localizedString(use)), std::string::npos) << use;
    EXPECT_EQ(message.find(localizedString("ModuleUsesDownloads")), std::string::npos);
    m_driver->chooseAlertAction(localizedString("Cancel"));
    EXPECT_EQ(outcomes, (std::vector { ModuleInstallOutcome::cancelled }));
    EXPECT_EQ(user().modules().item(0)->at("title"), platform::Value("Title t.old")) << "cancelling stores nothing";

    ModuleInstallation::install(user(), file, "modules.example", "new.vantumodule", m_screen.get(), report);
    m_driver->chooseAlertAction(localizedString("OK"));
    // Confirming puts the new module in the place of the old one: index 0 now has the title
    // "Fresh".
    EXPECT_EQ(outcomes.back(), ModuleInstallOutcome::installed);
    EXPECT_EQ(user().modules().item(0)->at("title"), platform::Value("Fresh"));

    GuestUser guest("Guest");
    // The refusals are a header without an id, a module the guest may not have, and a file that is
    // no module. The cast to User* gives the three pairs one type, which the braced list needs for
    // its own type to be deduced.
    auto refused = { std::pair { &user(), moduleFile("noid.vantumodule", "//startconfig\n//endconfig\n") },
        std::pair { static_cast<User*>(&guest), moduleFile("buffer.vantumodule", launcherModule("org.vureduvaraz.buffer", "web")) },
        std::pair { &user(), moduleFixture("garbage.vantumodule") } };
    for (auto [owner, refusedFile] : refused) {
        SCOPED_TRACE(refusedFile.filename().string());
        ModuleInstallation::install(*owner, refusedFile, "x.example", "f", m_screen.get(), report);
        EXPECT_FALSE(m_driver->alert()) << "nothing to ask about";
        EXPECT_EQ(outcomes.back(), ModuleInstallOutcome::failed);
    }
}

// Picks three files of which the middle one is unreadable. There must be two confirmations, and
// one report once the last file is done.
TEST_F(SiteRulesScreens, ImportingPickedFilesAsksForEachAndReportsTheHighestIndex)
{
    DocumentPicking::setShared(DocumentPicker::shared().get());
    auto first = moduleFile("first.vantumodule", launcherModule("t.first", "tools"));
    auto second = moduleFixture("garbage.vantumodule");
    auto third = moduleFile("third.vantumodule", launcherModule("t.third", "tools"));
    // The outer optional stays empty until the callback runs; the inner one is the index it
    // reports, which may be empty itself.
    std::optional<std::optional<int>> reported;
    user().modules().performAddAction(std::nullopt, { { "key", "import" } }, {}, m_screen.get(),
        [&](std::optional<int> index) { reported = index; });
    m_driver->settle();
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userPick({ first, second, third }));
    m_driver->settle();
    // Answers the question about the first file. The next alert can then only belong to the third,
    // as the second has nothing to ask about.
    m_driver->chooseAlertAction(localizedString("OK"));
    ASSERT_TRUE(m_driver->alert()) << "the broken file is skipped; the third asks";
    m_driver->chooseAlertAction(localizedString("OK"));
    ASSERT_TRUE(reported);
    // The first file got index 0 and the third index 1, because the skipped one took no place. The
    // higher of the two is reported.
    EXPECT_EQ(*reported, 1);
    EXPECT_EQ(user().modules().count(), 2);
}

// The script editor's import: the text of the file the person picks becomes the rule's script
// (or style sheet); cancelling the picker changes nothing.
TEST_F(SiteRulesScreens, AFileChosenForAScriptRuleBecomesItsText)
{
    DocumentPicking::setShared(DocumentPicker::shared().get());
    auto& scripts = user().scripts();
    // Rule 0 is of type 0 and keeps its text under "script", rule 1 is of type 1 and keeps it
    // under "css". The filter of both matches the page used at the end.
    scripts.appendItem({ { "filter", "*://*" }, { "title", "Mine" }, { "enabled", true }, { "type", 0 }, { "script", "old();" } });
    scripts.appendItem({ { "filter", "*://*" }, { "title", "Look" }, { "enabled", true }, { "type", 1 }, { "css", "a {}" } });
    auto script = moduleFile("tidy.js", "tidy();");
    auto sheet = moduleFile("look.css", "b { color: red; }");
    std::vector<std::optional<int>> reported;
    // Starts an import for a rule and returns the picker on the screen, or null when none came up.
    // What the import reports later is appended to the list.
    auto pick = [&](std::optional<int> index, const char* key) {
        scripts.performAddAction(index, { { "key", key } }, [&](std::optional<int> done) { reported.push_back(done); });
        m_driver->settle();
        return dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    };

    auto* picker = pick(0, "importCustomScript");
    ASSERT_TRUE(picker) << "the picker shows";
    picker->userCancel();
    m_driver->settle();
    EXPECT_EQ(scripts.items()[0]["script"], platform::Value("old();"));

    picker = pick(0, "importCustomScript");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userPick({ script }));
    m_driver->settle();
    EXPECT_EQ(scripts.items()[0]["script"], platform::Value("tidy();"));
    // One entry after two imports: the cancelled one reported nothing.
    EXPECT_EQ(reported, (std::vector<std::optional<int>> { 0 })) << "the editor goes on with the rule";

    picker = pick(1, "importCustomCSS");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userPick({ sheet }));
    m_driver->settle();
    EXPECT_EQ(scripts.items()[1]["css"], platform::Value("b { color: red; }"));

    picker = pick(std::nullopt, "importCustomScript");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userPick({ script }));
    m_driver->settle();
    // The callback still runs without a rule index, but reports no index.
    EXPECT_EQ(reported.back(), std::nullopt) << "without a rule to fill, nothing is stored";
    EXPECT_EQ(scripts.items()[1]["css"], platform::Value("b { color: red; }"));
    // Two rules match the page, as many as were added at the start, so the import without a rule
    // did not add a third.
    EXPECT_EQ(scripts.scriptsForURL(siteURL("https://a.example/"))->size(), 2u);
}

// Checks how the list of languages is read, then opens the popover for a known and for an unknown
// language.
TEST_F(SiteRulesScreens, TheTranslationNamesItsLanguageAndHandsOnAnotherOne)
{
    // A line starts with the code and its last field is the name: "EN,extra,ENGLISH" gives
    // English. A line with only a code uses the code as the name, so xx becomes "Xx". Names get
    // capitals at the start of their words, and the menu is sorted by name and not by code.
    auto menu = TranslationViewController::languageMenu("de,german\nxx\nzh-CN,chinese (simplified)\nEN,extra,ENGLISH\n");
    EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>> {
                        { "Chinese (Simplified)", "zh-CN" }, { "English", "EN" }, { "German", "de" }, { "Xx", "xx" } }));

    std::vector<std::string> chosen;
    auto source = std::make_shared<platform::View>();
    m_screen->view().addSubview(source);
    auto popover = TranslationViewController::show("Hallo", "de", [&](std::string code) { chosen.push_back(code); }, *m_screen,
        source, { 1, 1 });
    m_driver->settle();
    ASSERT_FALSE(popover->navigationItem().rightBarButtonItems().empty());
    EXPECT_EQ(popover->navigationItem().rightBarButtonItems()[0]->title(), "German");
    EXPECT_EQ(popover->preferredContentSize().width, 310);
    EXPECT_GE(popover->preferredContentSize().height, 44);
    // chooseLanguage takes a row of the menu, so the row is found by searching the codes, which
    // are the second part of the pairs.
    popover->chooseLanguage(static_cast<int>(std::ranges::find(popover->menu(), "de", &std::pair<std::string, std::string>::second)
        - popover->menu().begin()));
    m_driver->settle();
    EXPECT_EQ(chosen, std::vector<std::string> { "de" }) << "the current language still reports";
    EXPECT_FALSE(m_driver->presented());

    // The code qq stands for no listed language, so the button shows a dash in place of a name.
    auto unknown = TranslationViewController::show("Hi", "qq", {}, *m_screen, source, {});
    m_driver->settle();
    EXPECT_EQ(unknown->navigationItem().rightBarButtonItems()[0]->title(), "-");
}

// Checks the picture of the code for a short and a long text, then the screen around it with its
// save commands.
TEST_F(SiteRulesScreens, TheQRCodeIsEightPointModulesInAWhiteMarginAndSavesWithTheUsersCommands)
{
    for (std::string text : { std::string("https://example.org/"), std::string(300, 'q') }) {
        SCOPED_TRACE(text.size());
        auto image = QRCodeGeneratorViewController::codeImage(text);
        ASSERT_TRUE(image);
        // Drawn with 1 as its second argument the code has one pixel for a module, so the bitmap's
        // size is the number of modules in a row. At eight points each plus 24 for the margin, a
        // code of 25 modules would make an image of 25 * 8 + 24 = 224 points.
        auto modules = (*platform::qrCodeBitmap(text, 1))->size();
        EXPECT_EQ(image->size(), (platform::Size { modules.width * 8 + 24, modules.height * 8 + 24 }));
        auto pixels = platform::bitmapForImage(*image, 1);
        ASSERT_TRUE(pixels);
        // Reads the drawn picture back, which shows that size and margin leave it readable and
        // that the text is complete even with 300 characters.
        EXPECT_EQ(platform::qrCodeTexts(**pixels), std::vector<std::string> { text });
    }

    std::vector<ToolbarItemType> saved;
    auto screen = commandScreenMakers().qrCode(user(), "Hello QR", [&](std::shared_ptr<platform::Image> image, ToolbarItemType command) {
        EXPECT_TRUE(image);
        saved.push_back(command);
    });
    m_screen->present(std::make_shared<platform::NavigationController>(screen), false);
    m_driver->settle();
    auto& qr = static_cast<QRCodeGeneratorViewController&>(*screen);
    EXPECT_EQ(m_driver->title(), localizedString("QRCode"));
    ASSERT_TRUE(qr.imageView()->image());
    EXPECT_EQ(qr.textLabel()->text(), "Hello QR");
    auto offered = QRCodeGeneratorViewController::saveCommands(user());
    EXPECT_EQ(std::ranges::count(offered, ToolbarItemType(ToolbarItemType::savePhotoDropbox)), 0)
        << "Dropbox is not offered to a user without it";
    EXPECT_EQ(offered.front(), ToolbarItemType(ToolbarItemType::sharesheet));
    auto commands = qr.keyCommands();
    auto save = std::ranges::find_if(commands, [](auto& command) { return command->matches("s", platform::kKeyModifierCommand); });
    ASSERT_NE(save, commands.end());
    EXPECT_EQ((*save)->title(), localizedString("SharesheetPhoto"));
    (*save)->perform();
    m_driver->settle();
    EXPECT_TRUE(dynamic_cast<MenuController*>(&m_driver->currentScreen())) << "Command-S opens the save menu";
    // Saving hands the picture and the chosen command to the maker's callback. The list has one
    // entry afterwards, so opening the menu by itself had saved nothing.
    qr.save(ToolbarItemType::savePhotoDownloads);
    EXPECT_EQ(saved, (std::vector<ToolbarItemType> { ToolbarItemType::savePhotoDownloads }));
}

} // namespace vu::test
