#pragma once

#include "extensions/shared/WidgetAttributes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
class ImageView;
class Label;
class UserDefaults;
}

namespace vu::widgets {

// What the downloads' live activity shows of the app's content state. The desktop has no lock
// screen or island: the host shows the lock screen's banner in a window of its own.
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

    // The content of the running activity, as the app wrote it into the app group's defaults;
    // nothing while no activity runs (or what is there is not a content state).
    std::optional<ContentState> runningContent(const platform::UserDefaults*);

    // The banner: the app icon's 48 points with their padding in height, a medium widget's width.
    constexpr platform::Size kBannerSize { 364, 58 };

    // A ring: the track and the arc drawn in one picture, the percentage text on top.
    class ProgressRingView final : public platform::View {
    public:
        ProgressRingView(const RingStyle&, double percentage);
        const platform::Label& percentageLabel() const { return *m_label; }
        const platform::ImageView& rings() const { return *m_rings; }
        void layoutSubviews() override;

    private:
        std::shared_ptr<platform::ImageView> m_rings;
        std::shared_ptr<platform::Label> m_label;
    };

    // The lock screen's banner: the app icon, the name over the size line, the ring. A tap
    // anywhere calls onTap (the host opens the app's downloads screen, kTapURL).
    class BannerView final : public platform::View {
    public:
        BannerView(const ContentState&, std::function<void()> onTap);
        const platform::Label& nameLabel() const { return *m_name; }
        const platform::Label& sizeLabel() const { return *m_size; }
        const ProgressRingView& ring() const { return *m_ring; }
        void layoutSubviews() override;

    private:
        std::shared_ptr<platform::ImageView> m_icon;
        std::shared_ptr<platform::Label> m_name;
        std::shared_ptr<platform::Label> m_size;
        std::shared_ptr<ProgressRingView> m_ring;
    };

} // namespace DownloadLiveActivity

} // namespace vu::widgets
