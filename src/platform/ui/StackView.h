#pragma once

#include "platform/ui/View.h"

namespace platform {

// Lays out its arranged subviews in a row or a column; hidden ones take no room.
class StackView : public View {
public:
    enum class Distribution { Fill, FillEqually, EqualSpacing };
    enum class Alignment { Fill, Leading, Center, Trailing };

    StackView() = default;
    explicit StackView(std::vector<std::shared_ptr<View>> arrangedSubviews);

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return m_arranged; }
    void addArrangedSubview(std::shared_ptr<View>);
    void insertArrangedSubview(std::shared_ptr<View>, std::size_t index);
    // Takes the view out of the arrangement; it stays a subview, as on the system.
    void removeArrangedSubview(View&);

    LayoutAxis axis() const { return m_axis; }
    void setAxis(LayoutAxis axis);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    Distribution distribution() const { return m_distribution; }
    void setDistribution(Distribution distribution);
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment);

    void layoutSubviews() override;
    Size intrinsicContentSize() const override;

protected:
    void willRemoveSubview(View&) override;

private:
    std::vector<View*> visibleArranged() const;

    std::vector<std::shared_ptr<View>> m_arranged;
    LayoutAxis m_axis { LayoutAxis::Horizontal };
    double m_spacing { 0 };
    Distribution m_distribution { Distribution::Fill };
    Alignment m_alignment { Alignment::Fill };
};

} // namespace platform
