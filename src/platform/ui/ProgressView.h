/*
 * A view that holds a progress fraction and an optional tint and reports each set through
 * notifyChange, even when the value is the same.
 */
#pragma once

#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

class ProgressView : public View {
public:
    // From 0 to 1; values outside are pinned.
    float progress() const { return m_progress; }
    // The value jumps at once, as animated has no effect. Pinning turns 1.4 into 1 and -0.2 into
    // 0.
    void setProgress(float progress, bool animated = false)
    {
        (void)animated;
        m_progress = std::clamp(progress, 0.0f, 1.0f);
        notifyChange(kViewChangeValue);
    }
    const std::optional<Color>& progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(std::optional<Color> color)
    {
        m_progressTintColor = std::move(color);
        notifyChange(kViewChangeColors);
    }

    Size intrinsicContentSize() const override { return { kNoIntrinsicMetric, 4 }; }

private:
    float m_progress { 0 };
    std::optional<Color> m_progressTintColor;
};

} // namespace platform
