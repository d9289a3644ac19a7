/*
 * Keeps a tree of views in which a parent owns its subviews through shared pointers and a subview
 * points back with a plain pointer. Additions and removals pass through attach and detach, which
 * keep the layout lists, the count of constraint-holding subviews, the first responder and the
 * window notices in step. A layout request marks the path up to the root, and a later pass walks
 * back down the marked branches. Changes are reported to the observer of the window at the root,
 * if there is one. Coordinates, hits and fitting sizes are worked out from the tree on demand.
 */
#include "platform/ui/View.h"

#include "platform/ui/DragInteraction.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutSolver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace platform {

View::View() = default;

// The bounds start with their origin at zero and take only their size from the frame.
View::View(Rect frame)
    : m_frame(frame)
    , m_bounds({ {}, frame.size })
{
}

// Constraints, subviews and drag interactions are shared and may outlive the view, so their back
// pointers are cleared. The listed flag is reset because the list dies with this view; left set,
// it would keep a later parent from listing the subview.
View::~View()
{
    for (auto& constraint : m_constraints)
        constraint->m_holder = nullptr;
    for (auto& subview : m_subviews) {
        subview->m_superview = nullptr;
        subview->m_isListedForLayout = false;
    }
    for (auto& interaction : m_dragInteractions)
        interaction->m_view = nullptr;
}

void View::addSubview(std::shared_ptr<View> view)
{
    attach(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    attach(std::move(view), index);
}

// Subviews are stored back to front, and an index past the end appends. A new subview leaves its
// old parent first, then is inserted and counted, and only then do the "did" hooks, the notices
// and the layout request follow, so they see the finished tree.
void View::attach(std::shared_ptr<View> view, std::size_t index)
{
    assert(view && view.get() != this && "a view cannot be its own subview");
    if (view->m_superview == this) {
        // Re-adding moves the view to the new position, as a reorder.
        auto found = std::ranges::find(m_subviews, view);
        // The index counts positions with the view already taken out: in [A, B, C], moving A to 2
        // leaves [B, C] and gives [B, C, A]. The parent stays the same, so no move hooks run.
        m_subviews.erase(found);
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_subviews.size())), view);
        notifyChange(kViewChangeSubviews);
        return;
    }
    // Read before the detach cuts the way up to the old root; the comparison further down needs it
    // to tell whether the window changed.
    auto* oldWindow = view->window();
    // A view that moves within its window keeps first-responder status.
    if (view->m_superview)
        view->detach(oldWindow && oldWindow == window());
    view->willMoveToSuperview(this);
    // Clamped only now, because the hooks above may have changed the list of subviews.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    // The counter holds how many direct subviews have at least one constraint, so a view that
    // arrives with several still counts once.
    if (!view->m_constraints.empty())
        ++m_subviewsHoldingConstraints;
    // A view marked before it had this parent is not in the parent's list yet. The request at the
    // end marks only this view and its ancestors, so without this entry the pass could miss the
    // newcomer.
    if (view->m_needsLayout)
        listForLayout(*view);
    view->didMoveToSuperview();
    didAddSubview(*view);
    notifyChange(kViewChangeSubviews);
    if (view->window() != oldWindow) {
        view->notifyMovedToWindow();
        view->notifyChange(kViewChangeWindow);
    }
    setNeedsLayout();
}

void View::removeFromSuperview()
{
    detach(false);
}

