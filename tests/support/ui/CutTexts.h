#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// The texts that the rows of a table cut, one line each, every row scrolled to in turn: a label's
// text, measured with the fonts the labels are drawn in (GTK's, once a presenter showed a window),
// must fit the label's frame (its width for one line, its height at its width for more), and the
// label must stand inside its row.
inline std::vector<std::string> cutTexts(platform::TableView& table, std::string_view screen)
{
    std::vector<std::string> cut;
    std::function<void(platform::View&, platform::View&)> look = [&](platform::View& view, platform::View& row) {
        if (view.isHidden())
            return;
        if (auto* label = dynamic_cast<platform::Label*>(&view); label && !label->text().value_or("").empty()) {
            auto& text = *label->text();
            auto frame = label->frame();
            auto lines = label->numberOfLines();
            auto needed = platform::measureText(text, label->font(), lines, lines == 1 ? 0 : frame.width());
            bool fits = lines == 1 ? needed.width <= frame.width() + 0.5 : needed.height <= frame.height() + 0.5;
            auto inRow = label->superview() ? label->superview()->convertRect(frame, &row) : frame;
            bool inside = inRow.minX() >= -0.5 && inRow.maxX() <= row.bounds().width() + 0.5 && inRow.minY() >= -0.5
                && inRow.maxY() <= row.bounds().height() + 0.5;
            if (!fits || !inside)
                cut.push_back(fmt::format("{}: \"{}\" needs {}x{}, has {}x{} at {},{} in a row of {}x{}", screen, text, needed.width,
                    needed.height, frame.width(), frame.height(), inRow.minX(), inRow.minY(), row.bounds().width(), row.bounds().height()));
        }
        for (auto& subview : view.subviews())
            look(*subview, row);
    };
    for (int section = 0; section < table.numberOfSections(); ++section) {
        for (int row = 0; row < table.numberOfRows(section); ++row) {
            platform::IndexPath path { section, row };
            table.scrollToRow(path, platform::TableViewScrollPosition::None);
            table.layoutIfNeeded();
            auto* cell = table.cellForRow(path);
            if (!cell) {
                cut.push_back(fmt::format("{}: row {},{} not shown", screen, section, row));
                continue;
            }
            cell->layoutIfNeeded();
            look(*cell, *cell);
        }
    }
    return cut;
}

} // namespace vu::test
