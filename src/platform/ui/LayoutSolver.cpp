/*
 * Places the direct subviews of one container by the constraints that touch them. Constraints are
 * gathered from the container, its ancestors and, when needed, its subviews; rectangles are then
 * worked out in repeated passes over a map of trial frames, and the real frames are written at the
 * end. In a pass a usable constraint becomes a value for one slot of one axis of one subview, and
 * two such values fix an axis. Each pass reads the rectangles of the pass before, so positions
 * travel from sibling to sibling one pass at a time.
 */
#include "platform/ui/LayoutSolver.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace platform {

namespace {

// The values double as indexes into AxisState::values, so a new slot needs a larger array there.
enum class Slot { Min, Max, Size, Center };

// Which number of a rectangle an attribute stands for: Right is the Max slot of the horizontal
// axis, BottomMargin the Max slot of the vertical one with margins applied.
struct AttributeInfo {
    LayoutAxis axis;
    Slot slot;
    bool isMargin;
};

// Leading counts as left and trailing as right whatever the writing direction, and the baselines
// are taken as the top and bottom edges.
std::optional<AttributeInfo> attributeInfo(LayoutAttribute attribute)
{
    using A = LayoutAttribute;
    switch (attribute) {
    case A::Left:
    case A::Leading:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Min, false };
    case A::LeftMargin:
    case A::LeadingMargin:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Min, true };
    case A::Right:
    case A::Trailing:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Max, false };
    case A::RightMargin:
    case A::TrailingMargin:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Max, true };
    case A::Top:
    case A::FirstBaseline:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Min, false };
    case A::TopMargin:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Min, true };
    case A::Bottom:
    case A::LastBaseline:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Max, false };
    case A::BottomMargin:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Max, true };
    case A::Width:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Size, false };
    case A::Height:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Size, false };
    case A::CenterX:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Center, false };
    case A::CenterXWithinMargins:
        return AttributeInfo { LayoutAxis::Horizontal, Slot::Center, true };
    case A::CenterY:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Center, false };
    case A::CenterYWithinMargins:
        return AttributeInfo { LayoutAxis::Vertical, Slot::Center, true };
    case A::NotAnAttribute:
        return std::nullopt;
    }
    return std::nullopt;
}

// The rectangle an attribute reads, with margins applied for the margin attributes.
Rect attributeRect(Rect rect, const AttributeInfo& info, const View* view)
{
    // A guide comes without a view, so its rectangle is read as it is.
    if (!info.isMargin || !view)
        return rect;
    return rect.inset(view->layoutMargins());
}

double readSlot(Rect rect, LayoutAxis axis, Slot slot)
{
    bool horizontal = axis == LayoutAxis::Horizontal;
    switch (slot) {
    case Slot::Min:
        return horizontal ? rect.minX() : rect.minY();
    case Slot::Max:
        return horizontal ? rect.maxX() : rect.maxY();
    case Slot::Size:
        return horizontal ? rect.width() : rect.height();
    case Slot::Center:
        return horizontal ? rect.midX() : rect.midY();
    }
    return 0;
}

// One axis of one view during one pass. determined counts the filled slots, and any two of them
// are enough to give origin and length.
struct AxisState {
    std::optional<double> values[4];
    int determined { 0 };

    bool has(Slot slot) const { return values[static_cast<int>(slot)].has_value(); }
    // An axis has two degrees of freedom; the first two values set win.
    bool set(Slot slot, double value)
    {
        // A filled slot refuses a second value, so with constraints fed in by falling priority the
        // stronger one stays.
        if (has(slot) || determined >= 2)
            return false;
        values[static_cast<int>(slot)] = value;
        ++determined;
        return true;
    }
    std::optional<double> get(Slot slot) const { return values[static_cast<int>(slot)]; }
    // Only the given edge and the size, whatever was set before.
    void settle(Slot edge, double value, double size)
    {
        *this = {};
        set(edge, value);
        set(Slot::Size, size);
    }