// A move within one window passes true: the first responder then stays, and the window notices are
// left out because the window does not change.
void View::detach(bool keepFirstResponder)
{
    auto* superview = m_superview;
    if (!superview)
        return;
    // The parent may hold the last other reference; without this one the erase below could destroy
    // the view while its own method still runs.
    auto keepAlive = sharedView();
    if (auto* window = this->window(); window && !keepFirstResponder) {
        auto* firstResponder = window->firstResponder();
        auto* firstResponderView = dynamic_cast<View*>(firstResponder);
        // The first responder may be a controller, which is not part of the view tree, so its
        // loaded view stands in for it in the descendant test.
        auto* firstResponderController = dynamic_cast<ViewController*>(firstResponder);
        if (firstResponderController && firstResponderController->isViewLoaded())
            firstResponderView = &firstResponderController->view();
        if (firstResponderView && firstResponderView->isDescendant(*this)) {
            // As on the system, a responder that leaves the window resigns: a field or text view
            // being edited ends its editing, so its delegate keeps what was typed (Back in an
            // editor); one that refuses is let go all the same.
            if (!firstResponder->resignFirstResponder() || window->firstResponder() == firstResponder)
                window->setFirstResponder(nullptr);
            // What ended the editing may have moved this view itself.
            if (m_superview != superview)
                return;
        }
    }
    superview->willRemoveSubview(*this);
    willMoveToSuperview(nullptr);
    auto found = std::ranges::find(superview->m_subviews, keepAlive);
    superview->m_subviews.erase(found);
    // The layout list holds plain pointers, so a departing view has to leave it or the next pass
    // would read a stale one.
    superview->unlistForLayout(*this);
    if (!m_constraints.empty())
        --superview->m_subviewsHoldingConstraints;
    m_superview = nullptr;
    // Sent from the old parent, because this view has just lost its way up to the window's
    // observer.
    superview->notifyChange(kViewChangeSubviews);
    didMoveToSuperview();
    if (!keepFirstResponder)
        notifyMovedToWindow();
    superview->setNeedsLayout();
}

// Goes from the top down: the view's own hook, then its controller, then the subviews with their
// subtrees.
void View::notifyMovedToWindow()
{
    didMoveToWindow();
    if (m_viewController)
        m_viewController->viewMovedToWindow();
    // A copy, because a hook may add or remove subviews while the loop runs.
    auto subviews = m_subviews;
    for (auto& subview : subviews)
        subview->notifyMovedToWindow();
}

// The last subview is the front one, which hitTest tries first. A view that is not a direct
// subview is ignored.
void View::bringSubviewToFront(View& view)
{
    auto found = std::ranges::find_if(m_subviews, [&](auto& subview) { return subview.get() == &view; });
    if (found == m_subviews.end())
        return;
    auto keep = *found;
    m_subviews.erase(found);
    m_subviews.push_back(std::move(keep));
    notifyChange(kViewChangeSubviews);
}

void View::sendSubviewToBack(View& view)
{
    auto found = std::ranges::find_if(m_subviews, [&](auto& subview) { return subview.get() == &view; });
    if (found == m_subviews.end())
        return;
    // Holds the view across the erase, which may drop the only other reference.
    auto keep = *found;
    m_subviews.erase(found);
    m_subviews.insert(m_subviews.begin(), std::move(keep));
    notifyChange(kViewChangeSubviews);
}

// A view counts as its own descendant; detach and endEditing rely on this when the view itself is
// the first responder.
bool View::isDescendant(const View& ofView) const
{
    for (auto* view = this; view; view = view->m_superview) {
        if (view == &ofView)
            return true;
    }
    return false;
}

