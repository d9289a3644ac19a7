// The module store: built-in modules and their refresh, installs, the older store, scripts,
// automatic runs, passwords in the keychain, files and menus.
#include "models/siterules/ModulesManager.h"

#include "SiteRulesTestSupport.h"

#include "foundation/net/Keychain.h"
#include "platform/foundation/PropertyList.h"
#include "models/siterules/ModuleFile.h"
#include "users/GuestUser.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

// Builds the text of a module file: the header lines between the config marks, then the code. The
// id is used twice, as the id and inside the title. The settings go in unchanged just before the
// end mark, so each one has to be a full line with its own line break.
std::string moduleText(std::string_view id, int version = 1, std::string_view settings = {}, std::string_view code = "run();")
{
    return fmt::format("//startconfig\n//id={}\n//version={}\n//type=tools\n//title=Title {}\n{}//endconfig\n{}", id, version,
        id, settings, code);
}

// Keeps the store's order, so a comparison with the result checks positions as well as contents.
std::vector<std::string> ids(const ModulesManager& modules)
{
    std::vector<std::string> result;
    for (auto& element : modules.items())
        result.emplace_back(element["id"].stringValue("-"));
    return result;
}

// Tests here put built-in files, old stores or broken ones in place before their first call of
// modules(), because what they expect comes from loading those files.
class ModulesStore : public SiteRulesTest {
protected:
    ModulesManager& modules() { return user().modules(); }
    // A new store of the user's file, as the next start of the app makes it.
    std::unique_ptr<ModulesManager> reloaded()
    {
        // Unsaved changes have to reach the disk first, otherwise the second store would load an
        // older state than the first one holds.
        user().flushStores();
        return ItemsCollection::create<ModulesManager>(&user(), user().folder());
    }
    // Returns a copy, so a caller may index it freely without changing the store. The setting has
    // to exist in the record.
    platform::Dictionary settingOf(const platform::Dictionary& record, const std::string& name)
    {
        return *record.at("settings").dictionary()->at(name).dictionary();
    }
    // Changes a setting the way an editor would, through replaceModule, so the store gets to
    // handle the new value, such as moving a password to the keychain.
    void setValue(int index, const std::string& name, platform::Value value)
    {
        // Both the record and its settings are copies. The changed settings therefore have to be
        // put back into the record, and the record into the store, or the edit is lost.
        auto record = *modules().item(index);
        auto settings = *record.at("settings").dictionary();
        settings.at(name).dictionary()->insert_or_assign("value", std::move(value));
        record.insert_or_assign("settings", std::move(settings));
        modules().replaceModule(index, record);
    }
};

} // namespace

// The files are written as b, a, c but listed as a, b, c, so the order comes from the file names.
// The file without an id and the one with another extension are left out.
TEST_F(ModulesStore, ANewUserGetsTheBuiltInModulesInFileOrderAndTheGuestNotTheExcludedOnes)
{
    writeBuiltIn("b.vantumodule", moduleText("t.b"));
    writeBuiltIn("a.vantumodule", moduleText("t.a"));
    // This id is on the guest's excluded list, so the guest below ends up with two modules where
    // the user has three.
    writeBuiltIn("c.vantumodule", moduleText("org.vureduvaraz.buffer"));
    writeBuiltIn("noid.vantumodule", "//startconfig\n//endconfig\n");
    writeBuiltIn("other.txt", moduleText("t.txt"));
    EXPECT_EQ(ids(modules()), (std::vector<std::string> { "t.a", "t.b", "org.vureduvaraz.buffer" }));
    EXPECT_EQ(modules().items()[0]["file"], platform::Value("a.vantumodule"));
    // Loading for a new user also records the store's generation, which the conversion test below
    // sets by hand.
    EXPECT_EQ(settings().valueForKey(ModulesManager::kGenerationKey), platform::Value(5));

    GuestUser guest("Guest");
    EXPECT_EQ(ids(guest.modules()), (std::vector<std::string> { "t.a", "t.b" }));
}

