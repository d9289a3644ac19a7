/*
 * Keeps a row of segments and the index of the selected one in step: insertions and removals shift
 * the index so that it stays with its segment or falls back to kNoSegment. Getters answer an
 * out-of-range index with an empty value, while insertions clamp it. Code selects through
 * setSelectedSegmentIndex, which notifies of the change; a tap comes in through userSelectSegment,
 * which does the same and then sends control actions.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Label.h"

#include <algorithm>

namespace platform {

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles)
{
    for (auto& title : titles)
        m_segments.push_back({ title, nullptr, true });
}

void SegmentedControl::insertSegment(std::string title, int index, bool)
{
    // An index past either end is clamped, so 9 in a row of three appends at 3.
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment { std::move(title), nullptr, true });
    // A selection at or after the insertion point moves up by one to stay on its segment.
    // kNoSegment is -1 and the clamped index is at least 0, so an empty selection stays empty.
    if (m_selectedIndex >= index)
        ++m_selectedIndex;
    notifyChange(kViewChangeValue);
}

void SegmentedControl::insertSegment(std::shared_ptr<Image> image, int index, bool)
{
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, Segment { {}, std::move(image), true });
    if (m_selectedIndex >= index)
        ++m_selectedIndex;
    notifyChange(kViewChangeValue);
}

void SegmentedControl::removeSegment(int index, bool)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments.erase(m_segments.begin() + index);
    // With segment 2 selected, removing 0 leaves 1 selected, and removing 2 selects nothing: the
    // selection does not pass to a neighbour.
    if (m_selectedIndex == index)
        m_selectedIndex = kNoSegment;
    else if (m_selectedIndex > index)
        --m_selectedIndex;
    notifyChange(kViewChangeValue);
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selectedIndex = kNoSegment;
    notifyChange(kViewChangeValue);
}

std::string SegmentedControl::titleForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[index].title : std::string();
}

void SegmentedControl::setTitle(std::string title, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_segments[index].title = std::move(title);
    notifyChange(kViewChangeValue);
}

std::shared_ptr<Image> SegmentedControl::imageForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[index].image : nullptr;
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_segments[index].image = std::move(image);
    notifyChange(kViewChangeValue);
}

double SegmentedControl::widthForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[index].width : 0;
}

void SegmentedControl::setWidth(double width, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_segments[index].width = width;
}

bool SegmentedControl::isEnabledForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() && m_segments[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_segments[index].enabled = enabled;
    notifyChange(kViewChangeValue);
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    m_selectedIndex = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    notifyChange(kViewChangeValue);
}

void SegmentedControl::userSelectSegment(int index)
{
    // isEnabledForSegment is false for an index outside the row, so this is the range check too.
    if (!isEnabled() || !isEnabledForSegment(index))
        return;
    setSelectedSegmentIndex(index);
    sendActions(kControlEventValueChanged);
}

// Gives each segment the room of the widest one plus 16: contents 30, 40 and 20 wide make (40 +
// 16) * 3 = 168. An image is measured in place of the title.
Size SegmentedControl::intrinsicContentSize() const
{
    auto font = Font::preferredFont(Font::TextStyle::Footnote);
    double widest = 0;
    for (auto& segment : m_segments)
        widest = std::max(widest, segment.image ? segment.image->size().width : measureText(segment.title, font).width);
    return { (widest + 16) * numberOfSegments(), 32 };
}

} // namespace platform
