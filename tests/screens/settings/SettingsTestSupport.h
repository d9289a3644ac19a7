/*
 * Runs settings screens against app-wide state that lives in a temporary folder. The fixture's
 * constructor points the shared storage, resources, users and services at that folder and at its
 * own members, and its destructor undoes this. A test builds rows with the helpers at the end,
 * writes them as a panel, opens the panel by name and then reads or taps rows through the driver.
 * What the rows ask of the rest of the app ends up in the lists of the recording services. Since
 * the state is shared by the process, two of these fixtures cannot be alive at once.
 */
#pragma once

#include "ui/shell/TabServices.h"
#include "ui/editors/EditorTestSupport.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebsiteDataStore.h"
#include "ui/editors/PanelDescriptions.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SettingsViewController.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "users/AccountObject.h"
#include "users/Settings.h"
#include "users/TestTexts.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/UserServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// The app's mail composer as the document viewer and the sign-in pages hand it mail links.
class RecordingMail : public TabServices {
public:
    // Accepts every link by returning true and keeps its full text, so a test can compare the
    // links in the order they came.
    bool composeMailTo(const platform::URL& url, platform::ViewController*) override
    {
        composed.push_back(url.absoluteString());
        return true;
    }
    std::vector<std::string> composed;
};

// What the settings rows ask of the rest of the app, recorded.
class RecordingServices : public UserServices {
public:
    // The default comparison lets a test check a whole list of transfers at once. An absent place
    // stays distinct from an empty string.
    struct Transfer {
        std::string kind;
        std::optional<std::string> place;
        bool operator==(const Transfer&) const = default;
    };

    // Makes a predictable title from the number: 7 gives the single title "Command7".
    std::vector<std::string> commandTitles(int rawValue) const override { return { "Command" + std::to_string(rawValue) }; }
    bool canOpenSystemPage(SystemPage) const override { return hasSystemPages; }
    void openSystemPage(SystemPage page) override { systemPages.push_back(page); }
    bool supportsAlternateIcons() const override { return true; }
    void applyWindowAppearance() override { ++appearanceUpdates; }
    void deleteWebsiteData(User&, WebsiteDataDeletion deletion, Completion done) override
    {
        // Recorded before the completion runs, so code called from it already finds the deletion
        // in the list. The completion runs before this method returns, so no waiting is needed.
        deletions.push_back(deletion);
        done();
    }
    void exportData(User&, std::string_view kind, std::optional<std::string_view> destination,
        platform::ViewController*, platform::View*) override
    {
        // The views are copied into strings because the list outlives the call that passed them.
        exports.push_back({ std::string(kind), destination ? std::optional(std::string(*destination)) : std::nullopt });
    }
    void importData(User&, std::string_view kind, std::optional<std::string_view> source, platform::ViewController*,
        std::function<void(bool)> completion) override
    {
        imports.push_back({ std::string(kind), source ? std::optional(std::string(*source)) : std::nullopt });
        // Reports success at once, within the call; a caller may pass no completion.
        if (completion)
            completion(true);
    }

    std::unique_ptr<AccountObject> account(User& user, std::string_view name) override
    {
        return makeAccount ? makeAccount(user, name) : nullptr;
    }

    // The service accounts the users get; none without it.
    std::function<std::unique_ptr<AccountObject>(User&, std::string_view)> makeAccount;
    std::vector<SystemPage> systemPages;
    std::vector<WebsiteDataDeletion> deletions;
    std::vector<Transfer> exports;
    std::vector<Transfer> imports;
    int appearanceUpdates { 0 };
    // Set to false to see how the rows behave when no system page can be opened.
    bool hasSystemPages { true };
};

