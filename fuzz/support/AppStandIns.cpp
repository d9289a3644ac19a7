// What the parsers ask of the app around them, stood in for so that a target need not build the
// app: texts are their keys untranslated, and identifiers are counted, so that a finding replays
// the same.
#include "foundation/locale/LocalizedString.h"
#include "users/User.h"

#include <cstdint>
#include <fmt/format.h>

namespace vu {

std::string localizedString(std::string_view key) { return std::string(key); }

std::string User::makeIdentifier()
{
    static std::uint64_t count = 0;
    return fmt::format("00000000-0000-4000-8000-{:012X}", ++count);
}

} // namespace vu
