/*
 * Gives a test its own storage, settings and keychain folders, with one user in them. SetUp
 * redirects these process-wide services before it makes the user, and TearDown destroys the user
 * before it clears the container root. A derived fixture that overrides either must call it, since
 * user() and settings() dereference a pointer that is null outside that span.
 */
#pragma once

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace vu::test {

// A data root in a temporary folder with one user, for the window's services.
class WindowServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserManager::resetShared();
        m_user = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann");
    }
    void TearDown() override
    {
        m_user.reset();
        platform::AppContainer::setRoot({});
    }

    User& user() { return *m_user; }
    Settings& settings() { return m_user->settings(); }

    TemporaryFolder m_root;
    std::unique_ptr<User> m_user;
};

} // namespace vu::test