// Searches depth first, this view before its subviews. With one tag on several views, a deep match
// in an earlier branch wins over a shallow one in a later branch.
View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (auto& subview : m_subviews) {
        if (auto* found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// The window is looked up by climbing to the root on each call, so there is no cached pointer to
// update when a subtree moves.
Window* View::window() const
{
    auto* root = this;
    while (root->m_superview)
        root = root->m_superview;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

// Only a new size reaches the bounds and asks for layout. A plain move does neither, and the
// origin of the bounds is kept in both cases.
void View::setFrame(Rect frame)
{
    if (frame == m_frame)
        return;
    bool sizeChanged = frame.size != m_frame.size;
    m_frame = frame;
    notifyChange(kViewChangeFrame);
    if (sizeChanged) {
        m_bounds.size = frame.size;
        setNeedsLayout();
    }
}

void View::setBounds(Rect bounds)
{
    if (bounds == m_bounds)
        return;
    bool sizeChanged = bounds.size != m_bounds.size;
    if (bounds.origin != m_bounds.origin)
        notifyChange(kViewChangeContentOffset);
    m_bounds = bounds;
    if (sizeChanged) {
        // Resizing through the bounds keeps the centre of the frame in place: a frame at (10, 10)
        // of 100 by 50 that gets bounds of 80 by 30 moves to (20, 20).
        m_frame.origin.x += (m_frame.size.width - bounds.size.width) / 2;
        m_frame.origin.y += (m_frame.size.height - bounds.size.height) / 2;
        m_frame.size = bounds.size;
        notifyChange(kViewChangeFrame);
        setNeedsLayout();
    }
}

namespace {

// The point's position in the root view of the tree.
Point toRoot(Point point, const View* view)
{
    // Each step turns a view's coordinates into its parent's: (5, 5) in a view at (10, 20) whose
    // bounds start at zero becomes (15, 25). The root has no parent, so only its bounds origin is
    // taken off, and the result is measured from the root's top-left corner.
    for (; view && view->superview(); view = view->superview()) {
        point.x += view->frame().origin.x - view->bounds().origin.x;
        point.y += view->frame().origin.y - view->bounds().origin.y;
    }
    if (view) {
        point.x -= view->bounds().origin.x;
        point.y -= view->bounds().origin.y;
    }
    return point;
}

// The conversion is a pure shift, so subtracting where the view's zero point lies in the root
// undoes it.
Point fromRoot(Point point, const View* view)
{
    auto origin = toRoot({}, view);
    return { point.x - origin.x, point.y - origin.y };
}

} // namespace

// Without a target the result is the position in the root. With one, both views must share a root
// for the result to mean anything.
Point View::convertPoint(Point point, const View* toView) const
{
    auto inRoot = toRoot(point, this);
    return toView ? fromRoot(inRoot, toView) : inRoot;
}

Rect View::convertRect(Rect rect, const View* toView) const
{
    return { convertPoint(rect.origin, toView), rect.size };
}

void View::setLayoutMargins(EdgeInsets margins)
{
    m_layoutMargins = margins;
    setNeedsLayout();
}

// The insets are the part of the window's own insets that reaches into this view. With a top inset
// of 47, a view that starts at y 20 in the window gets 27, and one that starts at 60 gets 0. They
// are zero for a view outside a window and, here, for the window itself.
EdgeInsets View::safeAreaInsets() const
{
    auto* window = this->window();
    if (!window || window == this)
        return {};
    auto windowInsets = window->safeAreaInsets();
    auto inWindow = convertRect(m_bounds, window);
    auto windowBounds = window->bounds();
    return { std::max(0.0, windowInsets.top - inWindow.minY()), std::max(0.0, windowInsets.left - inWindow.minX()),
        std::max(0.0, inWindow.maxY() - (windowBounds.maxY() - windowInsets.bottom)),
        std::max(0.0, inWindow.maxX() - (windowBounds.maxX() - windowInsets.right)) };
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    notifyChange(kViewChangeHidden);
}

void View::setAlpha(double alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    notifyChange(kViewChangeAlpha);
}

// Colours are not compared first, as alpha and hidden are, so setting the same one again still
// reaches the observer.
void View::setBackgroundColor(std::optional<Color> color)
{
    m_backgroundColor = std::move(color);
    notifyChange(kViewChangeColors);
}

void View::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    notifyChange(kViewChangeColors);
}

void View::setUserInteractionEnabled(bool enabled)
{
    m_userInteractionEnabled = enabled;
    notifyChange(kViewChangeEnabled);
}

// Clipping is reported under the frame flag, so an observer has to look at it there.
void View::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    notifyChange(kViewChangeFrame);
}

// The radius is reported under the colours flag, so an observer has to read it along with the
// colours.
void View::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    notifyChange(kViewChangeColors);
}

