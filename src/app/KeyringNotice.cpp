/*
 * Shows an alert when the keychain posts that the keyring is unavailable. The observer's token
 * lives in a function-local static, which install fills and uninstall empties to end the
 * observation.
 */
#include "app/KeyringNotice.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Keychain.h"
#include "ui/controls/AlertController.h"

#include <memory>
#include <string>

namespace vu {

namespace {

std::unique_ptr<platform::ObserverToken>& keyringNoticeObserver()
{
    static std::unique_ptr<platform::ObserverToken> observer;
    return observer;
}

} // namespace

void KeyringNotice::install()
{
    // Assigning releases the token of an earlier install, so repeated calls leave one observer.
    keyringNoticeObserver() = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::Keychain::kKeyringUnavailableNotification), [](const platform::Notification&) {
            AlertController::notify(localizedString("Keyring"), {}, localizedString("KeyringUnavailable"), {});
        });
}

void KeyringNotice::uninstall() { keyringNoticeObserver().reset(); }

} // namespace vu
