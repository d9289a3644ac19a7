/*
 * Keeps the state of a busy spinner and ties its visibility to whether it runs. Starting shows it;
 * stopping hides it unless hidesWhenStopped is off. A new spinner is stopped and therefore hidden.
 */
#pragma once

#include "platform/ui/View.h"

namespace platform {

class ActivityIndicatorView : public View {
public:
    enum class Style { Medium, Large };

    explicit ActivityIndicatorView(Style style = Style::Medium)
        : m_style(style)
    {
        setHidden(m_hidesWhenStopped);
    }

    Style style() const { return m_style; }
    bool isAnimating() const { return m_animating; }
    void startAnimating()
    {
        m_animating = true;
        setHidden(false);
        notifyChange(kViewChangeValue);
    }
    void stopAnimating()
    {
        m_animating = false;
        notifyChange(kViewChangeValue);
        if (m_hidesWhenStopped)
            setHidden(true);
    }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    // While the spinner runs, the new setting waits for the next stop. While it is stopped it
    // applies at once, so passing false brings a hidden spinner back.
    void setHidesWhenStopped(bool hides)
    {
        m_hidesWhenStopped = hides;
        if (!m_animating)
            setHidden(hides);
    }

    Size intrinsicContentSize() const override { return m_style == Style::Large ? Size { 37, 37 } : Size { 20, 20 }; }

private:
    Style m_style;
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
};

} // namespace platform
