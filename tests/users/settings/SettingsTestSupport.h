#pragma once

#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/locale/SystemVersion.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "support/TemporaryFolder.h"
#include "users/TestTexts.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/settings/SettingsServices.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// Records what the settings ask of the rest of the system and answers what a test sets up.
// Completions of asynchronous work are held until the test releases them.
class FakeSettingsServices : public SettingsServices {
public:
    std::vector<std::string> calls;
    std::vector<Completion> pendingCompletions;
    std::vector<BoolCompletion> pendingLanguageSwitches;

    platform::UserInterfaceIdiom idiom { platform::UserInterfaceIdiom::Pad };
    double screenSide { 768 };
    std::optional<std::string> currentRegion;
    std::optional<std::string> systemRegion;
    std::optional<std::string> iconName;
    std::vector<ShortcutItem> shortcuts;
    int shortcutUpdates { 0 };
    std::map<UserStore, int> counts;
    std::map<std::string, bool> connectedAccounts;
    bool authentication { false };
    bool standardUsers { false };
    WebsiteDataCounts websiteCounts;
    std::vector<std::string> browserIds { "default", "desktop", "mobile" };
    std::string defaultIdentity { "default" };

    platform::UserInterfaceIdiom interfaceIdiom() const override { return idiom; }
    double shorterScreenSide() const override { return screenSide; }
    std::string deviceName() const override { return "Test Device"; }
    std::optional<std::string> currentRegionCode() const override { return currentRegion; }
    std::optional<std::string> systemRegionCode() const override { return systemRegion; }

    void setAlternateIconName(std::optional<std::string> name) override { iconName = std::move(name); }
    std::optional<std::string> alternateIconName() const override { return iconName; }
    void setShortcutItems(std::optional<std::vector<ShortcutItem>> items) override
    {
        ++shortcutUpdates;
        shortcuts = items.value_or(std::vector<ShortcutItem> {});
    }
    std::vector<ShortcutItem> shortcutItems() const override { return shortcuts; }
    void openSystemPage(SystemPage page) override
    {
        calls.push_back(page == SystemPage::review ? "openReview" : "openAppSettings");
    }

    std::vector<std::string> commandTitles(int rawValue) const override
    {
        return { fmt::format("Command {}", rawValue) };
    }
    std::vector<std::string> commandIconNames(int rawValue) const override { return { fmt::format("icon{}", rawValue) }; }
    // Guest and kiosk users may not offer the command 5 ("tabs") in these tests.
    std::vector<int> removeUnavailableItems(User&, std::vector<int> items) const override
    {
        std::erase(items, 5);
        return items;
    }

    bool hasAuthenticationMethod(const User&) const override { return authentication; }
    bool hasStandardUserProfiles() const override { return standardUsers; }
    void switchOnPrivateMode(User&, Completion completion) override
    {
        calls.push_back("privateModeOn");
        pendingCompletions.push_back(std::move(completion));
    }
    void switchOffPrivateMode(User&, Completion completion) override
    {
        calls.push_back("privateModeOff");
        pendingCompletions.push_back(std::move(completion));
    }

    int itemCount(User&, UserStore store) override { return counts[store]; }
    void clearItems(User&, UserStore store) override
    {
        calls.push_back(fmt::format("clear:{}", static_cast<int>(store)));
        counts[store] = 0;
    }
    void closeAllTabs(User&) override { calls.push_back("closeAllTabs"); }
    void saveStoreDefaults(User&) override { calls.push_back("saveStoreDefaults"); }
    void restoreStoreDefaults(User&) override { calls.push_back("restoreStoreDefaults"); }
    void releaseSharedDownloadFolders(User&) override { calls.push_back("releaseSharedDownloadFolders"); }
    void deleteWebsiteData(User&, WebsiteDataDeletion deletion, Completion completion) override
    {
        calls.push_back(fmt::format("deleteWebsiteData:{}", static_cast<int>(deletion)));
        pendingCompletions.push_back(std::move(completion));
    }
    WebsiteDataCounts websiteDataCounts(User&) override { return websiteCounts; }
    int cookieRuleCount(User&) override { return 7; }

    void scheduleWidgetUpdate(User&) override { calls.push_back("scheduleWidgetUpdate"); }
    void markCookieFiltersChanged(User&) override { calls.push_back("markCookieFiltersChanged"); }
    void syncReadingListWithService(User&) override { calls.push_back("syncReadingListWithService"); }
    void updateSpotlightIndex(User&, bool indexed) override
    {
        calls.push_back(indexed ? "indexUser" : "clearIndex");
    }
    void migrateDownloadsFolder(User&) override { calls.push_back("migrateDownloadsFolder"); }
    void startICloudQuery(User&) override { calls.push_back("startICloudQuery"); }
    void setLanguage(std::string_view language, std::string_view, BoolCompletion completion) override
    {
        calls.push_back(fmt::format("setLanguage:{}", language));
        pendingLanguageSwitches.push_back(std::move(completion));
    }
    void deleteLanguage(std::string_view language) override { calls.push_back(fmt::format("deleteLanguage:{}", language)); }

    std::string defaultBrowserId(User&) const override { return defaultIdentity; }
    void setDefaultBrowserId(User&, std::string_view identifier) override { defaultIdentity = std::string(identifier); }
    int indexOfBrowserId(User&, std::string_view identifier) const override
    {
        auto found = std::ranges::find(browserIds, identifier);
        return found == browserIds.end() ? 0 : static_cast<int>(found - browserIds.begin());
    }
    std::optional<std::string> browserId(User&, int index) const override
    {
        if (index < 0 || index >= static_cast<int>(browserIds.size()))
            return std::nullopt;
        return browserIds[index];
    }

    bool isAccountConnected(User&, std::string_view identifier) override
    {
        return connectedAccounts[std::string(identifier)];
    }

    // Runs the held completions in the order they were handed over, including ones added meanwhile.
    void completePending()
    {
        for (std::size_t index = 0; index < pendingCompletions.size(); ++index) {
            auto completion = pendingCompletions[index];
            completion();
        }
        pendingCompletions.clear();
    }
};

// Stands in for the user's iCloud Drive access.
class FakeICloudWriter : public iCloudFileWriter {
public:
    struct Write {
        std::string fileName;
        platform::Data data;
        double modificationTime;
    };
    std::vector<Write> writes;
    std::vector<WriteCompletion> completions;
    std::string prefix;

    std::string userFilePrefix() const override { return prefix; }
    void writeFile(std::string_view fileName, const platform::Data& data, double modificationTime,
        WriteCompletion completion) override
    {
        writes.push_back({ std::string(fileName), data, modificationTime });
        completions.push_back(std::move(completion));
    }
    void deleteFile(std::string_view, std::function<void()>) override { }
};

// A data root, a users folder, a manual clock and the fake services; users are made per test.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents" });
        SettingsServices::setShared(&m_services);
    }
    ~SettingsTest() override
    {
        setSystemVersionOverride(std::nullopt);
        SettingsServices::setShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    std::unique_ptr<User> makeUser(UserType type, std::string identifier = {})
    {
        if (identifier.empty())
            identifier = type == UserType::admin ? "admin" : type == UserType::guest ? "guest"
                : type == UserType::kiosk                                            ? "kiosk"
                                                                                     : "u1";
        return std::make_unique<User>(identifier, true, type, "Ann");
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    FakeSettingsServices m_services;
    BracketedTexts m_texts { m_root / "resources", { "On", "Off", "LanguageCode", "WebSearch", "Tabs" } };
};

inline platform::Data toData(const platform::Value& value)
{
    return *platform::serializePropertyList(value);
}

} // namespace vu::test
