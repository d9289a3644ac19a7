/*
 * Answers the unlock-code flag from the user's settings through boolFromValue and leaves other
 * keys to AccountObject.
 */
#include "users/FirefoxAccount.h"

#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

bool FirefoxAccount::boolValue(std::string_view key) const
{
    if (key == "firefoxSyncNeedsUnlockCode")
        return boolFromValue(user().settings().valueForKey(key));
    return AccountObject::boolValue(key);
}

} // namespace vu
