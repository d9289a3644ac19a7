/*
 * Builds the content of the widgets from nested stacks: a vertical stack of horizontal rows
 * holding bookmark cells, tiles or command buttons. Each constructor finishes its stack first and
 * hands it to the WidgetEntryView base, which adds it as a subview and stretches it over its
 * bounds. Stored items are looked up by index while the cells are being made, so showing changed
 * lists takes a new view. Search fields and buttons draw their symbols and ids from one command
 * table.
 */
#include "extensions/widgets/WidgetEntryViews.h"

#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetResources.h"
#include "extensions/widgets/WidgetStack.h"
#include "extensions/widgets/WidgetTiles.h"

#include <algorithm>

namespace vu::widgets {

namespace {

    constexpr double kGridPadding = 14;
    constexpr double kSearchFieldSpace = 7;

    // The first row doubles as the fallback of shortcutCommand for unknown ids, so search has to
    // stay in front.
    constexpr std::array<ShortcutCommand, 10> kCommands { {
        { "search", "magnifyingglass", "Address & Search" },
        { "newtab", "plus.square.on.square", "Tab" },
        { "newprivatetab", "plus.square.fill.on.square.fill", "Private" },
        { "bookmarks", "book", "Bookmarks" },
        { "modules", "puzzlepiece", "Modules" },
        { "settings", "gearshape", "Settings" },
        { "quickstarter", "square.grid.3x3", "Quickstarter" },
        { "qrcode", "qrcode.viewfinder", "QR Code" },
        { "readinglist", "eyeglasses", "Reading List" },
        { "homepage", "house", "Homepage" },
    } };

    // Item i of the list as the reader returns it now, or none past its end.
    std::optional<platform::Dictionary> itemAt(const std::optional<platform::Array>& list, int index)
    {
        // The cast also covers a negative index, which becomes a huge unsigned number and counts
        // as past the end.
        if (!list || static_cast<std::size_t>(index) >= list->size())
            return std::nullopt;
        // Dereferenced without a check because WidgetManager returns only lists whose elements are
        // all dictionaries.
        return *(*list)[static_cast<std::size_t>(index)].dictionary();
    }

    // Cells are numbered row by row: with 3 rows of 2 columns, row 1, column 1 is 1 * 2 + 1 = 3.
    // makeCell runs for every position, even past the end of a short list, so the grid keeps its
    // full shape.
    template<typename MakeCell>
    std::shared_ptr<WidgetStack> grid(GridSize size, const MakeCell& makeCell)
    {
        auto rows = std::make_shared<WidgetStack>(platform::LayoutAxis::Vertical);
        for (int row = 0; row < size.rows; ++row) {
            auto cells = std::make_shared<WidgetStack>(platform::LayoutAxis::Horizontal);
            for (int column = 0; column < size.columns; ++column)
                cells->add(makeCell(row * size.columns + column));
            rows->add(cells);
        }
        return rows;
    }

    // The padding sits on the outer stack, since the entry view gives that stack its entire
    // bounds.
    std::shared_ptr<WidgetStack> paddedGrid(GridSize size, const auto& makeCell)
    {
        auto rows = grid(size, makeCell);
        rows->setPadding({ kGridPadding, kGridPadding, kGridPadding, kGridPadding });
        return rows;
    }

    // Symbol and id come from the search command, but the caption key comes from the caller,
    // because the small widget uses a shorter text than the table holds.
    std::shared_ptr<SearchView> searchField(std::string_view caption, const IntentHandler& handler)
    {
        auto& command = shortcutCommand("search");
        return std::make_shared<SearchView>(std::string(command.symbol), WidgetResources::localizedString(caption),
            std::string(command.id), handler);
    }

    std::shared_ptr<WidgetStack> buttonRow(std::initializer_list<std::string_view> ids, bool maximize, const IntentHandler& handler)
    {
        auto row = std::make_shared<WidgetStack>(platform::LayoutAxis::Horizontal);
        for (auto id : ids) {
            auto& command = shortcutCommand(id);
            row->add(std::make_shared<ButtonView>(std::string(command.symbol),
                WidgetResources::localizedString(command.caption), std::string(command.id), maximize, handler));
        }
        return row;
    }

} // namespace

// The result refers to the constant table and never dangles. An id that is not listed yields the
// search command instead of an error.
const ShortcutCommand& shortcutCommand(std::string_view id)
{
    auto found = std::ranges::find(kCommands, id, &ShortcutCommand::id);
    return found == kCommands.end() ? kCommands.front() : *found;
}

// The content must be complete by now: derived classes build it in their initializer lists, before
// any part of the view exists, and so work from constructor parameters alone.
WidgetEntryView::WidgetEntryView(WidgetFamily family, std::shared_ptr<WidgetStack> content)
    : m_family(family)
    , m_content(std::move(content))
{
    addSubview(m_content);
}

void WidgetEntryView::layoutSubviews()
{
    m_content->setFrame(bounds());
}

GridSize FavoritesWidgetEntryView::gridSize(WidgetFamily family)
{
    // This gives 3, 6 and 14 bookmarks. The return after the switch serves values outside the
    // enumeration and matches Large.
    switch (family) {
    case WidgetFamily::Small:
        return { 3, 1 };
    case WidgetFamily::Medium:
        return { 3, 2 };
    case WidgetFamily::Large:
        return { 7, 2 };
    }
    return { 7, 2 };
}

FavoritesWidgetEntryView::FavoritesWidgetEntryView(FavoritesEntry, WidgetFamily family, const WidgetManager& manager,
    IntentHandler handler)
    : WidgetEntryView(family, paddedGrid(gridSize(family), [&](int index) {
        // The list is fetched again for each cell, 14 times in a large widget. Cells past its end
        // are still made, with no item. Capturing by reference is fine because the grid is built
        // before the constructor's parameters go away.
        return std::make_shared<BookmarkView>(itemAt(manager.favorites(), index), handler);
    }))
{
}

GridSize QuickstarterWidgetEntryView::gridSize(WidgetFamily family)
{
    // This gives 4, 8 and 16 tiles, with the large size again as the fallback.
    switch (family) {
    case WidgetFamily::Small:
        return { 2, 2 };
    case WidgetFamily::Medium:
        return { 2, 4 };
    case WidgetFamily::Large:
        return { 4, 4 };
    }
    return { 4, 4 };
}

QuickstarterWidgetEntryView::QuickstarterWidgetEntryView(QuickstarterEntry, WidgetFamily family,
    const WidgetManager& manager, IntentHandler handler)
    : WidgetEntryView(family, paddedGrid(gridSize(family), [&](int index) {
        return std::make_shared<QuickstarterView>(itemAt(manager.quickstarter(), index), handler);
    }))
{
}

namespace {

