/*
 * Percent-encodes text for one query value; the allowed character set is computed once at compile
 * time and shared by all calls.
 */
#include "foundation/url/QueryValue.h"

#include "platform/foundation/URL.h"
#include "platform/foundation/URLCharacterSet.h"

namespace vu {

std::string encodedQueryValue(std::string_view text)
{
    static constexpr auto kAllowed = platform::URLCharacterSet::urlQueryAllowed().removing("&=+");
    return platform::percentEncode(text, kAllowed);
}

} // namespace vu
