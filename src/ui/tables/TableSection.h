#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class View;
}

namespace vu {

class TableViewCell;

// One section of a list screen. Each field carries the key of the same name of a section.
struct TableSection {
    // The rows in order; nullptr is a placeholder whose cell is made later.
    std::vector<std::shared_ptr<TableViewCell>> cells;
    std::optional<std::string> header;
    std::shared_ptr<platform::View> headerView;
    // Header height in points, also the footer height of the section before.
    std::optional<int> headerSize;
    std::optional<std::string> footer;
    // The rows take part in moving; "sectionOnly" keeps moves inside the section.
    std::optional<std::string> movable;
    // With the edit button hidden, the rows show no delete control and are not indented.
    std::optional<bool> deletable;
};

inline constexpr std::string_view kMovableSectionOnly = "sectionOnly";

} // namespace vu