// Runs against the modules in the source tree instead of small written ones, so a broken or
// incomplete module resource fails here.
TEST_F(ModulesStore, TheAppsOwnModulesAreInstalledAndTheGuestMissesTheOneThatHandsPagesOut)
{
    // Has to come before the first use of modules(), which loads from the folder set at that time.
    ModulesManager::setBuiltInFolder(sourceDirectory() / "resources/Modules");
    auto all = ids(modules());
    EXPECT_GE(all.size(), 4u);
    for (auto& element : modules().items()) {
        SCOPED_TRACE(element["id"].stringValue());
        EXPECT_TRUE(element["icon"].data()) << "every built-in module has an icon";
        EXPECT_TRUE(element["title"].isString());
        EXPECT_TRUE(element["titleLocalized"]["de"].isString());
        // The index is the distance of the element from the first one. This works because the loop
        // takes references into the list and not copies.
        auto script = modules().moduleScript(static_cast<int>(&element - &modules().items()[0]), false);
        ASSERT_TRUE(script);
    }
    GuestUser guest("Guest");
    auto guestIds = ids(guest.modules());
    EXPECT_EQ(guestIds.size(), all.size() - 1);
    auto excluded = *guest.excludedModules();
    // At least one installed id is excluded and no guest id is. Together with the size check
    // above, exactly one module is missing for the guest.
    EXPECT_TRUE(std::ranges::any_of(all, [&](auto& id) { return std::ranges::find(excluded, id) != excluded.end(); }));
    EXPECT_FALSE(std::ranges::any_of(guestIds, [&](auto& id) { return std::ranges::find(excluded, id) != excluded.end(); }));
}

// Follows one id through three states: built-in, replaced by a user's module in the same place,
// and built-in again after a reload.
TEST_F(ModulesStore, InstallingAnInstalledIdReplacesItAndTheNextLoadBringsTheBuiltInBack)
{
    writeBuiltIn("a.vantumodule", moduleText("t.a", 1, "//var=n;type=integer;default=1\n"));
    ASSERT_EQ(modules().count(), 1);
    // The value 5 and the switch turned off are there to be lost: the replacement must come up
    // enabled and without a value.
    setValue(0, "n", 5);
    modules().setEnabled(0, false, false);

    auto user1 = ModuleFile::parse(moduleText("t.user"));
    // The new id goes behind the built-in module, at index 1. Installing it again gives the same
    // index, and the count stays at 2.
    EXPECT_EQ(modules().installModule(*user1), 1);
    EXPECT_EQ(modules().installModule(*user1), 1) << "the same id replaces";
    auto replacement = ModuleFile::parse(moduleText("t.a", 1, "//var=n;type=integer;default=2\n", "mine();"));
    EXPECT_EQ(modules().installModule(*replacement), 0);
    // The code begins right after the end mark, so it keeps the line break that follows the mark.
    EXPECT_EQ(modules().items()[0]["code"], platform::Value("\nmine();"));
    auto replaced = *modules().item(0);
    // The file key ties a record to a built-in file. The user's replacement has none until the
    // reload brings the built-in module back.
    EXPECT_FALSE(platform::find(replaced, "file"));
    EXPECT_EQ(replaced["enabled"], platform::Value(true));
    EXPECT_FALSE(settingOf(replaced, "n").contains("value")) << "the settings start from the defaults";
    EXPECT_EQ(modules().count(), 2);

    // Switched off again so the reload has something to carry over; a freshly installed module
    // would be on.
    modules().setEnabled(0, false, false);
    auto next = reloaded();
    EXPECT_EQ(ids(*next), (std::vector<std::string> { "t.a", "t.user" }));
    EXPECT_EQ(next->items()[0]["file"], platform::Value("a.vantumodule")) << "the built-in module is back";
    EXPECT_EQ(next->items()[0]["enabled"], platform::Value(false)) << "with the enabled state of the one it replaces";
    // A record without an id and a file that can't be read as a module are both refused with no
    // index, and neither adds an entry.
    EXPECT_EQ(modules().installModule({ { "title", "no id" } }), std::nullopt);
    EXPECT_EQ(modules().installModuleFile(moduleFixture("garbage.vantumodule")), std::nullopt);
    EXPECT_EQ(modules().count(), 2);
}

