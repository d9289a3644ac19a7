#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>

namespace vu {

// Whether a download the window starts asks first: a name prompt, an OK/Cancel question, or no
// question. An unset `confirm` follows the setting "downloadConfirmation", which asks only at 1.
enum class DownloadPrompt { askForName, confirm, none };
DownloadPrompt downloadPrompt(std::optional<bool> confirm, bool askForName, int downloadConfirmationSetting);

// The name the question shows: the given file name, else the address's last path component.
std::string downloadShownName(const std::optional<std::string>& fileName, const platform::URL&);

} // namespace vu
