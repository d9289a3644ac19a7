#pragma once

namespace platform {
class URL;
}

namespace vu {

class User;

// The user's element hiding as the commands ask it: whether a page has elements hidden. The
// site rules implement it and install it at start; while none is installed no page has any.
class HiddenPageElements {
public:
    virtual ~HiddenPageElements() = default;

    virtual bool hasHiddenElementPaths(User&, const platform::URL& page) const = 0;

    // The installed answer (borrowed), or nullptr.
    static const HiddenPageElements* current();
    static void setCurrent(const HiddenPageElements*);
};

} // namespace vu