    // Small shows two buttons, medium three and large nine. The button rows get a stack of their
    // own, so the panel has just three children: search field, spacer and rows.
    std::shared_ptr<WidgetStack> shortcutsPanel(WidgetFamily family, const IntentHandler& handler)
    {
        bool isSmall = family == WidgetFamily::Small;
        auto panel = std::make_shared<WidgetStack>(platform::LayoutAxis::Vertical, 0);
        auto search = searchField(isSmall ? "Search" : "Address & Search", handler);
        // The field keeps its own height, leaving the rest of the panel to the spacer and the
        // rows.
        panel->add(search, WidgetStack::Length::Fixed, search->height());
        auto rows = std::make_shared<WidgetStack>(platform::LayoutAxis::Vertical);
        // Small leaves out the bookmarks button; medium and large share this first row.
        if (isSmall)
            rows->add(buttonRow({ "newtab", "newprivatetab" }, true, handler));
        else
            rows->add(buttonRow({ "newtab", "newprivatetab", "bookmarks" }, true, handler));
        if (family == WidgetFamily::Large) {
            rows->add(buttonRow({ "modules", "settings", "quickstarter" }, true, handler));
            rows->add(buttonRow({ "qrcode", "readinglist", "homepage" }, true, handler));
        }
        // The space below the search field only.
        panel->add(std::make_shared<platform::View>(), WidgetStack::Length::Fixed, kSearchFieldSpace);
        panel->add(rows);
        return panel;
    }

    // Takes no family, as the layout is the same for all; the bundle offers this widget in Large
    // only.
    std::shared_ptr<WidgetStack> shortcutsQuickstarterPanel(const WidgetManager& manager, const IntentHandler& handler)
    {
        auto panel = std::make_shared<WidgetStack>(platform::LayoutAxis::Vertical);
        auto search = searchField("Address & Search", handler);
        panel->add(search, WidgetStack::Length::Fixed, search->height());
        auto buttons = buttonRow({ "newtab", "newprivatetab", "bookmarks" }, false, handler);
        // The cast holds because buttonRow creates nothing but ButtonView and three ids were
        // passed, so the row has a first cell. That button speaks for the row, all of them being
        // built with the same maximize flag.
        auto limit = static_cast<ButtonView&>(*buttons->arranged().front().view).maximumHeight();
        panel->add(buttons, WidgetStack::Length::AtMost, limit.value_or(0));
        // Three rows of four use the tiles 0 to 11; later ones in the list are not shown here.
        panel->add(grid({ 3, 4 }, [&](int index) {
            return std::make_shared<QuickstarterView>(itemAt(manager.quickstarter(), index), handler);
        }));
        return panel;
    }

    // The system's content margins, which these widgets keep.
    std::shared_ptr<WidgetStack> withSystemMargins(std::shared_ptr<WidgetStack> panel)
    {
        constexpr double kSystemContentMargin = 16;
        // Set on the panel itself, because neither the container nor the entry view insets its
        // content.
        panel->setPadding({ kSystemContentMargin, kSystemContentMargin, kSystemContentMargin, kSystemContentMargin });
        return panel;
    }

} // namespace

Viduv_Vidazi_WidgetsEntryView::Viduv_Vidazi_WidgetsEntryView(ShortcutsEntry, WidgetFamily family, IntentHandler handler)
    : WidgetEntryView(family, withSystemMargins(shortcutsPanel(family, handler)))
{
}

ShortcutsQuickstarterWidgetEntryView::ShortcutsQuickstarterWidgetEntryView(ShortcutsQuickstarterEntry,
    WidgetFamily family, const WidgetManager& manager, IntentHandler handler)
    : WidgetEntryView(family, withSystemMargins(shortcutsQuickstarterPanel(manager, handler)))
{
}

} // namespace vu::widgets
