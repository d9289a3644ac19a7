/*
 * Gives each settings test its own surroundings: a temporary folder as data root, a clock moved by
 * hand and fakes for the services and for iCloud. The fixture's constructor points the
 * process-wide storage, Keychain and services at them, and a test then makes its users and
 * Settings objects. The fakes note what they were asked and hold back completions, so a test can
 * look at the state between two steps of asynchronous work before letting it go on.
 */
#pragma once

#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/locale/SystemVersion.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/RecordingCollection.h"
#include "users/TestTexts.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// Records what the settings ask of the subsystems above the users and answers what a test
// sets up. Completions of asynchronous work are held until the test releases them.
class FakeSettingsServices : public UserServices {
public:
    // Requests in the order they came, as plain text, with any argument that matters appended.
    // Tests compare the whole vector, so a new entry in a fake method can break existing
    // expectations. Icon, shortcut and default browser changes are not listed here but show in
    // their own fields.
    std::vector<std::string> calls;
    // Filled by the cookie and website data methods and emptied by completePending().
    std::vector<Completion> pendingCompletions;

    platform::UserInterfaceIdiom idiom { platform::UserInterfaceIdiom::Pad };
    double screenSide { 768 };
    std::optional<std::string> currentRegion;
    std::optional<std::string> systemRegion;
    std::optional<std::string> iconName;
    std::vector<ShortcutItem> shortcuts;
    // Counts calls, so a test can tell an update that set the same or an empty list from no update
    // at all.
    int shortcutUpdates { 0 };
    std::map<std::string, bool> connectedAccounts;
    WebsiteDataCounts websiteCounts;
    // The order matters, since a browser is addressed by its position: index 2 is "mobile".
    std::vector<std::string> browserIds { "default", "desktop", "mobile" };
    std::string defaultIdentity { "default" };

    platform::UserInterfaceIdiom interfaceIdiom() const override { return idiom; }
    double shorterScreenSide() const override { return screenSide; }
    std::optional<std::string> deviceName() const override { return "Test Device"; }
    std::optional<std::string> currentRegionCode() const override { return currentRegion; }
    std::optional<std::string> systemRegionCode() const override { return systemRegion; }

    void setAlternateIconName(std::optional<std::string> name) override { iconName = std::move(name); }
    std::optional<std::string> alternateIconName() const override { return iconName; }
    // No list and an empty list end the same way, with no shortcuts, and both count as an update.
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

    // The text is built from the raw value, so 5 gives "Command 5" and a test can tell which
    // command was asked for.
    std::vector<std::string> commandTitles(int rawValue) const override
    {
        return { fmt::format("Command {}", rawValue) };
    }
    std::vector<std::string> commandIconNames(int rawValue) const override { return { fmt::format("icon{}", rawValue) }; }

    // The collections of the later subsystems, in memory.
    RecordingCollections collections;
    // Goes through the same lookup as recording() below, so a test can read the counters of the
    // collection that the settings worked on.
    ItemsCollection* collection(User& user, UserStore store) override { return &collections.recording(user, store); }
    RecordingCollection& recording(User& user, UserStore store) { return collections.recording(user, store); }

    void closeAllTabs(User&) override { calls.push_back("closeAllTabs"); }
    void saveStoreDefaults(User&, UserStore store) override
    {
        calls.push_back(fmt::format("saveStoreDefaults:{}", static_cast<int>(store)));
    }
    void restoreStoreDefaults(User&, UserStore store) override
    {
        calls.push_back(fmt::format("restoreStoreDefaults:{}", static_cast<int>(store)));
    }
    void releaseSharedDownloadFolders(User&, bool includingPrivate) override
    {
        calls.push_back(includingPrivate ? "releaseSharedDownloadFolders:private" : "releaseSharedDownloadFolders");
    }
    // The request is noted at once but its completion is held, which leaves the caller in the
    // middle of its work until completePending() runs. The same goes for restoring cookies and
    // deleting website data.
    void backupCookies(User&, Completion completion) override
    {
        calls.push_back("backupCookies");
        pendingCompletions.push_back(std::move(completion));
    }
    void restoreCookies(User&, Completion completion) override
    {
        calls.push_back("restoreCookies");
        pendingCompletions.push_back(std::move(completion));
    }
    // The kind of deletion becomes part of the entry as its numeric value, as in
    // "deleteWebsiteData:0", so reordering that enumeration changes the expected texts.
    void deleteWebsiteData(User&, WebsiteDataDeletion deletion, Completion completion) override
    {
        calls.push_back(fmt::format("deleteWebsiteData:{}", static_cast<int>(deletion)));
        pendingCompletions.push_back(std::move(completion));
    }
    std::optional<WebsiteDataCounts> websiteDataCounts(User&) override { return websiteCounts; }
    std::optional<int> cookieRuleCount(User&) override { return 7; }

