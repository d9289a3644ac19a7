#pragma once

#include "platform/foundation/Date.h"

#include <functional>
#include <vector>

namespace vu::widgets {

// When the host asks a provider again: once the entry's date has passed, or only when the app
// writes new data (or the configuration changes).
enum class ReloadPolicy { AtEnd, Never };

// The host's interval for the at-end widgets: their one entry is dated when it was asked for, so
// "at end" means as soon as the host gets round to it again.
constexpr double kAtEndReloadInterval = 15 * 60;

template<typename Entry>
struct Timeline {
    std::vector<Entry> entries;
    ReloadPolicy policy;
};

// The entry of the four static widgets: a date only; their views read the lists while drawn.
struct WidgetEntry {
    platform::Date date;
};
using ShortcutsEntry = WidgetEntry;
using QuickstarterEntry = WidgetEntry;
using FavoritesEntry = WidgetEntry;
using ShortcutsQuickstarterEntry = WidgetEntry;

// The provider of the four static widgets: one entry dated now, asked again at its end.
class StaticWidgetProvider {
public:
    WidgetEntry placeholder() const { return { platform::Date::now() }; }
    void snapshot(const std::function<void(WidgetEntry)>& completion) const { completion({ platform::Date::now() }); }
    void timeline(const std::function<void(Timeline<WidgetEntry>)>& completion) const
    {
        completion({ { { platform::Date::now() } }, ReloadPolicy::AtEnd });
    }
};
using ShortcutsProvider = StaticWidgetProvider;
using QuickstarterProvider = StaticWidgetProvider;
using FavoritesProvider = StaticWidgetProvider;
using ShortcutsQuickstarterProvider = StaticWidgetProvider;

} // namespace vu::widgets
