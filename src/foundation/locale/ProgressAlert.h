#pragma once

#include <string>

namespace vu {

// A shown progress alert whose message its owner updates and which it dismisses at the end.
class ProgressAlert {
public:
    virtual ~ProgressAlert() = default;
    virtual void setMessage(std::string) = 0;
    virtual void dismiss(bool animated) = 0;
};

} // namespace vu
