#pragma once

#include "platform/ui/LayoutItem.h"

#include <memory>
#include <span>
#include <string>

namespace platform {

// The numbering of the attributes is the system's, since screens store and compare them.
enum class LayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    LastBaseline = 11,
    FirstBaseline = 12,
    LeftMargin = 13,
    RightMargin = 14,
    TopMargin = 15,
    BottomMargin = 16,
    LeadingMargin = 17,
    TrailingMargin = 18,
    CenterXWithinMargins = 19,
    CenterYWithinMargins = 20,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

using LayoutPriority = float;
inline constexpr LayoutPriority kLayoutPriorityRequired = 1000;
inline constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
inline constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;
inline constexpr LayoutPriority kLayoutPriorityFittingSizeLevel = 50;

// first.attribute (relation) second.attribute × multiplier + constant, kept as data. While
// active it is held by the nearest common ancestor of its items and the layout pass of that
// part of the tree honours it. The items are held weakly, as views come and go.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static std::shared_ptr<LayoutConstraint> make(LayoutItem& firstItem, LayoutAttribute firstAttribute,
        LayoutRelation, LayoutItem* secondItem, LayoutAttribute secondAttribute, double multiplier = 1,
        double constant = 0);

    LayoutItem* firstItem() const { return m_firstItem.lock().get(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    LayoutItem* secondItem() const { return m_secondItem.lock().get(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    void setConstant(double);
    LayoutPriority priority() const { return m_priority; }
    void setPriority(LayoutPriority);
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    bool isActive() const { return m_holder != nullptr; }
    void setActive(bool);
    // The view that holds the constraint while it is active.
    View* holder() const { return m_holder; }

    static void activate(std::span<const std::shared_ptr<LayoutConstraint>>);
    static void deactivate(std::span<const std::shared_ptr<LayoutConstraint>>);

private:
    friend class View;
    View* defaultHolder() const;

    std::weak_ptr<LayoutItem> m_firstItem;
    LayoutAttribute m_firstAttribute { LayoutAttribute::NotAnAttribute };
    LayoutRelation m_relation { LayoutRelation::Equal };
    std::weak_ptr<LayoutItem> m_secondItem;
    LayoutAttribute m_secondAttribute { LayoutAttribute::NotAnAttribute };
    double m_multiplier { 1 };
    double m_constant { 0 };
    LayoutPriority m_priority { kLayoutPriorityRequired };
    std::string m_identifier;
    View* m_holder { nullptr };
};

} // namespace platform
