#pragma once

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace vu::test {

// A data root with the users folder, the keychain and the standard defaults in a temporary
// folder, a manual clock and one custom user with its folder.
class LoadingTest : public ::testing::Test {
protected:
    LoadingTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserManager::resetShared();
        m_user = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann");
    }
    ~LoadingTest() override
    {
        m_user.reset();
        UserManager::resetShared();
        platform::AppContainer::setRoot({});
    }

    User& user() { return *m_user; }
    std::filesystem::path userFolder() const { return *m_user->folder(); }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::unique_ptr<User> m_user;
};

} // namespace vu::test
