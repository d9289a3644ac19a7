/*
 * Arranges its visible views along one axis, using the sizes they ask for. The arranged list is
 * kept apart from the subviews: inserting adds to both, while removal from the arrangement leaves
 * the subview in place. Setters only mark the layout as stale; layoutSubviews then measures the
 * lengths, spreads the free room by the distribution and places each view by the alignment. A
 * negative intrinsic length means the view has no size of its own.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace platform {

StackView::StackView(std::vector<std::shared_ptr<View>> arrangedSubviews)
{
    for (auto& view : arrangedSubviews)
        addArrangedSubview(std::move(view));
}

void StackView::addArrangedSubview(std::shared_ptr<View> view)
{
    insertArrangedSubview(std::move(view), m_arranged.size());
}

void StackView::insertArrangedSubview(std::shared_ptr<View> view, std::size_t index)
{
    // Erasing first makes a second insertion a move instead of a duplicate. The index then counts
    // in the shortened list and is clamped to it: A inserted at 2 into A, B, C gives B, C, A.
    std::erase(m_arranged, view);
    m_arranged.insert(m_arranged.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_arranged.size())), view);
    if (view->superview() != this)
        addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(View& view)
{
    std::erase_if(m_arranged, [&](auto& arranged) { return arranged.get() == &view; });
    setNeedsLayout();
}

// A view that stops being a subview must leave the arrangement too, or layout would go on
// reserving room for it.
void StackView::willRemoveSubview(View& view)
{
    removeArrangedSubview(view);
}

void StackView::setAxis(LayoutAxis axis)
{
    m_axis = axis;
    setNeedsLayout();
}

void StackView::setSpacing(double spacing)
{
    m_spacing = spacing;
    setNeedsLayout();
}

void StackView::setDistribution(Distribution distribution)
{
    m_distribution = distribution;
    setNeedsLayout();
}

void StackView::setAlignment(Alignment alignment)
{
    m_alignment = alignment;
    setNeedsLayout();
}

// The pointers are borrowed from m_arranged, so they are good only while the arrangement keeps
// those views.
std::vector<View*> StackView::visibleArranged() const
{
    std::vector<View*> views;
    for (auto& view : m_arranged) {
        if (!view->isHidden())
            views.push_back(view.get());
    }
    return views;
}

void StackView::layoutSubviews()
{
    auto views = visibleArranged();
    // Besides saving work, this keeps size() - 1 below from wrapping around at zero.
    if (views.empty())
        return;
    bool horizontal = m_axis == LayoutAxis::Horizontal;
    double available = horizontal ? bounds().width() : bounds().height();
    double cross = horizontal ? bounds().height() : bounds().width();
    double totalSpacing = m_spacing * static_cast<double>(views.size() - 1);

    std::vector<double> lengths;
    double used = 0;
    int flexible = 0;
    for (auto* view : views) {
        auto intrinsic = view->intrinsicContentSize();
        double length = horizontal ? intrinsic.width : intrinsic.height;
        if (length < 0) {
            ++flexible;
            length = 0;
        }
        lengths.push_back(length);
        used += length;
    }
    double spacing = m_spacing;
    // Negative when the views ask for more than there is.
    double free = available - totalSpacing - used;
    switch (m_distribution) {
    case Distribution::FillEqually:
        std::ranges::fill(lengths, std::max(0.0, (available - totalSpacing) / static_cast<double>(views.size())));
        break;
    case Distribution::EqualSpacing:
        // Three views of 50 in 300 with spacing 10 leave 130 free, so each gap grows by 65 to 75.
        // A single view has no gap to divide by, and without free room the set spacing stays.
        if (views.size() > 1 && free > 0)
            spacing += free / static_cast<double>(views.size() - 1);
        break;
    case Distribution::Fill:
        // Free room goes to the views without a size of their own, else to the last view.
        if (flexible > 0) {
            // With 300 available, spacing 10 and lengths of 50, none and none, 300 - 20 - 50 = 230
            // is free and the two flexible views get 115 each.
            for (std::size_t i = 0; i < views.size(); ++i) {
                auto intrinsic = views[i]->intrinsicContentSize();
                if ((horizontal ? intrinsic.width : intrinsic.height) < 0)
                    lengths[i] = std::max(0.0, free / flexible);
            }
        } else
            lengths.back() = std::max(0.0, lengths.back() + free);
        break;
    }

    double position = 0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        auto* view = views[i];
        auto intrinsic = view->intrinsicContentSize();
        double crossLength = horizontal ? intrinsic.height : intrinsic.width;
        // A view without a cross size is stretched under the other alignments as well, which makes
        // its offset below 0.
        if (m_alignment == Alignment::Fill || crossLength < 0)
            crossLength = cross;
        double crossOrigin = 0;
        if (m_alignment == Alignment::Center)
            crossOrigin = (cross - crossLength) / 2;
        else if (m_alignment == Alignment::Trailing)
            crossOrigin = cross - crossLength;
        view->setFrame(horizontal ? Rect { { position, crossOrigin }, { lengths[i], crossLength } }
                                  : Rect { { crossOrigin, position }, { crossLength, lengths[i] } });
        position += lengths[i] + spacing;
    }
}

Size StackView::intrinsicContentSize() const
{
    auto views = visibleArranged();
    if (views.empty())
        return { 0, 0 };
    bool horizontal = m_axis == LayoutAxis::Horizontal;
    double along = m_spacing * static_cast<double>(views.size() - 1);
    double across = 0;
    for (auto* view : views) {
        auto size = view->intrinsicContentSize();
        // A view without a size adds nothing here, yet its gap counts: 50 and a flexible view with
        // spacing 10 make 60.
        along += std::max(0.0, horizontal ? size.width : size.height);
        across = std::max(across, horizontal ? size.height : size.width);
    }
    return horizontal ? Size { along, across } : Size { across, along };
}

} // namespace platform
