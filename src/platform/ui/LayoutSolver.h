#pragma once

namespace platform {

class View;

// Places the direct subviews of a view from the active constraints that tie them. It covers
// what screens build: edges pinned to the superview, its guides or siblings, fixed and
// proportional sizes, centring, inequalities and priorities, with intrinsic sizes filling in
// an axis that the constraints leave open. It is no general linear solver: an axis takes
// its values from the highest-priority constraints first and ignores the rest. Two siblings
// side by side whose sizes are in proportion share the room between their outer edges.
class LayoutSolver {
public:
    static void layoutSubviews(View& container);
};

} // namespace platform