    void scheduleWidgetUpdate(User&) override { calls.push_back("scheduleWidgetUpdate"); }
    void markCookieFiltersChanged(User&) override { calls.push_back("markCookieFiltersChanged"); }
    void syncReadingListWithService(User&) override { calls.push_back("syncReadingListWithService"); }
    void indexUser(User&) override { calls.push_back("indexUser"); }
    void clearIndex(User&) override { calls.push_back("clearIndex"); }
    void migrateDownloadsFolder(User&) override { calls.push_back("migrateDownloadsFolder"); }

    // The user is ignored: one default identity is shared by all users of a test.
    std::optional<std::string> defaultBrowserId(User&) const override { return defaultIdentity; }
    void setDefaultBrowserId(User&, std::string_view identifier) override { defaultIdentity = std::string(identifier); }
    // An unknown identifier gives 0, the same answer as for the first entry, so the result alone
    // does not show whether it was found.
    int indexOfBrowserId(User&, std::string_view identifier) const override
    {
        auto found = std::ranges::find(browserIds, identifier);
        return found == browserIds.end() ? 0 : static_cast<int>(found - browserIds.begin());
    }
    // Positions outside the list give nullopt; with the three default entries that means anything
    // below 0 or above 2.
    std::optional<std::string> browserId(User&, int index) const override
    {
        if (index < 0 || index >= static_cast<int>(browserIds.size()))
            return std::nullopt;
        return browserIds[index];
    }

    bool isAccountConnected(User&, std::string_view identifier) override
    {
        // The lookup adds a missing identifier as false, so an account counts as not connected
        // until a test says otherwise.
        return connectedAccounts[std::string(identifier)];
    }

    // Runs the held completions in the order they were handed over, including ones added meanwhile.
    void completePending()
    {
        // The size is read anew in each round because a completion may start more work and append
        // to this vector. Iterators would not survive that growth.
        for (std::size_t index = 0; index < pendingCompletions.size(); ++index) {
            // Runs a copy, since an append during the call can move the vector's elements and
            // destroy the function being executed.
            auto completion = pendingCompletions[index];
            completion();
        }
        pendingCompletions.clear();
    }
};

// Stands in for the user's iCloud Drive access.
class FakeICloudWriter : public iCloudFileWriter {
public:
    // Holds its own string for the file name, because the view passed to writeFile() need not
    // outlive the call.
    struct Write {
        std::string fileName;
        platform::Data data;
        double modificationTime;
    };
    std::vector<Write> writes;
    // Grows in step with writes, so equal indexes belong together until a test clears one of the
    // two.
    std::vector<WriteCompletion> completions;
    std::string prefix;

    std::string userFilePrefix() const override { return prefix; }
    void writeFile(std::string_view fileName, const platform::Data& data, double modificationTime,
        WriteCompletion completion) override
    {
        writes.push_back({ std::string(fileName), data, modificationTime });
        completions.push_back(std::move(completion));
    }
    // Leaves no trace and drops the callback without running it, so work that waits for a deletion
    // does not go on.
    void deleteFile(std::string_view, std::function<void()>) override { }
};

// A data root, a users folder, a manual clock and the fake services; users are made per test.
class SettingsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the folder and the services can be
    // handed out here. GoogleTest makes a new fixture for every test, which keeps files from
    // leaking between tests.
    SettingsTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserServices::setCurrent(&m_services);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while
    // m_services still exists. The system version override is reset as well, since one set by a
    // test would otherwise carry over into the next.
    ~SettingsTest() override
    {
        setSystemVersionOverride(std::nullopt);
        UserServices::setCurrent(nullptr);
        platform::AppContainer::setRoot({});
    }

    // Without an identifier the type decides, and custom users get "u1". Two custom users in one
    // test therefore need explicit identifiers to be told apart. Every user is called "Ann".
    std::unique_ptr<User> makeUser(UserType type, std::string identifier = {})
    {
        if (identifier.empty())
            identifier = type == UserType::admin ? "admin" : type == UserType::guest ? "guest"
                : type == UserType::kiosk                                            ? "kiosk"
                                                                                     : "u1";
        return std::make_unique<User>(identifier, true, type, "Ann");
    }

    // Has to stay the first member: m_texts is initialised from it, and members are destroyed in
    // reverse order, so the folder goes last.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    FakeSettingsServices m_services;
    BracketedTexts m_texts { m_root / "resources", { "On", "Off", "LanguageCode", "WebSearch", "Tabs" } };
};

// Dereferences the result unchecked, so the value has to be one that a property list can
// represent.
inline platform::Data toData(const platform::Value& value)
{
    return *platform::serializePropertyList(value);
}

} // namespace vu::test