    // Origin and length from whatever two values are known; the current ones fill the rest.
    std::pair<double, double> resolve(double origin, double length) const
    {
        // A known size wins; otherwise the length follows from both edges, or from twice the
        // distance between an edge and the centre. With max 100 and centre 70 the length is 60 and
        // the origin 100 - 60 = 40.
        auto min = get(Slot::Min), max = get(Slot::Max), size = get(Slot::Size), center = get(Slot::Center);
        if (size)
            length = std::max(0.0, *size);
        else if (min && max)
            length = std::max(0.0, *max - *min);
        else if (min && center)
            length = std::max(0.0, 2 * (*center - *min));
        else if (max && center)
            length = std::max(0.0, 2 * (*max - *center));
        // The length has to be final by now, since an origin taken from max or centre is measured
        // back from it. With max 100 alone and a current length of 30, the origin is 70.
        if (min)
            origin = *min;
        else if (max)
            origin = *max - length;
        else if (center)
            origin = *center - length / 2;
        return { origin, length };
    }
};

struct Solution {
    // Indexed by LayoutAxis, but also by a plain 0 for horizontal and 1 for vertical further down,
    // so that numbering has to hold.
    AxisState axes[2];
    bool constrained { false };
};

// Subviews being placed are read from the trial map, not from their frames, which stay old until
// the end. The container is its own bounds, the space its subviews live in, and other items are
// converted from their layout space.
Rect rectInContainer(LayoutItem& item, View& container, const std::map<View*, Rect>& working)
{
    if (auto* view = item.asView()) {
        if (view == &container)
            return container.bounds();
        if (auto found = working.find(view); found != working.end())
            return found->second;
    }
    auto* space = item.layoutSpace();
    auto rect = item.layoutFrame();
    if (!space)
        return rect;
    return space->convertRect(rect, &container);
}

// The set keeps a constraint from entering the list twice, while the list keeps the order of
// discovery. The plain pointers hold only as long as the views keep their constraints.
void collectConstraints(View& view, std::vector<LayoutConstraint*>& list, std::set<LayoutConstraint*>& seen)
{
    for (auto& constraint : view.constraints()) {
        if (seen.insert(constraint.get()).second)
            list.push_back(constraint.get());
    }
}

// Two siblings side by side whose sizes are in proportion, as a row's title and detail that
// share its width: the leading one ends where the trailing one begins, less a gap, and one's
// size is a multiple of the other's. Passes that each read the other's last place swing between
// the two instead of settling, so the room between their outer edges is shared out at once.
struct SharedRoom {
    View* leading;
    View* trailing;
    LayoutAxis axis;
    double gap;
    // leading size = multiplier × trailing size + constant; else the other way round.
    bool leadingIsMultiple;
    double multiplier;
    double constant;
};

// The proportion has to be an equality between the sizes of two different subviews on one axis,
// and another equality has to tie the facing edges of the same two. The first tie that fits is
// taken, which is the one of highest priority as the list comes in sorted.
std::optional<SharedRoom> sharedRoom(const LayoutConstraint& proportion, const std::vector<LayoutConstraint*>& constraints,
    const std::map<View*, Rect>& working)
{
    auto* first = proportion.firstItem() ? proportion.firstItem()->asView() : nullptr;
    auto* second = proportion.secondItem() ? proportion.secondItem()->asView() : nullptr;
    auto firstInfo = attributeInfo(proportion.firstAttribute());
    auto secondInfo = attributeInfo(proportion.secondAttribute());
    // A multiplier above 0 also keeps the divisor 1 + multiplier in shareRoom away from zero.
    if (proportion.relation() != LayoutRelation::Equal || !first || !second || first == second || !working.contains(first)
        || !working.contains(second) || !firstInfo || !secondInfo || firstInfo->slot != Slot::Size
        || secondInfo->slot != Slot::Size || firstInfo->axis != secondInfo->axis || proportion.multiplier() <= 0)
        return std::nullopt;
    auto axis = firstInfo->axis;
    for (auto* tie : constraints) {
        auto* tieFirst = tie->firstItem() ? tie->firstItem()->asView() : nullptr;
        auto* tieSecond = tie->secondItem() ? tie->secondItem()->asView() : nullptr;
        auto tieFirstInfo = attributeInfo(tie->firstAttribute());
        auto tieSecondInfo = attributeInfo(tie->secondAttribute());
        // Only a plain edge tie gives a fixed gap; a margin or a multiplier would make the
        // distance depend on more than the constant.
        if (tie->relation() != LayoutRelation::Equal || tie->multiplier() != 1 || !tieFirstInfo || !tieSecondInfo
            || tieFirstInfo->axis != axis || tieSecondInfo->axis != axis || tieFirstInfo->isMargin || tieSecondInfo->isMargin)
            continue;
        bool samePair = (tieFirst == first && tieSecond == second) || (tieFirst == second && tieSecond == first);
        if (!samePair)
            continue;
        // "trailing.min = leading.max + gap", or "leading.max = trailing.min - gap".
        if (tieFirstInfo->slot == Slot::Min && tieSecondInfo->slot == Slot::Max)
            return SharedRoom { tieSecond, tieFirst, axis, tie->constant(), tieSecond == first, proportion.multiplier(), proportion.constant() };
        // The gap is the constant with its sign turned: leading.max = trailing.min - 8 has the
        // constant -8 and a gap of 8.
        if (tieFirstInfo->slot == Slot::Max && tieSecondInfo->slot == Slot::Min)
            return SharedRoom { tieFirst, tieSecond, axis, -tie->constant(), tieFirst == first, proportion.multiplier(), proportion.constant() };
    }
    return std::nullopt;
}

