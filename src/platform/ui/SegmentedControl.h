#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace platform {

// A row of segments of which at most one is selected.
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    SegmentedControl() = default;
    explicit SegmentedControl(const std::vector<std::string>& titles);

    int numberOfSegments() const { return static_cast<int>(m_segments.size()); }
    void insertSegment(std::string title, int index, bool animated = false);
    void insertSegment(std::shared_ptr<Image>, int index, bool animated = false);
    void removeSegment(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegment(int index) const;
    void setTitle(std::string, int index);
    std::shared_ptr<Image> imageForSegment(int index) const;
    void setImage(std::shared_ptr<Image>, int index);
    bool isEnabledForSegment(int index) const;
    void setEnabled(bool, int index);
    using Control::setEnabled;

    // A segment's fixed width; 0 lets the control size it.
    double widthForSegment(int index) const;
    void setWidth(double, int index);
    // Segments take the width their content needs instead of equal shares.
    bool apportionsSegmentWidthsByContent() const { return m_apportionsByContent; }
    void setApportionsSegmentWidthsByContent(bool apportions) { m_apportionsByContent = apportions; }

    int selectedSegmentIndex() const { return m_selectedIndex; }
    // Out-of-range indexes select nothing.
    void setSelectedSegmentIndex(int index);

    // The user taps a segment: it becomes selected and a value change is reported.
    void userSelectSegment(int index);

    Size intrinsicContentSize() const override;

private:
    struct Segment {
        std::string title;
        std::shared_ptr<Image> image;
        bool enabled { true };
        double width { 0 };
    };
    std::vector<Segment> m_segments;
    int m_selectedIndex { kNoSegment };
    bool m_apportionsByContent { false };
};

} // namespace platform
