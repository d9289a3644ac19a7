#pragma once

#include "extensions/widgets/PageWidget.h"
#include "extensions/widgets/WidgetFamily.h"
#include "extensions/widgets/WidgetIntents.h"
#include "extensions/widgets/WidgetTimeline.h"
#include "platform/ui/Color.h"

#include <optional>
#include <string_view>
#include <vector>

namespace platform {
class View;
}

namespace vu::widgets {

class WidgetManager;

// One configuration of the widget bundle, as the gallery offers it. Names and descriptions are
// keys of the extension's text tables.
struct WidgetConfiguration {
    std::string_view kind;
    std::string_view displayName;
    std::string_view description;
    std::vector<WidgetFamily> families;
    bool contentMarginsDisabled;
    platform::Color containerBackground;
    ReloadPolicy reloadPolicy;
    // The live activity: listed, but drawn on no screen of this system.
    bool isActivity { false };

    bool supports(WidgetFamily) const;
};

// Viduv_Vidazi_WidgetsBundle: the five widgets and the live activity, in gallery order.
const std::vector<WidgetConfiguration>& widgetBundle();
const WidgetConfiguration* widgetConfiguration(std::string_view kind);

// The entry view of a widget of the bundle for a family it supports, its container background
// behind it. The page widget shows the configured page (none: the empty view).
std::shared_ptr<platform::View> makeWidgetView(const WidgetConfiguration&, WidgetFamily, const WidgetManager&,
    const std::optional<PageEntity>& page, IntentHandler);

} // namespace vu::widgets
