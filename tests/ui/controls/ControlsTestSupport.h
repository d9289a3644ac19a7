#pragma once

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// Keeps what the app would hand to the desktop's notification list.
using RecordingNotificationCenter = platform::UserNotificationRecorder;

// A data root with its keychain, a manual clock, the recording notification list and the alerts' key commands,
// as the app installs them at start.
class ControlsTest : public ::testing::Test {
protected:
    ControlsTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        AlertController::installKeyCommands();
    }
    ~ControlsTest() override
    {
        platform::UserNotificationCenter::setCurrent(nullptr);
        platform::AppContainer::setRoot({});
    }

    // A custom user with settings in the data root.
    std::unique_ptr<User> makeUser(std::string name = "Ann")
    {
        return std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, std::move(name));
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    RecordingNotificationCenter m_notifications;
};

} // namespace vu::test