// The nearest colour up the tree wins. A new tint on one view therefore also changes the result
// for descendants without their own, though the notice names only the view that was set.
Color View::tintColor() const
{
    for (auto* view = this; view; view = view->m_superview) {
        if (view->m_tintColor)
            return *view->m_tintColor;
    }
    return Color::systemBlue();
}

// One hidden or nearly transparent ancestor is enough to make the view invisible. The alphas are
// tested one by one, not multiplied: two nested views at 0.05 still count as visible. Position and
// clipping play no part.
bool View::isVisibleInWindow() const
{
    if (!window())
        return false;
    for (auto* view = this; view; view = view->m_superview) {
        if (view->m_hidden || view->m_alpha <= 0.01)
            return false;
    }
    return true;
}

// The climb stops at an ancestor that is already marked, since its own path up was recorded when
// it was marked. Listing comes before that test, because a marked parent may not have this child
// in its list yet.
void View::setNeedsLayout()
{
    m_needsLayout = true;
    // Ancestors must visit this subtree on their next pass: each lists the child on the way.
    for (auto* view = this; view->m_superview; view = view->m_superview) {
        auto* superview = view->m_superview;
        superview->listForLayout(*view);
        if (superview->m_needsLayout)
            break;
        superview->m_needsLayout = true;
    }
}

// The flag keeps the list free of duplicates without searching it.
void View::listForLayout(View& subview)
{
    if (subview.m_isListedForLayout)
        return;
    subview.m_isListedForLayout = true;
    m_subviewsNeedingLayout.push_back(&subview);
}

void View::unlistForLayout(View& subview)
{
    if (!subview.m_isListedForLayout)
        return;
    subview.m_isListedForLayout = false;
    std::erase(m_subviewsNeedingLayout, &subview);
}

// Starts at this view; marked ancestors stay marked until a pass that starts higher up.
void View::layoutIfNeeded()
{
    if (m_needsLayout)
        layoutSubtree();
}

void View::layoutSubtree()
{
    // Cleared before the callbacks, so that a request raised while they run is kept for a later
    // pass.
    m_needsLayout = false;
    // A callback may drop the last reference to this view. The lock gives null, and does not
    // throw, for a view that no shared pointer owns.
    auto keepAlive = weak_from_this().lock();
    if (m_viewController)
        m_viewController->viewWillLayoutSubviews();
    layoutSubviews();
    if (m_viewController)
        m_viewController->viewDidLayoutSubviews();
    // Only the subviews that asked are visited again, in the order of the subviews, each kept
    // alive (laying one out may remove another). One that asked alone is found at once;
    // several are put in order by a walk over the subviews.
    auto listed = std::exchange(m_subviewsNeedingLayout, {});
    // The flags go down together with the emptied list, so a subview can be listed afresh while
    // the pass goes on.
    for (auto* subview : listed)
        subview->m_isListedForLayout = false;
    std::vector<std::shared_ptr<View>> pending;
    if (listed.size() == 1 && listed.front()->m_needsLayout)
        pending.push_back(listed.front()->sharedView());
    else if (listed.size() > 1) {
        for (auto& subview : m_subviews) {
            if (subview->m_needsLayout)
                pending.push_back(subview);
        }
    }
    for (auto& subview : pending) {
        // Tested again, because laying out an earlier sibling may have moved this subview to
        // another parent or laid it out already.
        if (subview->m_superview == this && subview->m_needsLayout)
            subview->layoutSubtree();
    }
}

void View::layoutSubviews()
{
    LayoutSolver::layoutSubviews(*this);
}

// A negative intrinsic length means the view has none on that axis and takes the offered one: 120
// wide with no height, offered 300 by 44, gives 120 by 44.
Size View::sizeThatFits(Size size) const
{
    auto intrinsic = intrinsicContentSize();
    return { intrinsic.width >= 0 ? intrinsic.width : size.width,
        intrinsic.height >= 0 ? intrinsic.height : size.height };
}

