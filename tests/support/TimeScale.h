#pragma once

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vu::test {

// How many times longer than usual the tests' own waits may last: the sanitized run sets
// VU_TEST_TIME_SCALE (as it stretches CTest's limit by as much), where the engine takes several
// times as long. Read once; anything missing, unreadable or below 1 counts as 1.
inline double timeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("VU_TEST_TIME_SCALE");
        double value = 1;
        if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc {} || !(value >= 1))
            return 1.0;
        return value;
    }();
    return scale;
}

} // namespace vu::test
