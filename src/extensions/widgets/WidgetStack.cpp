/*
 * Divides a length among views in two steps: fixed views are paid first, then the views still open
 * split the remainder evenly, with limits honoured. add() only records a view and asks for layout;
 * the frames are computed in layoutSubviews() from the current bounds and padding. Views are
 * placed in the order they were added.
 */
#include "extensions/widgets/WidgetStack.h"

#include <algorithm>

namespace vu::widgets {

WidgetStack::WidgetStack(platform::LayoutAxis axis, double spacing)
    : m_axis(axis)
    , m_spacing(spacing)
{
}

void WidgetStack::add(std::shared_ptr<platform::View> view, Length length, double points)
{
    addSubview(view);
    m_arranged.push_back({ std::move(view), length, points });
    setNeedsLayout();
}

void WidgetStack::setPadding(platform::EdgeInsets padding)
{
    m_padding = padding;
    setNeedsLayout();
}

void WidgetStack::layoutSubviews()
{
    // Without views the gap count below, an unsigned size minus one, would wrap round to a huge
    // number.
    if (m_arranged.empty())
        return;
    bool isRow = m_axis == platform::LayoutAxis::Horizontal;
    auto area = bounds().inset(m_padding);
    double total = isRow ? area.width() : area.height();
    double free = total - m_spacing * static_cast<double>(m_arranged.size() - 1);
    // Fixed views first; then limits below the even share, which give their rest to the others.
    std::vector<double> lengths(m_arranged.size(), -1);
    std::size_t open = 0;
    for (std::size_t index = 0; index < m_arranged.size(); ++index) {
        if (m_arranged[index].length == Length::Fixed) {
            lengths[index] = m_arranged[index].points;
            free -= lengths[index];
        } else
            ++open;
    }
    // Each settled limit raises the share of the rest, so passes repeat until none settles. With
    // 300 free for limits 50 and 120 and one flexible view, the share is 100 and 50 settles; then
    // it is 125 and 120 settles; the flexible view gets 130.
    for (bool settled = false; !settled && open;) {
        settled = true;
        double share = std::max(0.0, free) / static_cast<double>(open);
        for (std::size_t index = 0; index < m_arranged.size(); ++index) {
            auto& item = m_arranged[index];
            if (lengths[index] >= 0 || item.length != Length::AtMost || item.points >= share)
                continue;
            lengths[index] = item.points;
            free -= item.points;
            --open;
            settled = false;
        }
    }
    double share = open ? std::max(0.0, free) / static_cast<double>(open) : 0;
    double position = isRow ? area.minX() : area.minY();
    for (std::size_t index = 0; index < m_arranged.size(); ++index) {
        double length = lengths[index] >= 0 ? lengths[index] : share;
        auto frame = isRow ? platform::Rect { { position, area.minY() }, { length, area.height() } }
                           : platform::Rect { { area.minX(), position }, { area.width(), length } };
        m_arranged[index].view->setFrame(frame);
        position += length + m_spacing;
    }
}

} // namespace vu::widgets
