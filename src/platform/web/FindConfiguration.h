#pragma once

#include <cstddef>
#include <optional>

namespace platform {

// How to look for text in a page.
struct FindConfiguration {
    bool backwards { false };
    bool caseSensitive { false };
    bool wraps { true };
};

struct FindResult {
    bool matchFound { false };
    // How many matches the page holds, as far as the engine counts (nothing when it does not);
    // `hasMoreMatches` when there are more than that.
    std::optional<std::size_t> matchCount;
    bool hasMoreMatches { false };
    // Where the match the page shows stands among its matches, 0 for the first; nothing when the
    // page cannot tell.
    std::optional<std::size_t> matchIndex;
};

} // namespace platform
