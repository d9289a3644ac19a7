// The site rules as the app wires them at start: every answer of the tab's and the users'
// services, the page loading services' trust decisions, the commands' questions and screens and
// the collection editors' lists, on the app's own objects.
#include "AppWiringTest.h"

#include "ui/shell/CommandScreenMakers.h"
#include "commands/HiddenPageElements.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/ServerTrustStore.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "platform/web/WebViewConfiguration.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModulesManager.h"
#include "models/siterules/ServerTrustManager.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

    // Each test works on both ends of a seam: it writes a rule through a shared service and reads
    // it on the user's own manager, or the other way round, so a service bound to another object
    // fails. Where a service hands out a whole collection, the addresses are compared. Within a
    // test the steps build on one user, so later checks depend on what earlier ones stored or
    // removed. The guest test uses no service: it saves defaults, changes the rules and restores
    // them.
    class SiteRulesWiringTest : public AppWiringTest {
    protected:
        // The result of create is dereferenced unchecked, so the text has to be a valid address.
        platform::URL page(std::string_view text) { return *platform::URL::create(text); }
    };

} // namespace

TEST_F(SiteRulesWiringTest, TheTabsQuestionsReachTheUsersRules)
{
    auto& ann = addCustomUser();
    auto& services = TabServices::current();
    auto address = page("https://rules.example/a");
    ann.scripts().appendItem({ { "filter", "*://rules.example/*" }, { "enabled", true }, { "script", "mark();" } });
    EXPECT_EQ(services.customScriptsForURL(ann, address), (std::vector<std::string> { "mark();" }));

    ann.settings().setValue(platform::Value(true), "darkMode");
    // Mode 4 has to come back for the same address and also shape the script built for it, so a
    // mode that is stored but not used by the script is caught.
    services.setDarkModeForURL(ann, 4, address);
    EXPECT_EQ(services.darkModeForURL(ann, address), 4);
    EXPECT_EQ(services.darkModeTitles().size(), 7u);
    EXPECT_NE(services.darkModeScript(ann, address)->find("sepia"), std::string::npos);

    // HiddenPageElements is a second way to the same paths: it has to see an element stored
    // through the tab's services, and lose it once they remove the address's elements.
    services.addHiddenElement(ann, "html > body", address, HideElementType::site);
    EXPECT_EQ(services.hiddenElementPaths(ann, address), (std::vector<std::string> { "html > body" }));
    ASSERT_TRUE(HiddenPageElements::current());
    EXPECT_TRUE(HiddenPageElements::current()->hasHiddenElementPaths(ann, address));
    services.removeHiddenElements(ann, address);
    EXPECT_FALSE(HiddenPageElements::current()->hasHiddenElementPaths(ann, address));

    // The lines between startconfig and endconfig give the module its id and one setting, "on", of
    // type autorun. What follows is the source, wired();.
    auto module = *ModuleFile::parse("//startconfig\n//id=t.wired\n//var=on;type=autorun\n//endconfig\nwired();");
    auto index = *ann.modules().installModule(module);
    // This is a copy, so changing it alone alters nothing installed. The changed settings go back
    // into the module, and replaceModule puts that at the index installModule returned.
    auto settings = *module.at("settings").dictionary();
    settings.at("on").dictionary()->insert_or_assign("value", true);
    module.insert_or_assign("settings", std::move(settings));
    ann.modules().replaceModule(index, module);
    // With "on" set to true the module counts as one autorun script. Its source is checked only at
    // the end, which allows for text placed before wired();.
    ASSERT_EQ(services.autorunScripts(ann).size(), 1u);
    EXPECT_TRUE(services.moduleScript(ann, "t.wired")->source.ends_with("wired();"));

    auto bitmap = platform::Bitmap::create(platform::Size { 16, 16 }, 1, true);
    services.storeFavIcon(ann, address, platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap))));
    EXPECT_TRUE(services.favIcon(ann, address));
    EXPECT_TRUE(services.favIconAge(ann, address));

    // A configuration of its own, so the handler found below comes from this one call.
    platform::WebViewConfiguration configuration;
    services.registerImageBrowserScheme(configuration, &ann);
    EXPECT_TRUE(configuration.urlSchemeHandler("imagebrowser"));
    EXPECT_TRUE(services.makeQRCodeGenerator(ann, "text", {}));

    // Starts empty, so a callback that never runs fails the comparison too. Nothing is settled
    // before the check: for a file that holds no module, the answer has to arrive before
    // installModule returns.
    std::optional<ModuleInstallOutcome> outcome;
    auto garbage = m_root / "garbage.vantumodule";
    ASSERT_TRUE(platform::writeFileAtomically(garbage, "no module"));
    services.installModule(ann, platform::URL::fileURLWithPath(garbage.string()), page("https://m.example/garbage.vantumodule"),
        nullptr, [&](ModuleInstallOutcome result) { outcome = result; });
    EXPECT_EQ(outcome, ModuleInstallOutcome::failed);
}