namespace {

// Leading is taken as left, and trailing as right in the function below; the row measurements rest
// on that.
bool isStartEdge(LayoutAttribute attribute, LayoutAxis axis)
{
    if (axis == LayoutAxis::Horizontal)
        return attribute == LayoutAttribute::Left || attribute == LayoutAttribute::Leading;
    return attribute == LayoutAttribute::Top;
}

bool isEndEdge(LayoutAttribute attribute, LayoutAxis axis)
{
    if (axis == LayoutAxis::Horizontal)
        return attribute == LayoutAttribute::Right || attribute == LayoutAttribute::Trailing;
    return attribute == LayoutAttribute::Bottom;
}

// Declared early because it and the row measurement below call each other, going down the tree.
double fittedExtent(const View&, LayoutAxis);

// A fixed length that the view holds for itself on the axis ("width = 80"); the most urgent one
// where it holds several.
std::optional<double> ownFixedExtent(const View& view, LayoutAxis axis)
{
    auto length = axis == LayoutAxis::Horizontal ? LayoutAttribute::Width : LayoutAttribute::Height;
    const LayoutConstraint* chosen = nullptr;
    for (auto& constraint : view.constraints()) {
        if (constraint->firstItem() != &view || constraint->secondItem() || constraint->firstAttribute() != length
            || constraint->relation() != LayoutRelation::Equal)
            continue;
        // Strictly greater, so the first of several with equal priority stays chosen: widths of 80
        // at 750, then 60 and 70 at 1000, give 60.
        if (!chosen || constraint->priority() > chosen->priority())
            chosen = constraint.get();
    }
    return chosen ? std::optional(chosen->constant()) : std::nullopt;
}

// One edge of the view or of one of its subviews on an axis.
struct Edge {
    const View* view;
    bool isEnd;
    bool operator==(const Edge&) const = default;
};

// Two edges an equal constraint of multiplier 1 keeps a fixed distance apart: `to` lies
// `distance` after `from`. Each constraint gives the tie both ways round, so a walk reads it
// whichever way it was written.
struct EdgeTie {
    Edge from;
    Edge to;
    double distance;
};

// Where an item's edge named by the attribute lies, as an edge of the view or of one of its
// subviews and a distance after it: the view's margins guide is the view's own edge moved in by
// its margins (content pinned to the margins of a cell). Nothing for any other item or attribute.
std::optional<std::pair<Edge, double>> ownEdge(const View& view, LayoutItem* item, LayoutAttribute attribute, LayoutAxis axis)
{
    if (!item || !(isStartEdge(attribute, axis) || isEndEdge(attribute, axis)))
        return std::nullopt;
    bool isEnd = isEndEdge(attribute, axis);
    if (auto* itemView = item->asView()) {
        if (itemView != &view && itemView->superview() != &view)
            return std::nullopt;
        return std::pair { Edge { itemView, isEnd }, 0.0 };
    }
    auto* guide = dynamic_cast<LayoutGuide*>(item);
    if (!guide || guide->owningView() != &view || guide->kind() != LayoutGuide::Kind::Margins)
        return std::nullopt;
    auto margins = view.layoutMargins();
    bool horizontal = axis == LayoutAxis::Horizontal;
    // Insets are offsets along the axis, so the end side is negative: with margins of 16, the
    // guide starts 16 after the view's start and ends at -16 from the view's end.
    double inset = isEnd ? -(horizontal ? margins.right : margins.bottom) : (horizontal ? margins.left : margins.top);
    return std::pair { Edge { &view, isEnd }, inset };
}

std::vector<EdgeTie> edgeTies(const View& view, LayoutAxis axis)
{
    std::vector<EdgeTie> ties;
    for (auto& constraint : view.constraints()) {
        if (constraint->relation() != LayoutRelation::Equal || constraint->multiplier() != 1)
            continue;
        auto first = ownEdge(view, constraint->firstItem(), constraint->firstAttribute(), axis);
        auto second = ownEdge(view, constraint->secondItem(), constraint->secondAttribute(), axis);
        // A constraint without a second item, such as a fixed width, drops out here, as does one
        // that names an edge on the other axis.
        if (!first || !second)
            continue;
        // first + its inset = second + its inset + constant, between the edges themselves.
        double distance = constraint->constant() + second->second - first->second;
        // A title whose start equals an icon's end plus 8 gives 8 from icon end to title start,
        // and -8 the other way. A title whose end equals the margins guide's end, with a margin of
        // 16, gives 16 from the title's end to the view's end.
        ties.push_back({ second->first, first->first, distance });
        ties.push_back({ first->first, second->first, -distance });
    }
    return ties;
}

// A view without a size of its own is as large as a row of its content asks when that row runs
// edge to edge from its start to its end: the first subview's start tied to the view's start,
// each subview's end to the next one's start, the last one's end to the view's end (a cell's
// icon and title). Its extent is the subviews' own lengths plus the distances between the
// edges; the largest of such rows wins. None when no row of subviews with a size spans the view.
double chainedContentExtent(const View& view, LayoutAxis axis)
{
    auto ties = edgeTies(view, axis);
    // Takes the first matching tie in the order of the constraints, so a row that forks is
    // followed along one branch.
    auto tieFrom = [&](Edge from, auto&& accepts) -> const EdgeTie* {
        auto found = std::ranges::find_if(ties, [&](auto& tie) { return tie.from == from && accepts(tie.to); });
        return found == ties.end() ? nullptr : &*found;
    };
    auto isViewEnd = [&](Edge edge) { return edge == Edge { &view, true }; };
    auto isSubviewStart = [&](Edge edge) { return edge.view != &view && !edge.isEnd; };

    double extent = kNoIntrinsicMetric;
    for (auto& first : ties) {
        if (first.from != Edge { &view, false } || !isSubviewStart(first.to))
            continue;
        // An icon 24 wide that lies 16 from the start, then a title 100 wide that lies 8 after it
        // and 16 before the end, add up to 16 + 24 + 8 + 100 + 16 = 164.
        double position = first.distance;
        auto* link = first.to.view;
        // A row never has more links than the view has subviews; that bound also ends a loop.
        for (std::size_t step = 0; step < view.subviews().size(); ++step) {
            // A subview without a length on this axis breaks the row, which then adds nothing to
            // the result.
            auto length = fittedExtent(*link, axis);
            if (length < 0)
                break;
            position += length;
            // The view's end is looked for before a next subview, so a subview tied to both closes
            // the row here.
            if (auto* last = tieFrom({ link, true }, isViewEnd)) {
                extent = std::max(extent, position + last->distance);
                break;
            }
            auto* next = tieFrom({ link, true }, isSubviewStart);
            if (!next)
                break;
            position += next->distance;
            link = next->to.view;
        }
    }
    return extent;
}

// What the view's constraints and content ask for on the axis: its own fixed length, else its
// intrinsic size, else that of the subview that holds its content, else its rows of content.
double fittedExtent(const View& view, LayoutAxis axis)
{
    if (auto fixed = ownFixedExtent(view, axis))
        return *fixed;
    auto intrinsic = view.intrinsicContentSize();
    double extent = axis == LayoutAxis::Horizontal ? intrinsic.width : intrinsic.height;
    if (extent >= 0)
        return extent;
    // A filling content view decides alone: when it has no extent, the rows of this view are not
    // tried.
    if (auto* content = view.fillingContentView())
        return fittedExtent(*content, axis);
    return chainedContentExtent(view, axis);
}

} // namespace

