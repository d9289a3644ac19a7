#pragma once

#include "users/collections/CollectionTestSupport.h"
#include "users/icloud/iCloudManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/CloudContainer.h"
#include "support/Bytes.h"
#include "support/Settle.h"
#include "support/SourcePaths.h"
#include "users/Settings.h"
#include "users/UserManager.h"

#include <algorithm>
#include <chrono>

namespace vu::test {

inline platform::Date referenceDate(double seconds)
{
    return platform::Date::fromTimeIntervalSinceReferenceDate(seconds);
}

// A store that takes part in passes through the protocol alone and records what it is told.
class FakeStore : public iCloudSyncProtocol {
public:
    struct Import {
        platform::Data data;
        double time;
        bool merge;
    };

    iCloudSyncModeType iCloudSyncMode() const override { return mode; }
    void setICloudSyncMode(iCloudSyncModeType newMode) override
    {
        mode = newMode;
        modeChanges.push_back(newMode);
    }
    std::optional<std::string> iCloudFileName() const override { return fileName; }
    std::optional<platform::Data> exportData() const override { return data; }
    void importFromICloud(const platform::Data& cloud, double time, bool merge) override
    {
        imports.push_back({ cloud, time, merge });
        modified = time;
        if (!merge || !data)
            data = cloud;
        else
            data->insert(data->end(), cloud.begin(), cloud.end());
    }
    double lastModification() const override { return modified; }
    void setLastModification(double time) override { modified = time; }
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>& names) override
    {
        offeredNames = names;
        ++comparisons;
        return filesToImport;
    }
    void importICloudFile(std::string_view name, const platform::Data& file) override
    {
        importedFiles.emplace_back(std::string(name), file);
    }

    iCloudSyncModeType mode { iCloudSyncModeType::on };
    std::optional<std::string> fileName { "Fake.plist" };
    std::optional<platform::Data> data { bytes("local") };
    double modified { 1.0 };
    std::optional<std::vector<std::string>> filesToImport;
    std::vector<Import> imports;
    std::vector<std::string> offeredNames;
    // Date comparisons run for this store, one per pass in mode on.
    int comparisons { 0 };
    std::vector<iCloudSyncModeType> modeChanges;
    std::vector<std::pair<std::string, platform::Data>> importedFiles;
};

// A data root with the standard defaults, a users folder, a keychain, a manual clock and a
// sync folder shared by every user made in it.
class iCloudTest : public ::testing::Test {
protected:
    iCloudTest()
        : m_bundle(vu::test::fixturesDirectory() / "collections")
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents",
            .library = m_root / "Library",
            .caches = m_root / "Library/Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = {} });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        PropertyList::setResourceBundle(&m_bundle);
        std::filesystem::create_directories(m_documents);
        platform::CloudContainer::setSyncFolder(m_sync);
    }

    ~iCloudTest() override
    {
        m_users.clear();
        settle();
        platform::CloudContainer::setSyncFolder(std::nullopt);
        UserManager::resetShared();
        PropertyList::setResourceBundle(nullptr);
        platform::AppContainer::setRoot({});
    }

    // A user with iCloud on (the right and the setting) and its manager.
    User& makeUser(std::string id, std::string name = "Ann", UserType type = UserType::custom)
    {
        auto& user = *m_users.emplace_back(std::make_unique<User>(std::move(id), true, type, std::move(name)));
        user.settings().setValue(platform::Value(true), "userHasICloudOption");
        user.settings().setValue(platform::Value(true), "iCloudEnabled");
        return user;
    }

    // Moves time in small steps so that file work finishes between timers, as it would on a
    // real device where it takes milliseconds.
    void advance(double seconds)
    {
        for (double step = 0; step < seconds; step += 0.5) {
            m_clock.advance(std::chrono::duration<double>(std::min(0.5, seconds - step)));
            settle();
        }
    }

    // Starts the user's query and lets its first gathering and the pass after it run.
    void startQuery(iCloudManager& manager)
    {
        manager.startQuery();
        settle();
        advance(iCloudManager::kSyncDelay + 0.5);
    }

    void writeCloudFile(std::string_view name, std::string_view text, double modificationTime)
    {
        ASSERT_TRUE(platform::CloudContainer::writeItem(
            m_documents / std::string(name), bytes(text), referenceDate(modificationTime)));
    }

    std::optional<std::string> cloudText(std::string_view name) const
    {
        auto read = platform::readFile(m_documents / std::string(name));
        if (!read)
            return std::nullopt;
        return std::string(read->begin(), read->end());
    }

    std::optional<double> cloudTime(std::string_view name) const
    {
        auto date = platform::CloudContainer::modificationDate(m_documents / std::string(name));
        return date ? std::optional(date->timeIntervalSinceReferenceDate()) : std::nullopt;
    }

    double now() const { return m_clock.now().timeIntervalSinceReferenceDate(); }

    TemporaryFolder m_root;
    std::filesystem::path m_sync { m_root / "Sync" };
    std::filesystem::path m_documents { m_sync / iCloudManager::kDocumentsFolderName };
    platform::ManualClock m_clock;
    platform::Bundle m_bundle;
    std::vector<std::unique_ptr<User>> m_users;
};

} // namespace vu::test