TEST_F(SiteRulesWiringTest, TheUsersStoresTrustsCommandsAndEditorsAreTheSiteRules)
{
    auto& ann = addCustomUser();
    auto& services = UserServices::current();
    // Addresses are compared, not contents: a separate collection with equal items would fail.
    EXPECT_EQ(services.collection(ann, UserStore::forms), &ann.forms());
    EXPECT_EQ(services.collection(ann, UserStore::serverTrusts), &ann.serverTrusts());
    EXPECT_EQ(services.collection(ann, UserStore::darkModes), &ann.darkModes());
    EXPECT_EQ(services.collection(ann, UserStore::hideElements), &ann.hideElements());
    EXPECT_EQ(services.collection(ann, UserStore::scripts), &ann.scripts());
    // Has to come before the block rule below is stored, since the count is 0 only while the user
    // has no trust rule.
    EXPECT_EQ(ann.itemCount(UserStore::serverTrusts), 0);
    ann.modules().installModule({ { "id", "t.menu" }, { "title", "Menu" } });
    auto menu = services.moduleMenuItems(ann);
    EXPECT_TRUE(std::ranges::any_of(menu, [](auto& entry) { return entry.at("value") == platform::Value("t.menu"); }));

    EXPECT_EQ(LoadingStores::shared().serverTrusts(ann), &ann.serverTrusts());
    // Written through the loading side as TrustDecision::block, the rule reads as the number 1 on
    // the user's manager.
    LoadingStores::shared().serverTrusts(ann)->setTrust(TrustDecision::block, "bad.example", std::nullopt);
    EXPECT_EQ(ann.serverTrusts().trustForDomain("bad.example"), 1);

    // Only the presence of the makers is checked; no screen is made here.
    EXPECT_TRUE(commandScreenMakers().modules);
    EXPECT_TRUE(commandScreenMakers().qrCode);
    auto resolved = CollectionIdentifiers::resolve(
        &ann, "FillForm,ServerTrust,CustomScripts,DarkMode,HiddenPageElements,DownloadExtensions,Modules");
    // Seven names separated by commas give seven storages. The test stops here on another count,
    // because index 1 is read below.
    ASSERT_EQ(resolved.storages.size(), 7u);
    for (auto& storage : resolved.storages) {
        SCOPED_TRACE(storage.identifier);
        ASSERT_TRUE(storage.collection);
        // DownloadExtensions is the one storage allowed to have no title.
        EXPECT_TRUE(storage.collection->title() || storage.identifier == "DownloadExtensions");
    }
    // ServerTrust is second in the text and so at index 1: the result keeps the order of the
    // names. The cast yields the address of the base the storage points to, which can differ from
    // that of the whole object.
    EXPECT_EQ(resolved.storages[1].collection.get(), static_cast<ItemsCollectionUIProtocol*>(&ann.serverTrusts()));
}

TEST_F(SiteRulesWiringTest, TheGuestsSavedDefaultsHoldItsDarkModesAndTrustRules)
{
    auto& guest = manager().guestUser();
    // The guest's settings start it from its saved defaults, so they come first.
    auto& settings = guest.settings();
    auto site = page("https://dim.example/");
    // State at the save: mode 3 for the site and trust 1 for bad.example.
    guest.darkModes().setModeForURL(3, site);
    guest.serverTrusts().setTrust(1, "bad.example");
    settings.saveAsDefaults();

    // One change removes a saved rule and the other adds a new one, so the restore has to replace
    // the collections. Merging the saved rules in would bring back mode 3 but leave other.example
    // at 2.
    guest.darkModes().removeAllItems();
    guest.serverTrusts().setTrust(2, "other.example");
    settings.restoreGuestDefaults();
    EXPECT_EQ(guest.darkModes().modeForURL(site), 3);
    EXPECT_EQ(guest.serverTrusts().trustForDomain("bad.example"), 1);
    // 0 is the answer for a domain without a rule.
    EXPECT_EQ(guest.serverTrusts().trustForDomain("other.example"), 0) << "a rule added after the save is gone";
}

} // namespace vu::test
