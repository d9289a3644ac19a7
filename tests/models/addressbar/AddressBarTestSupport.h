#pragma once

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace vu::test {

// A data root with documents and caches folders, a manual clock, a URL session and one custom
// user "u1" with its folder; the collections under test are made for that user.
class AddressBarTest : public ::testing::Test {
protected:
    AddressBarTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents",
            .caches = m_root / "Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = m_root / "Group" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserManager::resetShared();
        m_user = std::make_unique<User>("u1", true, UserType::custom, "Ann");
    }
    ~AddressBarTest() override
    {
        m_user.reset();
        UserManager::resetShared();
        platform::AppContainer::setRoot({});
    }

    std::filesystem::path userFolder() const { return m_root / "Documents" / ".Users" / "u1"; }
    // Writes a list of records where a collection of the user reads it.
    void writeRecords(std::string_view fileName, const platform::Array& records)
    {
        std::filesystem::create_directories(userFolder());
        auto data = platform::serializePropertyList(platform::Value(records), platform::PropertyListFormat::Binary);
        ASSERT_TRUE(data);
        ASSERT_TRUE(writeFile(
            userFolder() / fileName, std::string_view(reinterpret_cast<const char*>(data->data()), data->size())));
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::unique_ptr<User> m_user;
    // Loads the collections start (favicons) go through a session of the test, which ends
    // them with the test instead of leaving them to the process's shared session.
    std::shared_ptr<platform::URLSession> m_session { platform::URLSession::create(
        platform::URLSessionConfiguration::ephemeral()) };
};

} // namespace vu::test
