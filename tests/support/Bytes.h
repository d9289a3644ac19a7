#pragma once

#include "platform/foundation/Value.h"

#include <string_view>

namespace vu::test {

// A text's bytes as the platform's data: the bodies, files and secrets that tests write and read back.
inline platform::Data bytes(std::string_view text) { return platform::Data(text.begin(), text.end()); }

} // namespace vu::test