// Only a version above the stored one replaces the record. The switch survives that, but the
// setting values go back to their defaults.
TEST_F(ModulesStore, ANewerBuiltInVersionReplacesTheOldOneKeepingOnlyItsSwitch)
{
    writeBuiltIn("a.vantumodule", moduleText("t.a", 1, "//var=n;type=integer;default=1\n"));
    writeBuiltIn("gone.vantumodule", moduleText("t.gone"));
    ASSERT_EQ(modules().count(), 2);
    // This module has no built-in file behind it, so the refresh has to leave it alone while it
    // drops t.gone.
    modules().installModule(*ModuleFile::parse(moduleText("t.user")));
    setValue(0, "n", 5);
    modules().setEnabled(0, false, false);

    struct Case {
        const char* what;
        int version;
        std::int64_t value;
    };
    // The stored version is 1. Versions 1 and 0 are not newer, so the value 5 stays; version 2 is
    // newer, so the value goes, which the -1 stands for.
    const Case cases[] { { "same version", 1, 5 }, { "lower version", 0, 5 }, { "higher version", 2, -1 } };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        writeBuiltIn("a.vantumodule", moduleText("t.a", testCase.version, "//var=n;type=integer;default=1\n", "v();"));
        removeBuiltIn("gone.vantumodule");
        auto next = reloaded();
        EXPECT_EQ(ids(*next), (std::vector<std::string> { "t.a", "t.user" })) << "a module whose file left goes";
        auto refreshed = settingOf(*next->item(0), "n");
        // A setting still at its default has no value key at all, so the lookup may give null.
        auto* value = platform::find(refreshed, "value");
        EXPECT_EQ(value ? value->integerValue() : -1, testCase.value);
        EXPECT_EQ(next->items()[0]["enabled"], platform::Value(false));
    }
}

// The action turns a switched-off built-in module on again but leaves the user's value of 9,
// unlike an install of the same id, which clears values.
TEST_F(ModulesStore, InstallingTheDefaultsSwitchesBuiltInsOnAndKeepsTheirSettings)
{
    writeBuiltIn("a.vantumodule", moduleText("t.a", 1, "//var=n;type=integer;default=1\n"));
    setValue(0, "n", 9);
    modules().setEnabled(0, false, false);
    // The outer optional tells whether the callback ran, the inner one is the index it was given.
    // A plain optional could not tell a missing call from a call without an index.
    std::optional<std::optional<int>> reported;
    modules().performAddAction(std::nullopt, { { "key", "defaults" } }, [&](std::optional<int> index) { reported = index; });
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, std::nullopt);
    EXPECT_EQ(modules().items()[0]["enabled"], platform::Value(true));
    EXPECT_EQ(settingOf(*modules().item(0), "n")["value"], platform::Value(9));
    // Asking for the actions of the export key gives none, while the call without arguments offers
    // two.
    EXPECT_EQ(modules().addActions(std::string_view("export"), std::nullopt).size(), 0u);
    EXPECT_EQ(modules().addActions().size(), 2u);
}

