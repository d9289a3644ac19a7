#pragma once

#include "platform/foundation/Value.h"

#include <vector>

namespace vu {

// The built-in download rules: {"state": DownloadActionType raw value, "value": a MIME type
// (which may hold "*") or a file extension}.
std::vector<platform::Dictionary> defaultDownloadMimeTypeRules();
std::vector<platform::Dictionary> defaultDownloadFileExtensionRules();

} // namespace vu