// The axes are fitted apart. A required priority keeps the target; a lower one takes the fitted
// extent, or the target when there is none. With a required width of 320 and content 60 high at a
// lower vertical priority, the result is 320 by 60; that height is not worked out from the 320.
Size View::systemLayoutSizeFitting(Size target, LayoutPriority horizontalPriority, LayoutPriority verticalPriority) const
{
    auto fit = [&](double targetValue, LayoutPriority priority, LayoutAxis axis) {
        if (priority >= kLayoutPriorityRequired)
            return targetValue;
        auto extent = fittedExtent(*this, axis);
        return extent < 0 ? targetValue : extent;
    };
    return { fit(target.width, horizontalPriority, LayoutAxis::Horizontal), fit(target.height, verticalPriority, LayoutAxis::Vertical) };
}

// The axis's numeric value is the index, so the enum's values and the array have to stay matched.
LayoutPriority View::contentCompressionResistancePriority(LayoutAxis axis) const
{
    return m_compressionResistance[static_cast<int>(axis)];
}

void View::setContentCompressionResistancePriority(LayoutPriority priority, LayoutAxis axis)
{
    m_compressionResistance[static_cast<int>(axis)] = priority;
}

LayoutPriority View::contentHuggingPriority(LayoutAxis axis) const
{
    return m_hugging[static_cast<int>(axis)];
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutAxis axis)
{
    m_hugging[static_cast<int>(axis)] = priority;
}