// The old file is turned into records of the present form and then removed. A record of a built-in
// id is also joined with its file, keeping the user's values.
TEST_F(ModulesStore, TheOlderStoreIsConvertedOnceWithItsValues)
{
    writeBuiltIn("a.vantumodule", moduleText("t.a", 1, "//var=name;type=string\n//var=on;type=bool\n"));
    // The old store had two parts, this folder and the property list in the user's folder. Both
    // have to be gone after the conversion.
    auto documents = *StorageManager::shared().documentsFolder();
    std::filesystem::create_directories(documents / ".Modules");
    // Each entry takes another path: type 11 becomes 8 and loses its title, the texts "t" and
    // "always" become true, and the text "3" in an entry of type 2 becomes 0.
    platform::Array prefs {
        platform::Dictionary { { "name", "term" }, { "type", 11 }, { "value", "t" }, { "title", "x" } },
        platform::Dictionary { { "name", "flag" }, { "type", 1 }, { "value", "t" } },
        platform::Dictionary { { "name", "auto" }, { "type", 7 }, { "value", "always" } },
        platform::Dictionary { { "name", "count" }, { "type", 2 }, { "value", "3" } },
    };
    // The four records cover a normal list of settings, the id of a built-in module, no settings
    // at all, and a list whose entry is not a dictionary.
    platform::Dictionary old { { "childs",
        platform::Array { platform::Dictionary { { "id", "t.old" }, { "type", "Services" }, { "prefs", prefs } },
            platform::Dictionary { { "id", "t.a" }, { "type", "tools" }, { "enabled", false },
                { "prefs", platform::Array { platform::Dictionary { { "name", "name" }, { "type", 0 }, { "value", "Ann" } } } } },
            platform::Dictionary { { "id", "t.plain" }, { "type", "tools" } },
            platform::Dictionary { { "id", "t.odd" }, { "prefs", platform::Array { "not a setting" } } } } } };
    ASSERT_TRUE(platform::writePropertyListFile(userFile("modules.plist"), old));
    // A store of the current generation: only the refresh after loading acts.
    settings().setValue(platform::Value(5), ModulesManager::kGenerationKey);

    // This first call does the conversion. The records keep the order of the old file, so the
    // built-in module stays second.
    EXPECT_EQ(ids(modules()), (std::vector<std::string> { "t.old", "t.a", "t.plain", "t.odd" }))
        << "records without settings or with a broken list of them convert too";
    EXPECT_FALSE(std::filesystem::exists(userFile("modules.plist")));
    EXPECT_FALSE(std::filesystem::exists(documents / ".Modules"));
    auto converted = *modules().item(0);
    // The type name "Services" becomes the number 3 under another key, and the old key is dropped.
    EXPECT_EQ(converted["category"], platform::Value(3));
    EXPECT_FALSE(platform::find(converted, "type"));
    auto& converterPrefs = *converted["prefs"].array();
    EXPECT_EQ(converterPrefs[0], platform::Value(platform::Dictionary { { "name", "term" }, { "type", 8 }, { "value", "t" } }));
    EXPECT_EQ(converterPrefs[1]["value"], platform::Value(true));
    EXPECT_EQ(converterPrefs[2]["value"], platform::Value(true));
    EXPECT_EQ(converterPrefs[3]["value"], platform::Value(0));
    auto builtIn = *modules().item(1);
    EXPECT_EQ(builtIn["file"], platform::Value("a.vantumodule")) << "a legacy entry of a built-in id is refreshed";
    EXPECT_EQ(builtIn["enabled"], platform::Value(false));
    // The old value is matched by the setting's name and moves into the settings that the module
    // file declares, so no old list is left on the record.
    EXPECT_EQ(settingOf(builtIn, "name")["value"], platform::Value("Ann"));
    EXPECT_FALSE(platform::find(builtIn, "prefs"));
    EXPECT_EQ((*modules().item(3))["prefs"], platform::Value(platform::Array { "not a setting" }))
        << "a list with an entry that is no setting stays as it was";
}

// A file that can't be read must not stop the store from loading or be overwritten: it is moved to
// a name with an added ending, and the built-in modules fill the empty store.
TEST_F(ModulesStore, ABrokenStoreIsKeptAsideAndTheBuiltInsComeBack)
{
    writeBuiltIn("a.vantumodule", moduleText("t.a"));
    // The folder has to exist before the test can write into it, and the file has to be there
    // before modules() loads it.
    std::filesystem::create_directories(*user().folder());
    ASSERT_TRUE(platform::writeFileAtomically(userFile("modulesettings.plist"), "not a property list"));
    EXPECT_EQ(ids(modules()), (std::vector<std::string> { "t.a" }));
    EXPECT_TRUE(std::filesystem::exists(userFile("modulesettings.plist.unreadable")));
}

