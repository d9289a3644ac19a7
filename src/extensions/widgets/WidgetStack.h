#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace vu::widgets {

// A row or column laid out as the widgets' stacks share their room: every arranged view fills
// the cross axis; along the axis a view of fixed length takes it, the others share what is
// left equally, and a view with a limit takes no more than it and leaves the rest to the others.
class WidgetStack final : public platform::View {
public:
    // The room the system puts between the views of a stack.
    static constexpr double kDefaultSpacing = 8;

    enum class Length { Flexible, Fixed, AtMost };
    struct Arranged {
        std::shared_ptr<platform::View> view;
        Length length { Length::Flexible };
        double points { 0 };
    };

    WidgetStack(platform::LayoutAxis, double spacing = kDefaultSpacing);

    void add(std::shared_ptr<platform::View>, Length = Length::Flexible, double points = 0);
    const std::vector<Arranged>& arranged() const { return m_arranged; }
    void setPadding(platform::EdgeInsets padding);

    void layoutSubviews() override;

private:
    platform::LayoutAxis m_axis;
    double m_spacing;
    platform::EdgeInsets m_padding;
    std::vector<Arranged> m_arranged;
};

} // namespace vu::widgets