// A constraint has one holder at a time: adding it again to the same view does nothing, and
// another holder gives it up first. The parameter's own reference keeps it alive through that
// move.
void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint)
{
    if (constraint->m_holder == this)
        return;
    if (constraint->m_holder)
        constraint->m_holder->removeConstraint(*constraint);
    constraint->m_holder = this;
    // Tested before the push, because only the step from no constraints to the first one changes
    // the parent's count; removeConstraint undoes it at the step back to none.
    if (m_constraints.empty() && m_superview)
        ++m_superview->m_subviewsHoldingConstraints;
    m_constraints.push_back(std::move(constraint));
    setNeedsLayout();
}

// A constraint held elsewhere is ignored. The erase may free the object behind the reference,
// which is why the holder is cleared first and the reference is not used afterwards.
void View::removeConstraint(const LayoutConstraint& constraint)
{
    auto found = std::ranges::find_if(m_constraints, [&](auto& held) { return held.get() == &constraint; });
    if (found == m_constraints.end())
        return;
    (*found)->m_holder = nullptr;
    m_constraints.erase(found);
    if (m_constraints.empty() && m_superview)
        --m_superview->m_subviewsHoldingConstraints;
    setNeedsLayout();
}

// Made on first use and then kept, so that constraints naming the guide refer to the same object.
LayoutGuide& View::safeAreaLayoutGuide()
{
    if (!m_safeAreaGuide)
        m_safeAreaGuide = std::make_shared<LayoutGuide>(*this, LayoutGuide::Kind::SafeArea);
    return *m_safeAreaGuide;
}

LayoutGuide& View::layoutMarginsGuide()
{
    if (!m_marginsGuide)
        m_marginsGuide = std::make_shared<LayoutGuide>(*this, LayoutGuide::Kind::Margins);
    return *m_marginsGuide;
}

// The frame is in the owning view's bounds coordinates and is worked out on each call, so it
// follows later changes of margins or safe area.
Rect LayoutGuide::layoutFrame() const
{
    auto bounds = m_owningView->bounds();
    switch (m_kind) {
    case Kind::SafeArea:
        return bounds.inset(m_owningView->safeAreaInsets());
    case Kind::Margins:
        return bounds.inset(m_owningView->layoutMargins());
    }
    return bounds;
}

