#pragma once

#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Digest.h"
#include "platform/security/Keychain.h"
#include "platform/services/LiveActivityRecorder.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/web/WebsiteDataStore.h"
#include "support/RunUntil.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// Points the app's folders, the keychain, the web data, the texts and the services at a data root.
inline void installEngineRoot(const std::filesystem::path& root)
{
    platform::AppContainer::setRoot(root);
    StorageManager::resetShared(
        { .documents = root / "Documents", .caches = root / "Caches", .temporary = root / "tmp" });
    platform::Keychain::setStandardFolder(root / "Keychain");
    platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
    LocaleManager::resetShared(
        std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
    settle();
    AppUserServices::install();
    AppTabServices::install();
    UserManager::resetShared();
    BackgroundDownloadSession::resetShared();
}

// A data root of its own with the app's services, a user of the real user manager, the
// transfer session on this root, a manual clock for the timers, and recorders for the badge,
// the notifications and the live activity.
class DownloadEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installEngineRoot(m_root.path());
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        m_user = &UserManager::shared().addUser(
            std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann"));
    }

    void TearDown() override
    {
        UserManager::resetShared();
        BackgroundDownloadSession::resetShared();
        platform::UserNotificationCenter::setCurrent(nullptr);
        UserServices::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        LocaleManager::resetShared(nullptr);
        settle();
        platform::AppContainer::setRoot({});
    }

    User& user() { return *m_user; }
    DownloadManager& manager() { return m_user->downloadManager(); }
    std::filesystem::path downloads() { return *m_user->downloadsFolderURL(); }
    std::shared_ptr<DownloadFolder> root() { return manager().rootFolder(); }
    void login(User& user) { user.loginExclusively("W"); }

    void setRules(platform::Array rules)
    {
        user().settings().setValue(platform::Value(std::move(rules)), "downloadsSmartFolderRules");
    }
    // A rule for every download: the label and a move into the subfolder of the root.
    void setLabelAndFolderRule(int label, const std::string& folder)
    {
        setRules({ platform::Dictionary { { "actions",
            platform::Array { platform::Dictionary { { "key", "label" }, { "color", label } },
                platform::Dictionary { { "key", "move" }, { "destination", folder } } } } } });
    }

    static void writeFile(const std::filesystem::path& path, std::string_view text = "data")
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readText(const std::filesystem::path& path)
    {
        auto data = platform::readFile(path);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    static std::string fileSHA256(const std::filesystem::path& path)
    {
        auto data = platform::readFile(path);
        if (!data)
            return {};
        std::string text;
        for (auto byte : platform::sha256(*data))
            text += fmt::format("{:02X}", byte);
        return text;
    }
    // The index of a folder as records.
    static std::vector<platform::Dictionary> indexRecords(const std::filesystem::path& folder)
    {
        std::vector<platform::Dictionary> records;
        auto index = platform::readPropertyListFile(folder / DownloadFolder::kIndexFileName);
        if (index && index->array()) {
            for (const auto& record : *index->array()) {
                if (record.dictionary())
                    records.push_back(*record.dictionary());
            }
        }
        return records;
    }
    // An integer of a record; nothing when it is missing or of another type.
    static std::optional<std::int64_t> recordInteger(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->isInteger() ? std::optional(value->integerValue()) : std::nullopt;
    }
    // Runs until the index of the folder holds the end of a transfer: a record without a
    // transfer's identifier (none, or 0 when the index was edited directly) that is finished or failed.
    static bool waitForFiledRecord(const std::filesystem::path& folder, double seconds = 60)
    {
        return runUntil(
            [&] {
                auto records = indexRecords(folder);
                return std::ranges::any_of(records, [](const auto& record) {
                    const auto* finished = platform::find(record, "finished");
                    return recordInteger(record, "identifier").value_or(0) == 0
                        && ((finished && finished->boolValue()) || platform::find(record, "error"));
                });
            },
            seconds);
    }
    static std::vector<std::string> names(const DownloadFolder& folder)
    {
        std::vector<std::string> result;
        for (const auto& entry : folder.files())
            result.push_back(entry->name());
        return result;
    }
    // Runs until the entry's transfer has ended (or the generous deadline passed).
    static bool waitUntilIdle(const Download& entry, double seconds = 60)
    {
        return runUntil([&] { return !entry.isRunning(); }, seconds);
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    platform::UserNotificationRecorder m_notifications;
    platform::LiveActivityRecorder m_activities;
    User* m_user { nullptr };
};

} // namespace vu::test