// Once the outer edges are known: the sizes that fill the room between them, less the gap, in
// the proportion asked for.
void shareRoom(const SharedRoom& pair, AxisState& leading, AxisState& trailing)
{
    auto start = leading.get(Slot::Min);
    auto end = trailing.get(Slot::Max);
    // Without both outer edges, or with a centre already set, the pair is left to the ordinary
    // rules.
    if (!start || !end || leading.has(Slot::Center) || trailing.has(Slot::Center))
        return;
    // Solves other + (multiplier × other + constant) = room. From 16 to 326 with a gap of 10 the
    // room is 300, and multiplier 2 with constant 0 gives 100 and 200. If the leading view is the
    // multiple, it spans 16 to 216 and the trailing one 226 to 326.
    double room = std::max(0.0, *end - *start - pair.gap);
    double other = std::max(0.0, (room - pair.constant) / (1 + pair.multiplier));
    double multiple = std::max(0.0, room - other);
    // settle clears the axis first; otherwise an inner edge or size set by an equality would hold
    // the second degree and the new size would be refused.
    leading.settle(Slot::Min, *start, pair.leadingIsMultiple ? multiple : other);
    trailing.settle(Slot::Max, *end, pair.leadingIsMultiple ? other : multiple);
}

} // namespace

void LayoutSolver::layoutSubviews(View& container)
{
    std::vector<LayoutConstraint*> constraints;
    std::set<LayoutConstraint*> seen;
    // Ancestors count too, because a constraint between a subview here and a view in another
    // branch is held further up.
    for (View* view = &container; view; view = view->superview())
        collectConstraints(*view, constraints, seen);
    // Most containers of many views hold them by frames: their subviews are asked only when
    // one of them holds constraints.
    if (container.hasSubviewsHoldingConstraints()) {
        for (auto& subview : container.subviews())
            collectConstraints(*subview, constraints, seen);
    }
    if (constraints.empty())
        return;
    // Strongest first, as AxisState keeps the first values it gets. The stable sort leaves equal
    // priorities in the order they were collected, the container's own before its ancestors'.
    std::ranges::stable_sort(constraints, [](auto* a, auto* b) { return a->priority() > b->priority(); });

    // Being a key of this map is also the test for whether a view may be moved here.
    std::map<View*, Rect> working;
    for (auto& subview : container.subviews())
        working[subview.get()] = subview->frame();
    std::vector<SharedRoom> sharedRooms;
    // Looked up once, before the passes, since the pairs depend on the constraints and not on
    // trial rectangles.
    for (auto* constraint : constraints) {
        if (auto pair = sharedRoom(*constraint, constraints, working))
            sharedRooms.push_back(*pair);
    }

    // Siblings tied to each other settle after a few passes: a chain of them (the elements of
    // a toolbar, each after the one before) takes one pass per link.
    auto passes = std::max<std::size_t>(4, container.subviews().size() + 1);
    // Six subviews allow up to 7 passes, two allow 4. Constraints that keep swinging end with
    // whatever the last pass gave.
    for (std::size_t pass = 0; pass < passes; ++pass) {
        // Fresh for each pass, so no slot value outlives the rectangles it was read from. A view
        // without an entry keeps its rectangle.
        std::map<View*, Solution> solutions;
        auto apply = [&](bool inequalities) {
            for (auto* constraint : constraints) {
                bool isInequality = constraint->relation() != LayoutRelation::Equal;
                if (isInequality != inequalities)
                    continue;
                auto* first = constraint->firstItem();
                auto* second = constraint->secondItem();
                if (!first)
                    continue;
                auto firstInfo = attributeInfo(constraint->firstAttribute());
                if (!firstInfo)
                    continue;
                auto* firstView = first->asView();
                auto* secondView = second ? second->asView() : nullptr;
                // One side is moved and the other is only read. The first item is preferred when
                // both are subviews; the second is solved for when the first is something else, as
                // in container.trailing = label.trailing + 16.
                bool firstIsTarget = firstView && working.contains(firstView);
                bool secondIsTarget = !firstIsTarget && secondView && working.contains(secondView);
                if (!firstIsTarget && !secondIsTarget)
                    continue;
                // A view inside the target tied to the target's edge is the target's own
                // interior, whichever side of the equation names it: its superview places the
                // target, never its content.
                if (secondIsTarget && firstView && firstView->isDescendant(*secondView))
                    continue;
                // The same rule with the sides swapped. A view tied to itself, such as its height
                // to its width, gets through.
                if (firstIsTarget && secondView && secondView != firstView && secondView->isDescendant(*firstView))
                    continue;

                LayoutItem& target = firstIsTarget ? *first : *second;
                auto targetInfo = firstIsTarget ? *firstInfo : attributeInfo(constraint->secondAttribute()).value_or(*firstInfo);
                double value;
                auto relation = constraint->relation();
                if (firstIsTarget) {
                    if (second) {
                        auto secondInfo = attributeInfo(constraint->secondAttribute());
                        if (!secondInfo)
                            continue;
                        auto rect = attributeRect(rectInContainer(*second, container, working), *secondInfo, second->asView() == &container ? &container : secondView);
                        value = readSlot(rect, secondInfo->axis, secondInfo->slot) * constraint->multiplier() + constraint->constant();
                    } else
                        value = constraint->constant();
                } else {
                    // Solves first = second × multiplier + constant for second: a container edge
                    // at 320 and a constant of 16 put the label's edge at 304. A multiplier of 0
                    // says nothing about second and would divide by zero.
                    if (constraint->multiplier() == 0)
                        continue;
                    auto rect = attributeRect(rectInContainer(*first, container, working), *firstInfo, firstView);
                    value = (readSlot(rect, firstInfo->axis, firstInfo->slot) - constraint->constant()) / constraint->multiplier();
                    // Solving for second turns the comparison round: first ≥ second + 16 becomes
                    // second ≤ first - 16. Dividing by a negative multiplier would turn it round
                    // once more, so there the relation stays.
                    if (constraint->multiplier() > 0 && relation != LayoutRelation::Equal)
                        relation = relation == LayoutRelation::LessThanOrEqual ? LayoutRelation::GreaterThanOrEqual : LayoutRelation::LessThanOrEqual;
                }

                auto* targetView = target.asView();
                // A margin attribute of the target names its edge moved inwards by its margins.
                if (targetInfo.isMargin) {
                    // With a left margin of 8, a left margin edge wanted at 20 puts the frame's
                    // left edge at 12.
                    auto margins = targetView->layoutMargins();
                    bool horizontal = targetInfo.axis == LayoutAxis::Horizontal;
                    if (targetInfo.slot == Slot::Min)
                        value -= horizontal ? margins.left : margins.top;
                    else if (targetInfo.slot == Slot::Max)
                        value += horizontal ? margins.right : margins.bottom;
                }

                // The entry made on first touch is also what gets the view its intrinsic size
                // below, on both axes.
                auto& solution = solutions[targetView];
                solution.constrained = true;
                auto& axis = solution.axes[static_cast<int>(targetInfo.axis)];
                if (relation == LayoutRelation::Equal) {
                    // A refused value is dropped without notice: the equalities before it were at
                    // least as strong.
                    axis.set(targetInfo.slot, value);
                    continue;
                }
                // An inequality only acts when the values settled so far break it.
                auto rect = working[targetView];
                bool horizontal = targetInfo.axis == LayoutAxis::Horizontal;
                // The place the view would get so far, its last trial rectangle filling what is
                // still open. Only this axis is filled in, as readSlot looks at no other.
                auto [origin, length] = axis.resolve(horizontal ? rect.minX() : rect.minY(), horizontal ? rect.width() : rect.height());
                Rect resolved = horizontal ? Rect { { origin, 0 }, { length, 0 } } : Rect { { 0, origin }, { 0, length } };
                double current = readSlot(resolved, targetInfo.axis, targetInfo.slot);
                bool broken = relation == LayoutRelation::GreaterThanOrEqual ? current < value : current > value;
                if (!broken)
                    continue;
                // A broken inequality overwrites its own slot if that is set, else takes a free
                // degree, else shifts the view.
                auto& slotValue = axis.values[static_cast<int>(targetInfo.slot)];
                if (slotValue)
                    slotValue = value;
                else if (axis.determined < 2)
                    axis.set(targetInfo.slot, value);
                else if (targetInfo.slot != Slot::Size) {
                    // Both degrees are taken: the inequality moves the view.
                    if (auto& min = axis.values[static_cast<int>(Slot::Min)])
                        *min += value - current;
                    // Positions that are set move by the same amount, so the length stays. With
                    // min 10 and size 50 the right edge is at 60; a limit of 40 shifts min to -10.
                    if (auto& max = axis.values[static_cast<int>(Slot::Max)])
                        *max += value - current;
                    if (auto& center = axis.values[static_cast<int>(Slot::Center)])
                        *center += value - current;
                }
            }
        };
        // Equalities run first to have the first claim on both degrees, and because shareRoom
        // needs the outer edges they set.
        apply(false);
        for (auto& pair : sharedRooms) {
            auto axis = static_cast<int>(pair.axis);
            shareRoom(pair, solutions[pair.leading].axes[axis], solutions[pair.trailing].axes[axis]);
        }
        // Intrinsic sizes fill an axis the constraints leave open.
        for (auto& [view, solution] : solutions) {
            // A negative dimension is taken as having no intrinsic size. An axis with two slots
            // filled refuses the value, so a view pinned at both edges is stretched instead.
            auto intrinsic = view->intrinsicContentSize();
            if (intrinsic.width >= 0)
                solution.axes[0].set(Slot::Size, intrinsic.width);
            if (intrinsic.height >= 0)
                solution.axes[1].set(Slot::Size, intrinsic.height);
        }
        // Inequalities run last because they are checked against the sizes settled above: an
        // intrinsic width of 240 under a maximum of 200 is replaced by 200.
        apply(true);

        bool changed = false;
        // The trial map changes only here, after all constraints were read, so no view sees a
        // sibling's half-finished pass.
        for (auto& [view, solution] : solutions) {
            auto rect = working[view];
            auto [x, width] = solution.axes[0].resolve(rect.minX(), rect.width());
            auto [y, height] = solution.axes[1].resolve(rect.minY(), rect.height());
            Rect next { { x, y }, { width, height } };
            // The comparison is exact: even a tiny change asks for another pass.
            if (next != rect) {
                working[view] = next;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // Frames are written once and only where they differ, so views never receive the rectangles of
    // passes in between.
    for (auto& subview : container.subviews()) {
        auto rect = working[subview.get()];
        if (rect != subview->frame())
            subview->setFrame(rect);
    }
}

} // namespace platform
