#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// The room a text field's frame leaves its text: the presenter draws a border's padding inside it.
inline double textRoom(const platform::TextField& field)
{
    switch (field.borderStyle()) {
    case platform::TextField::BorderStyle::None:
        return field.frame().width();
    case platform::TextField::BorderStyle::Line:
        return field.frame().width() - 2 * (4 + 1);
    case platform::TextField::BorderStyle::Bezel:
    case platform::TextField::BorderStyle::RoundedRect:
        return field.frame().width() - 2 * (6 + 1);
    }
    return field.frame().width();
}

// The texts that the rows of a table cut, one line each, every row scrolled to in turn: a label's
// text, measured with the fonts the labels are drawn in (GTK's, once a presenter showed a window),
// must fit the label's frame (its width for one line, its height at its width for more), and the
// label must stand inside its row. A text field's value (or its placeholder while it is empty) must
// fit its field on one line in the same way.
inline std::vector<std::string> cutTexts(platform::TableView& table, std::string_view screen)
{
    std::vector<std::string> cut;
    std::function<void(platform::View&, platform::View&)> look = [&](platform::View& view, platform::View& row) {
        if (view.isHidden())
            return;
        if (auto* field = dynamic_cast<platform::TextField*>(&view)) {
            auto shown = field->text().empty() ? field->placeholder().value_or("") : field->text();
            auto frame = field->frame();
            auto needed = platform::measureText(shown, field->font(), 1, 0);
            auto inRow = field->superview() ? field->superview()->convertRect(frame, &row) : frame;
            bool fits = needed.width <= textRoom(*field) + 0.5;
            bool inside = inRow.minX() >= -0.5 && inRow.maxX() <= row.bounds().width() + 0.5;
            if (!shown.empty() && !field->traits().isSecureTextEntry && (!fits || !inside))
                cut.push_back(fmt::format("{}: field \"{}\" needs {}, has {} at {},{} in a row of {}x{}", screen, shown, needed.width,
                    textRoom(*field), inRow.minX(), inRow.minY(), row.bounds().width(), row.bounds().height()));
        }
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