// Each setting becomes one line that declares a variable in front of the module's code. The
// setting's type decides how the value is written, so text can't break out of its quotes.
TEST_F(ModulesStore, SettingValuesReachTheScriptAsTheirKindsAndTextAsLiterals)
{
    auto record = *ModuleFile::parse(moduleText("t.values", 1,
        "//var=text;type=string\n//var=secret;type=password\n//var=flag;type=bool;default=true\n//var=count;type=integer\n"
        "//var=choice;type=select\n//var=lang;type=language\n//var=device;type=device\n//var=auto;type=autorun\n"
        "//var=term;type=lastsearchterm\n//var=odd;type=string\n",
        "code();"));
    modules().installModule(record);
    // The position is looked up by id, so the test doesn't depend on what else the store holds.
    auto index = *modules().indexOfModule("t.values");
    struct Case {
        const char* name;
        platform::Value value;
        std::string line;
    };
    const Case cases[] {
        { "text", "say \"hi\"\\n</script>\nnext", "var text=\"say \\\"hi\\\"\\\\n\\u003c/script\\u003e\\nnext\";" },
        { "text", 12, "var text=\"\";" },
        { "secret", "p\"w", "var secret=\"p\\\"w\";" },
        { "flag", "true", "var flag=false;" },
        { "flag", true, "var flag=true;" },
        { "count", 42, "var count=42;" },
        { "count", "42", "var count=0;" },
        { "choice", "1", "var choice=1;" },
        { "choice", "-2.5", "var choice=-2.5;" },
        { "choice", "true", "var choice=true;" },
        { "choice", "red'); alert(1); ('", "var choice=\"red'); alert(1); ('\";" },
        { "choice", platform::Value(), "var choice=;" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        setValue(index, testCase.name, testCase.value);
        auto script = modules().moduleScript(index, false);
        ASSERT_TRUE(script);
        // The added line break makes sure nothing follows the expected text on its line.
        EXPECT_NE(script->source.find(testCase.line + "\n"), std::string::npos) << script->source;
    }
    // The second argument says whether the run is automatic, and the autorun variable passes
    // exactly that on to the script.
    auto manual = modules().moduleScript(index, false)->source;
    auto automatic = modules().moduleScript(index, true)->source;
    EXPECT_NE(manual.find("var auto=false;\n"), std::string::npos);
    EXPECT_NE(automatic.find("var auto=true;\n"), std::string::npos);
    EXPECT_NE(manual.find("var device=\"iPad\";\n"), std::string::npos);
    EXPECT_NE(manual.find("var term=\"\";\n"), std::string::npos);
    // A helper for requests stands between the variables and the code, so the module's code can
    // call it.
    EXPECT_NE(manual.find("function getRequest(url,callback) {\n   "
                          "window.webkit.messageHandlers.VuredUvarazInternal.postMessage({get:url, callback:callback});\n}\n"),
        std::string::npos);
    // One line break ends the helper and the second is the one the code kept from behind the end
    // mark.
    EXPECT_TRUE(manual.ends_with("}\n\ncode();"));
    // An index equal to the count and a negative one are both outside the list and give no script.
    EXPECT_EQ(modules().moduleScript(modules().count(), false), std::nullopt);
    EXPECT_EQ(modules().moduleScript(-1, false), std::nullopt);
    // Running by id gives the same script as a manual run by index, and an unknown id gives none.
    EXPECT_EQ(modules().runModule("t.values")->source, manual);
    EXPECT_EQ(modules().runModule("t.none"), std::nullopt);
}

// An automatic run needs a value set by the user and a module that is switched on. Each autorun
// setting that is on adds one script, even within the same module.
TEST_F(ModulesStore, OnlyAnAutorunSwitchedOnByTheUserRunsAModuleOnEveryLoad)
{
    // The domains and settings are put into the header unchanged, so both have to be full lines.
    auto autorun = [](std::string_view id, std::string_view settings, std::string_view domains = {}) {
        return *ModuleFile::parse(fmt::format("//startconfig\n//id={}\n{}{}//endconfig\n", id, domains, settings));
    };
    modules().installModule(autorun("t.default", "//var=a;type=autorun;default=true\n"));
    modules().installModule(autorun("t.twice", "//var=a;type=autorun\n//var=b;type=autorun\n", "//domains=*.example.com\n"));
    modules().installModule(autorun("t.off", "//var=a;type=autorun\n"));
    EXPECT_TRUE(modules().autorunScripts().empty()) << "a default never counts";

    // The text "TRUE" and the number 1 both count as on and "no" does not. So t.twice gives two
    // scripts and t.off gives none.
    for (auto [id, name, value] : { std::tuple { "t.twice", "a", platform::Value("TRUE") }, { "t.twice", "b", platform::Value(1) },
             { "t.off", "a", platform::Value("no") } })
        setValue(*modules().indexOfModule(id), name, value);
    auto scripts = modules().autorunScripts();
    ASSERT_EQ(scripts.size(), 2u) << "once for every switched-on autorun setting";
    EXPECT_EQ(scripts[0].domains, (std::vector<std::string> { "*.example.com" }));
    EXPECT_NE(scripts[0].source.find("var a=true;"), std::string::npos);

    // The list was read just above, so a result kept from that call would still hold both scripts
    // of t.twice.
    modules().setEnabled(*modules().indexOfModule("t.twice"), false, false);
    EXPECT_TRUE(modules().autorunScripts().empty()) << "switching a module off reaches the cached list";

    // These records are installed directly, without the parser, to get settings that are missing
    // or are not a dictionary.
    modules().installModule({ { "id", "t.bare" }, { "enabled", true } });
    modules().installModule({ { "id", "t.odd" }, { "enabled", true }, { "settings", "not a list" } });
    EXPECT_TRUE(modules().autorunScripts().empty()) << "a switched-on module without settings never runs by itself";
}

// Loading such a file has to keep the password usable, store it in the keychain and save the file
// again without it.
TEST_F(ModulesStore, APasswordThatAnOlderFileCarriesMovesToTheKeychain)
{
    auto record = *ModuleFile::parse(moduleText("t.old", 1, "//var=pin;type=password\n"));
    // Parsing leaves a setting without a value, so the password is put in by hand as a saved file
    // would carry it.
    record.at("settings").dictionary()->at("pin").dictionary()->insert_or_assign("value", "open");
    std::filesystem::create_directories(*user().folder());
    ASSERT_TRUE(platform::writePropertyListFile(userFile("modulesettings.plist"), platform::Array { record }));

    EXPECT_EQ(settingOf(*modules().item(0), "pin")["value"], platform::Value("open"));
    // Passwords lie under the module's id and then the setting's name, so modules can use the same
    // setting name without sharing a value.
    EXPECT_EQ((*Keychain::shared().userData(user().id()))["modulePasswords"]["t.old"]["pin"], platform::Value("open"));
    // The test changes nothing itself, so this writes a clean file only because loading left a
    // save pending.
    user().flushStores();
    auto stored = platform::readPropertyListFile(userFile("modulesettings.plist"));
    ASSERT_TRUE(stored && stored->array() && !stored->array()->empty());
    EXPECT_FALSE(settingOf(*(*stored->array())[0].dictionary(), "pin").contains("value")) << "the file keeps it no longer";
}

// Follows a password through saving, export, reloading, a new install and a damaged keychain
// entry. The file and the export must not hold it at any point.
TEST_F(ModulesStore, PasswordsStayInTheKeychainAndOutOfTheFile)
{
    modules().installModule(*ModuleFile::parse(moduleText("t.login", 1, "//var=pin;type=password\n//var=user;type=string\n")));
    setValue(0, "pin", "s3cret");
    // An ordinary value as a counterpart: finding it in the file shows that the search for the
    // password looks at the right text.
    setValue(0, "user", "ann");
    user().flushStores();

    auto stored = platform::readPropertyListFile(userFile("modulesettings.plist"));
    ASSERT_TRUE(stored && stored->array());
    // The XML form keeps values as plain text, so a simple search can find them whatever form the
    // file itself has.
    auto file = platform::serializePropertyList(*stored, platform::PropertyListFormat::XML);
    std::string text(file->begin(), file->end());
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("ann"), std::string::npos);
    auto exported = modules().exportData();
    ASSERT_TRUE(exported);
    EXPECT_EQ(std::string(exported->begin(), exported->end()).find("s3cret"), std::string::npos) << "nor in the iCloud copy";
    auto keychain = Keychain::shared().userData(user().id());
    ASSERT_TRUE(keychain);
    EXPECT_EQ((*keychain)["modulePasswords"]["t.login"]["pin"], platform::Value("s3cret"));

    // The new store has only the file and the keychain to read from, so the password must have
    // been joined back into the record on loading.
    auto next = reloaded();
    EXPECT_EQ(settingOf(*next->item(0), "pin")["value"], platform::Value("s3cret")) << "the editor sees it";
    EXPECT_NE(next->moduleScript(0, false)->source.find("var pin=\"s3cret\";"), std::string::npos);

    // The install clears the module's whole keychain entry, not just the value in the list.
    // Otherwise the next load would bring the old password back.
    modules().installModule(*ModuleFile::parse(moduleText("t.login", 1, "//var=pin;type=password\n")));
    EXPECT_FALSE(settingOf(*modules().item(0), "pin").contains("value")) << "a fresh install forgets it";
    EXPECT_TRUE((*Keychain::shared().userData(user().id()))["modulePasswords"]["t.login"].isNull());

    auto ghost = *ModuleFile::parse(moduleText("t.ghost", 1, "//var=pin;type=password\n"));
    ghost.at("settings").dictionary()->at("pin").dictionary()->insert_or_assign("value", "lost");
    // The index is equal to the count, so there is no record to replace. The password must not
    // reach the keychain, where no module would own it.
    modules().replaceModule(modules().count(), ghost);
    EXPECT_EQ(modules().count(), 1);
    EXPECT_TRUE((*Keychain::shared().userData(user().id()))["modulePasswords"]["t.ghost"].isNull())
        << "a replacement past the end stores nothing";

    // A text takes the place of the dictionary of all modules' passwords, and loading has to treat
    // that as empty instead of failing.
    Keychain::shared().setUserDataValue(platform::Value("not a dictionary"), "modulePasswords", user().id());
    auto afterDamage = reloaded();
    EXPECT_FALSE(settingOf(*afterDamage->item(0), "pin").contains("value")) << "a damaged keychain entry holds no passwords";
}

