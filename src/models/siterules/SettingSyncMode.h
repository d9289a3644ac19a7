#pragma once

#include "foundation/collections/iCloudSyncProtocol.h"

#include <string_view>

namespace vu {

class User;

// The iCloud sync mode of a store kept in one of the user's settings: the setting's mode while
// the user may use iCloud, else off; a change is stored as the mode's number.
iCloudSyncModeType settingSyncMode(User*, std::string_view settingKey);
void setSettingSyncMode(User*, std::string_view settingKey, iCloudSyncModeType);

} // namespace vu
