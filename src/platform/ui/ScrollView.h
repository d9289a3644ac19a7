#pragma once

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
};

// A view whose content is larger than itself; the content offset is the bounds origin.
class ScrollView : public View {
public:
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point, bool animated = false);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size)
    {
        if (size == m_contentSize)
            return;
        m_contentSize = size;
        notifyChange(kViewChangeContentOffset);
    }
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets)
    {
        m_contentInset = insets;
        notifyChange(kViewChangeContentOffset);
    }
    // Moves the least distance that shows the rectangle (in content coordinates).
    void scrollRectToVisible(Rect, bool animated = false);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;

    ScrollViewDelegate* scrollViewDelegate() const { return m_scrollViewDelegate; }
    void setScrollViewDelegate(ScrollViewDelegate* delegate) { m_scrollViewDelegate = delegate; }

    // The user drags the content to an offset; it stays within the content.
    void userScroll(Point offset);

protected:
    virtual void didScroll() { }

private:
    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled { true };
    bool m_showsHorizontalIndicator { true };
    bool m_showsVerticalIndicator { true };
    double m_decelerationRate { kDecelerationRateNormal };
    ScrollViewDelegate* m_scrollViewDelegate { nullptr };
};

} // namespace platform
