#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform {

// The blur styles by the raw values the system gives them.
enum class BlurEffectStyle : int {
    systemUltraThinMaterial = 6,
};

// A view that blurs what lies behind it. A backend that draws blurs (the GTK presenter) shows what
// lies behind it blurred under the material's tint; for one that draws none, the view's own colour
// is a frosted cover of the material's colour, nearly opaque, so what it covers stays unreadable as
// under a blur.
class VisualEffectView : public View {
public:
    explicit VisualEffectView(BlurEffectStyle style)
        : m_style(style)
    {
        setBackgroundColor(Color(0.96, 0.96, 0.97, 0.97));
    }

    BlurEffectStyle style() const { return m_style; }
    // The material's colour over the blur.
    Color tint() const { return Color(0.96, 0.96, 0.97, 0.5); }

private:
    BlurEffectStyle m_style;
};

} // namespace platform
