/*
 * Keeps a scroll handle in step with the page of the active tab, in both directions. update()
 * reads the page's offset and places the handle; a touch runs the same arithmetic backwards and
 * sets the page's offset. Both go through wakeUp(), which finds the page, makes the control opaque
 * and restarts the fade timer, and both stop there when no page is found. PageGeometry holds the
 * measures they share. The control keeps no pointer to the page, so a change of tab needs no
 * notice here.
 */
#include "screens/commands/toolbar/ScrollbarControl.h"

#include "commands/CommandTab.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "ui/controls/ViewConstraints.h"

#include <algorithm>

namespace vu {

using platform::LayoutAttribute;

namespace {

// Seconds without activity before the control fades.
constexpr double kHideDelay = 1.25;

// The page's measures: content height H (at least 100), track length T, top inset, offset y,
// and where the track starts in the control: at the top inset of the page, which may stand
// lower than the control's top (clear of the bars over the pane in fullscreen).
struct PageGeometry {
    // The constructor computes trackStart from top, and members are initialised in this order, so
    // top must stay declared before trackStart.
    double contentHeight;
    double track;
    double top;
    double offset;
    double trackStart;

    // A page 800 high with insets of 56 above and 40 below has a track of 800 - 4 - 96 = 700. The
    // floor of 100 keeps contentHeight usable as a divisor for an empty page.
    PageGeometry(const platform::ScrollView& page, const platform::View& control)
        : contentHeight(std::max(page.contentSize().height, 100.0))
        , track(page.bounds().size.height - 4 - page.contentInset().top - page.contentInset().bottom)
        , top(page.contentInset().top)
        , offset(page.contentOffset().y)
        , trackStart(top + pageTop(page, control))
    {
    }

    static double pageTop(const platform::ScrollView& page, const platform::View& control)
    {
        auto* holder = page.superview();
        return holder ? holder->convertPoint(page.frame().origin, &control).y : 0;
    }
};

} // namespace

std::shared_ptr<ScrollbarControl> ScrollbarControl::install(platform::View& container, int side)
{
    // The control must be in the container before the constraints between the two are made. It
    // spans the container's own height, but sideways it keeps to the safe area.
    auto control = std::make_shared<ScrollbarControl>();
    container.addSubview(control);
    if (auto width = constraintForAttribute(*control, LayoutAttribute::Width))
        width->setConstant(kWidth);
    else
        setWidthConstraint(*control, kWidth);
    pinVertically(*control, container, false, 0);
    auto& guide = container.safeAreaLayoutGuide();
    auto attribute = side == 2 ? LayoutAttribute::Left : LayoutAttribute::Right;
    removeConstraintsForAttribute(attribute, *control, &guide);
    platform::LayoutConstraint::make(*control, attribute, platform::LayoutRelation::Equal, &guide, attribute)->setActive(true);
    return control;
}

ScrollbarControl::ScrollbarControl()
{
    setFrame({ { 0, 0 }, { kWidth, 50 } });
    setBackgroundColor(platform::Color::secondarySystemBackground().withAlphaComponent(0.9));
    setUserInteractionEnabled(true);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    m_handleView = std::make_shared<platform::View>(platform::Rect { { 2, 2 }, { 10, 46 } });
    m_handleView->setBackgroundColor(platform::Color::systemGray2());
    m_handleView->setCornerRadius(5);
    m_handleView->setClipsToBounds(true);
    addSubview(m_handleView);
}

ScrollbarControl::~ScrollbarControl() = default;

platform::ScrollView* ScrollbarControl::scrollView() const
{
    // The pane lookup takes a non-const view, hence the cast; nothing is changed through it.
    auto* pane = browserViewController(const_cast<ScrollbarControl&>(*this));
    auto* tab = pane ? pane->activeCommandTab() : nullptr;
    return tab ? tab->scrollView() : nullptr;
}

platform::ScrollView* ScrollbarControl::wakeUp()
{
    auto* page = scrollView();
    if (!page)
        return nullptr;
    setAlpha(1);
    // The control owns the timer, so the callback holds it weakly; a strong pointer would keep
    // both alive. sharedView() requires that the control is already owned by a shared pointer.
    m_hideTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kHideDelay), [weak = std::weak_ptr(std::static_pointer_cast<ScrollbarControl>(sharedView()))] {
            auto self = weak.lock();
            if (!self)
                return;
            // Headless views do not animate; the fade lands at once.
            self->setAlpha(kFadedAlpha);
            self->m_hideTimer.reset();
        });
    return page;
}

void ScrollbarControl::update()
{
    if (auto* parent = superview())
        parent->bringSubviewToFront(*this);
    auto* page = wakeUp();
    if (!page)
        return;
    PageGeometry g(*page, *this);
    // With a track of 700 and content of 2800 the handle is 700 * 700 / 2800 = 175 long. At the
    // top the offset is minus the top inset, so the sum below is 0 and the handle starts 2 points
    // into the track. The floor of 1 avoids a division by zero when content and track are equally
    // long.
    double length = std::max(g.track * g.track / g.contentHeight, 30.0);
    double y = g.trackStart + (g.offset + g.top) * (g.track - length) / std::max(g.contentHeight - g.track, 1.0) + 2;
    m_handleView->setFrame({ { 2, y }, { 10, length } });
}

void ScrollbarControl::scrollToTouch(const std::vector<platform::Touch>& touches)
{
    if (touches.empty())
        return;
    auto* page = wakeUp();
    if (!page)
        return;
    PageGeometry g(*page, *this);
    double length = std::max(g.track * g.track / g.contentHeight, 10.0);
    // A track no longer than the handle leaves nothing to scroll.
    if (g.track - length <= 0)
        return;
    auto* window = this->window();
    double t = window ? window->convertPoint(touches.front().location, this).y : touches.front().location.y;
    double range = g.contentHeight - g.track;
    // The handle's middle goes under the finger. With track 700, content 2800 and handle 175, a
    // touch 350 into the track gives 2100 * 262.5 / 525 = 1050.
    double offset = std::min(range * (t - length / 2 - g.trackStart) / (g.track - length), range);
    // The track is 4 shorter than the visible height, so range is 4 more than the page can scroll;
    // taking 4 off makes the lowest touch land on the page's end. The lower bound holds touches
    // above the track at the top.
    offset = std::max(offset - 4, 0.0);
    page->setContentOffset({ page->contentOffset().x, offset - g.top }, false);
}

void ScrollbarControl::touchesBegan(const std::vector<platform::Touch>& touches, const platform::Event& event)
{
    View::touchesBegan(touches, event);
    scrollToTouch(touches);
}

void ScrollbarControl::touchesMoved(const std::vector<platform::Touch>& touches, const platform::Event& event)
{
    View::touchesMoved(touches, event);
    scrollToTouch(touches);
}

} // namespace vu
