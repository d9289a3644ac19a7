#pragma once

#include "models/filters/CookieRuleSource.h"
#include "models/filters/FilterManager.h"
#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/NetworkThread.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/RunUntil.h"
#include "support/Settle.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vu::test {

// A fixture file's text.
inline std::string readFixture(const std::string& name) { return readFile(fixturesDirectory() / name); }

// A data root with one custom user "u1" with its folder, and the app's resources replaced by a
// folder of the test's own (empty unless the test adds files): the engine installs what the test
// puts there. Time is a manual clock unless the real engine runs, which needs the real one.
class FilterDataRoot {
public:
    explicit FilterDataRoot(bool manualClock = true)
        : m_bundle(m_root / "resources")
    {
        if (manualClock)
            m_clock.emplace();
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        std::filesystem::create_directories(m_root / "resources");
        PropertyList::setResourceBundle(&m_bundle);
        UserManager::resetShared();
        m_user = std::make_unique<User>("u1", true, UserType::custom, "Ann");
    }
    ~FilterDataRoot()
    {
        m_user.reset();
        settle();
        // The manual clock goes after this: a list's download that the user's engine started may
        // still receive on the network thread, which reads the clock as its bytes come.
        if (m_clock)
            EXPECT_TRUE(runUntil([] { return platform::NetworkThread::shared().activeTransferCount() == 0; }));
        CookieRuleSource::setProvider(nullptr);
        UserManager::resetShared();
        PropertyList::setResourceBundle(nullptr);
        platform::AppContainer::setRoot({});
    }
    FilterDataRoot(const FilterDataRoot&) = delete;
    FilterDataRoot& operator=(const FilterDataRoot&) = delete;

    FilterManager& filters() { return m_user->filters(); }
    Settings& settings() { return m_user->settings(); }
    std::filesystem::path userFolder() const { return m_root / "Documents" / ".Users" / "u1"; }

    void addResource(const std::string& name, std::string_view contents)
    {
        ASSERT_TRUE(writeFile(m_root / "resources" / name, contents));
    }
    void writePropertyList(const std::string& name, const platform::Value& value)
    {
        std::filesystem::create_directories(userFolder());
        ASSERT_TRUE(platform::writePropertyListFile(userFolder() / name, value));
    }
    std::optional<platform::Value> readPropertyList(const std::string& name) const
    {
        return PropertyList::read(userFolder() / name);
    }
    bool hasFile(const std::string& name) const { return std::filesystem::exists(userFolder() / name); }
    void advance(double seconds)
    {
        m_clock->advance(platform::RunLoop::Duration(seconds));
        settle();
    }

    TemporaryFolder m_root;
    std::optional<platform::ManualClock> m_clock;
    platform::Bundle m_bundle;
    std::unique_ptr<User> m_user;
};

class FilterManagerTest : public ::testing::Test, public FilterDataRoot { };

// The user's iCloud folder as the files written to it, each done at once, a second after the
// time it was given, or refused.
class RecordingICloudWriter final : public iCloudFileWriter {
public:
    std::string userFilePrefix() const override { return "_$_u1_"; }
    void writeFile(std::string_view name, const platform::Data& data, double time, WriteCompletion completion) override
    {
        writes.emplace_back(name, data);
        completion(refuses ? std::nullopt : std::optional(time + 1));
    }
    void deleteFile(std::string_view, std::function<void()>) override { }
    std::vector<std::pair<std::string, platform::Data>> writes;
    bool refuses { false };
};

} // namespace vu::test
