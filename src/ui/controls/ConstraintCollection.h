#pragma once

#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// A named list of constraints that a view owns so that it can throw its whole layout away and
// build it again on a size or text-size change. It never activates what it records: the owner
// builds every constraint through it and then activates the whole list in one call.
class ConstraintCollection {
public:
    explicit ConstraintCollection(std::optional<std::string> id = std::nullopt)
        : m_id(std::move(id))
    {
    }

    const std::vector<std::shared_ptr<platform::LayoutConstraint>>& constraints() const { return m_constraints; }
    const std::optional<std::string>& id() const { return m_id; }

    // item.top (its top margin with useMargin) = other.top + constant.
    void pinTop(platform::LayoutItem& item, platform::LayoutItem& other, bool useMargin, double constant);
    // item.bottom (its bottom margin with useMargin) = other.bottom + constant.
    void pinBottom(platform::LayoutItem& item, platform::LayoutItem& other, bool useMargin, double constant);
    // item.width = width, then item.height = height.
    void setSize(platform::LayoutItem& item, double width, double height);
    // Deactivates every recorded constraint, takes each off the views it joins, and empties
    // the list; the identifier stays.
    void removeAll();
    // Stamps the identifier on the constraint (clears it without one) and records it.
    std::shared_ptr<platform::LayoutConstraint> add(std::shared_ptr<platform::LayoutConstraint>);
    // Activates the whole list in one call.
    void activate() const;

private:
    std::vector<std::shared_ptr<platform::LayoutConstraint>> m_constraints;
    std::optional<std::string> m_id;
};

} // namespace vu
