#pragma once

#include "extensions/widgets/WidgetFamily.h"
#include "extensions/widgets/WidgetIntents.h"
#include "extensions/widgets/WidgetTimeline.h"
#include "platform/ui/View.h"

#include <array>
#include <string_view>

namespace vu::widgets {

class WidgetManager;
class WidgetStack;

// The view of one entry of a widget: a stack of rows built for the family, filling the view.
class WidgetEntryView : public platform::View {
public:
    WidgetFamily family() const { return m_family; }
    WidgetStack& content() const { return *m_content; }

    void layoutSubviews() override;

protected:
    WidgetEntryView(WidgetFamily, std::shared_ptr<WidgetStack>);

private:
    WidgetFamily m_family;
    std::shared_ptr<WidgetStack> m_content;
};

// Rows × columns of a grid widget in a family.
struct GridSize {
    int rows;
    int columns;
    bool operator==(const GridSize&) const = default;
};

// The favourite bookmarks in rows of one (small) or two cells, 14 points from the edges.
class FavoritesWidgetEntryView final : public WidgetEntryView {
public:
    static GridSize gridSize(WidgetFamily);
    FavoritesWidgetEntryView(FavoritesEntry, WidgetFamily, const WidgetManager&, IntentHandler);
};

// The start-page tiles in rows of two (small) or four cells, 14 points from the edges.
class QuickstarterWidgetEntryView final : public WidgetEntryView {
public:
    static GridSize gridSize(WidgetFamily);
    QuickstarterWidgetEntryView(QuickstarterEntry, WidgetFamily, const WidgetManager&, IntentHandler);
};

// A browser command of the shortcut panels: its shortcut id, symbol and caption key.
struct ShortcutCommand {
    std::string_view id;
    std::string_view symbol;
    std::string_view caption;
};
const ShortcutCommand& shortcutCommand(std::string_view id);

// The search field and up to nine command buttons (the Shortcuts widget).
class Viduv_Vidazi_WidgetsEntryView final : public WidgetEntryView {
public:
    Viduv_Vidazi_WidgetsEntryView(ShortcutsEntry, WidgetFamily, IntentHandler);
};

// The search field, three command buttons and twelve start-page tiles (large only).
class ShortcutsQuickstarterWidgetEntryView final : public WidgetEntryView {
public:
    ShortcutsQuickstarterWidgetEntryView(ShortcutsQuickstarterEntry, WidgetFamily, const WidgetManager&, IntentHandler);
};

} // namespace vu::widgets
