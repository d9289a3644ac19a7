#pragma once

#include <functional>

namespace platform {

// The physical tap a device with a haptic engine gives when a choice is made. A desktop has
// none, so an impact only tells the listener, through which tests count them.
class ImpactFeedbackGenerator {
public:
    enum class Style { Light, Medium, Heavy };
    using Listener = std::function<void(Style)>;

    explicit ImpactFeedbackGenerator(Style style)
        : m_style(style)
    {
    }

    void impactOccurred() const;

    // One listener for the process; nothing removes it.
    static void setListener(Listener);

private:
    Style m_style;
};

} // namespace platform
