#pragma once

#include "extensions/shared/WidgetAttributes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vu::widgets {

// What the downloads' live activity shows of the app's content state. The desktop has no lock
// screen banner or island to draw it in, so the figures are all there is of it here.
namespace DownloadLiveActivity {

    using ContentState = VuredUvaraz_WidgetAttributes::ContentState;

    // A tap anywhere opens the app's downloads screen.
    constexpr std::string_view kTapURL = "x-vureduvaraz://x-callback-url/openDownloads";

    // How far the downloads have come, 0 to 100 (more when the app reports more than the total);
    // a total of 0 counts as 1, so nothing known yet reads 0.
    double percentage(const ContentState&);
    // The percentage cut toward zero, then "%": 99.9 reads "99%".
    std::string percentageText(double percentage);
    // "<current> KB / <total> KB", two decimals each.
    std::string sizeLine(const ContentState&);
    // The island's short pair: "<current>/" and "<total><unit>", both in the unit of the larger.
    std::pair<std::string, std::string> compactSizeTexts(const ContentState&);

    // One ring: its side, the widths of the track and of the arc, the size of the percentage text
    // and its colour (none: the presentation's own).
    struct RingStyle {
        double side;
        double trackLineWidth;
        double arcLineWidth;
        double textSize;
        std::optional<platform::Color> textColor;
    };
    RingStyle lockScreenRing();
    RingStyle expandedRing();
    RingStyle compactRing();

    // An arc of a ring in its side × side frame: angles in degrees, clockwise on screen from
    // twelve o'clock (-90).
    struct Arc {
        platform::Point center;
        double radius;
        double startAngle;
        double endAngle;
        double lineWidth;
    };
    Arc trackArc(const RingStyle&);
    Arc progressArc(const RingStyle&, double percentage);

    // The grey of the track, and the yellow of the arc, the size line and the island's keyline.
    platform::Color trackColor();
    platform::Color progressColor();

} // namespace DownloadLiveActivity

} // namespace vu::widgets
