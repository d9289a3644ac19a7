#pragma once

#include "foundation/text/LocalizedTextLookup.h"

#include <string>
#include <string_view>

namespace vu {

// The interface texts of the users' titles, names and prompts. The app installs its
// localizedString at start-up; until then a key reads as itself.
std::string userText(std::string_view key);
void setUserTextLookup(LocalizedTextLookup);

} // namespace vu
