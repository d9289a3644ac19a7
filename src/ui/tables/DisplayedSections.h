#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <vector>

namespace vu {

// Where the rows a list screen shows are stored. Without a search the displayed and stored
// positions are the same; while searching, displayed section k is the k-th listed stored
// section and its displayed row j the j-th listed stored row. Every path between the two kinds
// of positions goes through here.
class DisplayedSections {
public:
    struct Listed {
        int section;
        std::vector<int> rows;
        bool operator==(const Listed&) const = default;
    };

    bool isFiltered() const { return m_filtered.has_value(); }
    const std::optional<std::vector<Listed>>& filteredSections() const { return m_filtered; }
    void setFilteredSections(std::optional<std::vector<Listed>> filtered) { m_filtered = std::move(filtered); }

    // The stored position of a displayed one. Past the rows a search lists it is the list's
    // length with `clamp`, and no stored row without it. A displayed section past the list maps
    // unchanged.
    std::optional<platform::IndexPath> modelIndexPath(platform::IndexPath displayed, bool clamp = false) const;
    // Where a stored row is displayed; nothing when the search does not list it.
    std::optional<platform::IndexPath> displayedIndexPath(platform::IndexPath stored) const;

    // The listed row of a displayed section leaves the list (a deleted row): the rows after it
    // in that stored section move up by one.
    void removeDisplayedRow(platform::IndexPath displayed);

private:
    std::optional<std::vector<Listed>> m_filtered;
};

} // namespace vu