// Subviews are tried from the front, and the deepest hit wins. A point outside this view ends the
// search before the subviews are asked, so the part of a subview that sticks out of its parent
// gets no hits, even without clipping.
View* View::hitTest(Point point)
{
    if (m_hidden || !m_userInteractionEnabled || m_alpha <= 0.01 || !pointInside(point))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto& subview = *it;
        // From this view's coordinates to the subview's: (30, 40), for a subview at (10, 20) whose
        // bounds start at (0, 100), becomes (20, 120).
        Point inSubview { point.x - subview->m_frame.origin.x + subview->m_bounds.origin.x,
            point.y - subview->m_frame.origin.y + subview->m_bounds.origin.y };
        if (auto* hit = subview->hitTest(inSubview))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point) const
{
    return m_bounds.contains(point);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    recognizer->m_view = this;
    m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::addDragInteraction(std::shared_ptr<DragInteraction> interaction)
{
    interaction->m_view = this;
    m_dragInteractions.push_back(std::move(interaction));
    notifyChange(kViewChangeInteractions);
}

// The view does not keep the delegate alive; once it is gone, userDrop refuses drops.
void View::setDropInteractionDelegate(std::weak_ptr<DropInteractionDelegate> delegate)
{
    m_dropInteractionDelegate = std::move(delegate);
    notifyChange(kViewChangeInteractions);
}

// Takes the delegate through a whole drop in one call: whether it accepts the session, what it
// proposes, then the drop itself. A proposal other than copy or move returns false before anything
// is performed.
bool View::userDrop(const DropSession& session)
{
    auto delegate = dropInteractionDelegate();
    if (!delegate || !delegate->canHandleDrop(session))
        return false;
    auto operation = delegate->dropSessionDidUpdate(session).operation;
    if (operation != DropOperation::Copy && operation != DropOperation::Move)
        return false;
    delegate->performDrop(session);
    return true;
}

// The back pointer is cleared while the list still holds the interaction, since the erase may free
// it.
void View::removeDragInteraction(const DragInteraction& interaction)
{
    auto found = std::ranges::find_if(m_dragInteractions, [&](auto& held) { return held.get() == &interaction; });
    if (found == m_dragInteractions.end())
        return;
    (*found)->m_view = nullptr;
    m_dragInteractions.erase(found);
    notifyChange(kViewChangeInteractions);
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer)
{
    auto found = std::ranges::find_if(m_gestureRecognizers, [&](auto& held) { return held.get() == &recognizer; });
    if (found == m_gestureRecognizers.end())
        return;
    (*found)->m_view = nullptr;
    m_gestureRecognizers.erase(found);
}

// Asks the first responder to resign only when it is a view at or below this one, and returns that
// responder's own answer. Without a window, or with the editing elsewhere, the result is false.
bool View::endEditing(bool)
{
    auto* window = this->window();
    if (!window)
        return false;
    auto* firstResponder = dynamic_cast<View*>(window->firstResponder());
    if (!firstResponder || !firstResponder->isDescendant(*this))
        return false;
    return firstResponder->resignFirstResponder();
}

// Changes made outside a window reach no observer, so an observer has to read the state of a
// subtree afresh when it enters the window.
void View::notifyChange(ViewChanges changes) const
{
    auto* root = this;
    while (root->m_superview)
        root = root->m_superview;
    auto* window = dynamic_cast<const Window*>(root);
    if (auto* observer = window ? window->changeObserver() : nullptr)
        observer->viewDidChange(const_cast<View&>(*this), changes);
}

// The result points at the LayoutItem part but shares ownership of the whole view, so whoever
// holds it keeps the view alive. It cannot be called from a constructor, where no shared pointer
// owns the view yet.
std::shared_ptr<LayoutItem> View::layoutItemReference()
{
    auto self = weak_from_this().lock();
    assert(self && "views are made with std::make_shared");
    return std::shared_ptr<LayoutItem>(self, static_cast<LayoutItem*>(this));
}

// A view with a controller passes on to it, and otherwise to its parent; a root without a
// controller ends the chain with null.
Responder* View::nextResponder() const
{
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

} // namespace platform
