#pragma once

#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/net/Keychain.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/CloudContainer.h"
#include "platform/ui/Image.h"
#include "support/Bytes.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "models/tabs/store/OpenBrowserPanes.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// An open tab with the values a test gives it. Snapshots wait until the test delivers them.
class FakeTab final : public SessionTab {
public:
    explicit FakeTab(std::string id, std::optional<std::string> address = std::nullopt, std::string title = {})
        : identifier(std::move(id))
        , address(std::move(address))
        , pageTitle(std::move(title))
    {
    }

    std::string id() const override { return identifier; }
    std::optional<platform::URL> url() const override
    {
        return address ? platform::URL::create(*address) : std::nullopt;
    }
    std::string title() const override
    {
        ++titleReads;
        return pageTitle;
    }
    std::optional<platform::Data> savedState() const override
    {
        ++stateReads;
        return state;
    }
    std::optional<std::uint64_t> stateRevision() const override { return revision; }
    std::optional<std::uint64_t> recordRevision() const override { return recordRevisionNumber; }
    bool isActive() const override { return active; }
    bool isPinned() const override { return pinned; }
    bool isPrivate() const override { return isPrivateTab; }
    bool isPurged() const override { return purged; }
    platform::Size frameSize() const override { return frame; }
    void takeSnapshot(platform::Rect rect, SnapshotCompletion completion) override
    {
        snapshotRequests.push_back(rect);
        pendingSnapshots.push_back(std::move(completion));
    }

    void deliverSnapshots(const std::shared_ptr<platform::Image>& picture)
    {
        auto pending = std::exchange(pendingSnapshots, {});
        for (auto& completion : pending)
            completion(picture);
    }

    std::string identifier;
    std::optional<std::string> address;
    std::string pageTitle;
    std::optional<platform::Data> state;
    // Nothing: the tab cannot tell, and the store reads its state at every save.
    std::optional<std::uint64_t> revision;
    // Nothing: the store compares the tab's record at every whole save.
    std::optional<std::uint64_t> recordRevisionNumber;
    mutable int stateReads { 0 };
    mutable int titleReads { 0 };
    bool active { false };
    bool pinned { false };
    bool isPrivateTab { false };
    bool purged { false };
    platform::Size frame { 800, 600 };
    std::vector<platform::Rect> snapshotRequests;
    std::vector<SnapshotCompletion> pendingSnapshots;
};

// The panes the app's windows show, installed for one test.
class FakeOpenPanes final : public OpenBrowserPanes {
public:
    explicit FakeOpenPanes(std::vector<std::string> ids)
        : ids(std::move(ids))
    {
        OpenBrowserPanes::setCurrent(this);
    }
    ~FakeOpenPanes() override { OpenBrowserPanes::setCurrent(nullptr); }

    std::vector<std::string> browserIds() const override { return ids; }

    std::vector<std::string> ids;
};

// Collects the notifications of one name.
class Notices {
public:
    explicit Notices(std::string_view name)
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(std::string(name),
            [this](const platform::Notification& notification) { posted.push_back(notification); }))
    {
    }

    std::vector<platform::Notification> posted;

private:
    std::unique_ptr<platform::ObserverToken> m_token;
};

// Stands in for the user's iCloud manager: records writes and deletions; each write is answered
// with `answer` (the cloud copy's new time, or nothing when the write was dropped).
class FakeCloudWriter final : public iCloudFileWriter {
public:
    struct Write {
        std::string fileName;
        platform::Data data;
        double modificationTime;
    };

    explicit FakeCloudWriter(std::string prefix)
        : prefix(std::move(prefix))
    {
    }

    std::string userFilePrefix() const override { return prefix; }
    void writeFile(std::string_view fileName, const platform::Data& data, double modificationTime,
        WriteCompletion completion) override
    {
        writes.push_back({ std::string(fileName), data, modificationTime });
        if (completion)
            completion(answer);
    }
    void deleteFile(std::string_view fileName, std::function<void()> completion) override
    {
        deletions.emplace_back(fileName);
        if (completion)
            completion();
    }

    std::string prefix;
    std::optional<double> answer { 1.0 };
    std::vector<Write> writes;
    std::vector<std::string> deletions;
};

// The tabs' ids in list order.
std::vector<std::string> idsOf(const std::optional<platform::Array>&);
// Pointers to tabs, as a pane hands them over.
std::vector<SessionTab*> pointers(std::vector<FakeTab>&);
// The closed tab ids of a "tabsWereClosed" notice.
std::vector<std::string> closedIds(const platform::Notification&);

// A data root with a users folder, a keychain, a sync folder for iCloud Drive and a manual clock.
// Users are made per test; their tab stores are the ones under test.
class TabsTest : public ::testing::Test {
protected:
    TabsTest();
    ~TabsTest() override;

    User& makeUser(std::string id = "ann", std::string name = "Ann", UserType = UserType::custom);
    // A second store over the same folder: what the next start of the app reads.
    std::unique_ptr<TabSession> reopen(User&);
    std::filesystem::path sessionFolder(const User& user) const;
    // Moves time in small steps, letting file work on the worker pool finish between them.
    void advance(double seconds);
    // The names in a folder, sorted.
    static std::vector<std::string> fileNames(const std::filesystem::path& folder);

    TemporaryFolder m_root;
    std::filesystem::path m_sync { m_root / "Sync" };
    std::filesystem::path m_cloudDocuments { m_sync / "Documents" };
    platform::ManualClock m_clock;
    std::vector<std::unique_ptr<User>> m_users;
};

} // namespace vu::test