// Uses one complete module with an icon and one that has just an id, so each output is also
// checked with its optional parts absent.
TEST_F(ModulesStore, FilesMenusAndTitles)
{
    auto record = *ModuleFile::read(moduleFixture("icon.vantumodule"));
    // The titles are set here so that the expected texts don't depend on the fixture file. The
    // plain title differs from both translations, which shows which one is used.
    record.insert_or_assign("title", "Pictures");
    record.insert_or_assign("titleLocalized", platform::Dictionary { { "de", "Bilder" }, { "en", "Images" } });
    modules().installModule(record);
    modules().installModule({ { "id", "t.bare" } });

    auto file = modules().moduleFileData(0);
    ASSERT_TRUE(file);
    // The exported file has this name although the module's title is "Pictures". Parsing its bytes
    // gives the module's id back.
    EXPECT_EQ(file->first, "Module.vantumodule");
    EXPECT_EQ(ModuleFile::parse(std::string(file->second.begin(), file->second.end()))->at("id"), platform::Value("test.icon"));
    // With two modules, index 2 is just past the end.
    EXPECT_EQ(modules().moduleFileData(2), std::nullopt);

    // The menu takes the plain title, not the translated one. A module without a title still gets
    // an entry, with an empty title and no icon key.
    auto menu = modules().moduleMenuItems();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0]["title"], platform::Value("Pictures"));
    EXPECT_EQ(menu[0]["value"], platform::Value("test.icon"));
    EXPECT_TRUE(menu[0]["icon"].data());
    EXPECT_EQ(menu[1], (platform::Dictionary { { "title", "" }, { "value", "t.bare" } }));

    EXPECT_EQ(ModulesManager::displayTitle(record), "Images") << "the interface language's title first";
    // With only a German title left, the English interface falls back to the plain title, and a
    // record without any title gets a fixed word.
    record.insert_or_assign("titleLocalized", platform::Dictionary { { "de", "Bilder" } });
    EXPECT_EQ(ModulesManager::displayTitle(record), "Pictures");
    EXPECT_EQ(ModulesManager::displayTitle({}), "Module");
}

} // namespace vu::test
