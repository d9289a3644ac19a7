#pragma once

namespace platform {

// How to look for text in a page.
struct FindConfiguration {
    bool backwards { false };
    bool caseSensitive { false };
    bool wraps { true };
};

struct FindResult {
    bool matchFound { false };
};

} // namespace platform
