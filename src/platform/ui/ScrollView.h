#pragma once

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // The person lets go; the delegate may change where the content comes to rest.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidZoom(ScrollView&) { }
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

    // A drag by the person's finger or the touchpad, as the presenter (or a test) reports it:
    // begin, move the content to offsets (past an edge on an axis that always bounces, up to
    // half the view's size), end with a velocity in points per second. A drag that ends away
    // from where the content rests decelerates there; the deceleration ends on a later turn of
    // the main loop, or with finishDecelerating().
    void beginDragging();
    void dragTo(Point offset);
    void endDragging(Point velocity = {});
    void finishDecelerating();
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounces) { m_alwaysBounceHorizontal = bounces; }

    // The content's magnification, kept between the limits; each change is reported to the
    // delegate.
    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double);
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale) { m_minimumZoomScale = scale; }
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale) { m_maximumZoomScale = scale; }

protected:
    virtual void didScroll() { }
    virtual void didZoom() { }
    // The offset moved within the content and its insets.
    Point clampedOffset(Point) const;

private:

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled { true };
    bool m_showsHorizontalIndicator { true };
    bool m_showsVerticalIndicator { true };
    double m_decelerationRate { kDecelerationRateNormal };
    ScrollViewDelegate* m_scrollViewDelegate { nullptr };
    bool m_dragging { false };
    bool m_decelerating { false };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    Point m_decelerationTarget;
    double m_zoomScale { 1 };
    double m_minimumZoomScale { 1 };
    double m_maximumZoomScale { 1 };
};

} // namespace platform