// The users of a temporary data root, panels written by the test into a resources folder of its
// own (texts are their keys), the recording services and a window to show screens in.
class SettingsPanelTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the bundle and services whose addresses
    // are handed out here already exist. The folders are set before the UserManager is reset, so
    // users added afterwards belong to the temporary root.
    SettingsPanelTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches",
            .temporary = m_root / "tmp" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
        PropertyList::setResourceBundle(&m_bundle);
        PanelDescriptions::forget();
        UserServices::setCurrent(&m_services);
        UserManager::resetShared();
        installSettingsScreens();
    }
    // The screens go first, while the users and services they refer to are still there. The shared
    // pointers to m_services and m_bundle must be cleared here, because both members are destroyed
    // as soon as this body ends.
    ~SettingsPanelTest() override
    {
        m_driver.reset();
        m_navigation.reset();
        UserManager::resetShared();
        LoadingStores::shared().reset();
        UserServices::setCurrent(nullptr);
        PropertyList::setResourceBundle(nullptr);
        PanelDescriptions::forget();
        platform::AppContainer::setRoot({});
    }

    User& admin() { return UserManager::shared().adminUser(); }
    // The manager takes ownership, so the reference is good until the manager is next reset, at
    // the latest in the destructor.
    User& addCustomUser(std::string name = "Ann")
    {
        return UserManager::shared().addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, name));
    }

    void writePanel(std::string_view name, const platform::Array& sections)
    {
        // A failed assertion leaves only this helper and not the test that called it, though the
        // test is still marked as failed. The name First becomes resources/First.plist.
        ASSERT_TRUE(platform::writePropertyListFile(m_root / "resources" / (std::string(name) + ".plist"),
            platform::Value(sections), platform::PropertyListFormat::XML));
    }
    void writeDocument(std::string_view name, std::string_view html)
    {
        ASSERT_TRUE(platform::writeFileAtomically(m_root / "resources" / "en.lproj" / (std::string(name) + ".html"), html));
    }

    // Shows a panel of the user in a navigation stack of its own.
    SettingsViewController& open(std::optional<std::string> panel, User& user, std::optional<std::string> key = {},
        SettingsViewController::FinishedHandler finished = {})
    {
        auto screen = std::make_shared<SettingsViewController>(
            &user, std::string("scene"), std::move(panel), std::move(key), false, std::move(finished));
        // The driver is dropped before the stack it shows is replaced. The returned screen is kept
        // alive by m_navigation, so a reference from an earlier call must not be used after the
        // next one.
        m_driver.reset();
        m_navigation = std::make_shared<platform::NavigationController>(screen);
        m_driver.emplace(m_navigation);
        return *screen;
    }
    // This and top() dereference the driver, so a screen has to be shown first.
    std::vector<std::string> rows() { return m_driver->visibleRowTexts(); }
    // Null when the current screen is of another type, which lets a test check where a tap has
    // led.
    template <typename Controller> Controller* top() { return dynamic_cast<Controller*>(&m_driver->currentScreen()); }

    // Declared first because m_texts and m_bundle build their paths from it; members are destroyed
    // in reverse order, so it also outlasts them.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    BracketedTexts m_texts { m_root / "resources", {} };
    platform::Bundle m_bundle { m_root / "resources" };
    RecordingServices m_services;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::optional<ScreenDriver> m_driver;
};

// The key doubles as the title, so settingSwitch("deep") is a row that reads "deep". The three
// entries are assigned last and therefore win over the same names in extra.
inline platform::Dictionary settingSwitch(std::string key, platform::Dictionary extra = {})
{
    extra.insert_or_assign("type", 1);
    extra.insert_or_assign("key", key);
    extra.insert_or_assign("title", key);
    return extra;
}

// The panel's name is both the parameter and the title, so tapRow("Second") finds the link to the
// panel Second. As with the switch, extra can add entries but not change these three.
inline platform::Dictionary subPanelLink(std::string panel, platform::Dictionary extra = {})
{
    extra.insert_or_assign("controller", "SettingsViewController");
    extra.insert_or_assign("parameter", panel);
    extra.insert_or_assign("title", panel);
    return extra;
}

} // namespace vu::test
