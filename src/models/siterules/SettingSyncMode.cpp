/*
 * Reads and writes a store's iCloud sync mode in the user's settings; the iCloud switch masks the
 * mode on reading only, so one set meanwhile is still stored.
 */
#include "models/siterules/SettingSyncMode.h"

#include "users/Settings.h"
#include "users/User.h"

namespace vu {

iCloudSyncModeType settingSyncMode(User* user, std::string_view settingKey)
{
    if (!user)
        return iCloudSyncModeType::off;
    auto& settings = user->settings();
    return settings.iCloudEnabled() ? settings.iCloudSyncModeForKey(settingKey) : iCloudSyncModeType::off;
}

void setSettingSyncMode(User* user, std::string_view settingKey, iCloudSyncModeType mode)
{
    if (user)
        user->settings().setValue(platform::Value(static_cast<int>(mode)), settingKey);
}

} // namespace vu
