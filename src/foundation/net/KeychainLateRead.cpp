/*
 * Waits for the keyring to open and then yields the user's dictionary a single time: the observer
 * calls back, the owner asks take(), and a take() that succeeds ends the observation.
 */
#include "foundation/net/KeychainLateRead.h"

#include "foundation/net/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Keychain.h"

namespace vu {

KeychainLateRead::KeychainLateRead(std::string userID, std::function<void()> opened)
    : m_userID(std::move(userID))
    , m_observer(platform::NotificationCenter::defaultCenter().addObserver(
          std::string(platform::Keychain::kKeyringReadableNotification),
          [opened = std::move(opened)](const platform::Notification&) { opened(); }))
{
}

KeychainLateRead::~KeychainLateRead() = default;

bool KeychainLateRead::isUnread(std::string_view userID) { return Keychain::shared().isUserDataUnreadable(userID); }

std::optional<platform::Dictionary> KeychainLateRead::take()
{
    // An early call changes nothing, so the owner can ask again later.
    if (m_isTaken || isUnread(m_userID))
        return std::nullopt;
    m_isTaken = true;
    m_observer.reset();
    return Keychain::shared().userData(m_userID).value_or(platform::Dictionary {});
}

} // namespace vu
