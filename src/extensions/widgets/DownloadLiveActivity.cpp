/*
 * Turns the downloads' content state into percentages, size texts and ring pictures, and shows
 * them in a banner. runningContent reads the state back from the app group's defaults. The ring
 * functions describe arcs in degrees, and ringsImage strokes them into a bitmap. The views format
 * their texts and draw the ring once, at construction, so changed content needs new views;
 * layoutSubviews just places what is there.
 */
#include "extensions/widgets/DownloadLiveActivity.h"

#include "extensions/widgets/WidgetResources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace vu::widgets::DownloadLiveActivity {

namespace {

    constexpr double kUnit = 1024;
    // 64-bit sizes end within exbibytes.
    constexpr std::array<std::string_view, 7> kUnits { "B", "KB", "MB", "GB", "TB", "PB", "EB" };

    Arc arc(double side, double lineWidth, double percentage)
    {
        // The radius runs along the middle of the stroke, so taking off the full line width leaves
        // half of it as a margin: side 48 and width 4 give radius 20, and the stroke covers 18 to
        // 22 of the 24 available. One percent is 3.6 degrees, so 25 ends at 0 (three o'clock) and
        // 100 at 270, a full turn from -90.
        return { { side / 2, side / 2 }, side / 2 - lineWidth, -90, 3.6 * percentage - 90, lineWidth };
    }

    // The key the app writes the running activity's content under (its desktop backend's).
    constexpr std::string_view kActivityContentKey = "liveActivityContentState";

    // Drawn at twice the points, sharp on a display that doubles them.
    constexpr double kActivityRingScale = 2;

    void strokeActivityArc(platform::GraphicsContext& context, const Arc& arc, const platform::Color& color)
    {
        constexpr double kRadiansPerDegree = M_PI / 180;
        context.setStrokeColor(color);
        context.setLineWidth(arc.lineWidth);
        context.setLineCap(platform::GraphicsContext::LineCap::Round);
        context.addArc(arc.center, arc.radius, arc.startAngle * kRadiansPerDegree, arc.endAngle * kRadiansPerDegree);
        context.strokePath();
    }

    // Gives null when the bitmap can't be created; the ring view then still shows its percentage
    // text.
    std::shared_ptr<platform::Image> ringsImage(const RingStyle& style, double percentage)
    {
        platform::Size size { style.side, style.side };
        auto bitmap = platform::Bitmap::create(size, kActivityRingScale);
        if (!bitmap)
            return nullptr;
        {
            // The inner scope ends the context before the bitmap it draws into is moved into the
            // image.
            platform::GraphicsContext context(**bitmap);
            strokeActivityArc(context, trackArc(style), trackColor());
            // At 0 the arc would have no length and below 0 it would end before its start, so the
            // track stands alone.
            if (percentage > 0)
                strokeActivityArc(context, progressArc(style, percentage), progressColor());
        }
        return platform::Image::withBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap)), size,
            kActivityRingScale);
    }

} // namespace

double percentage(const ContentState& state)
{
    // The floor of 1 keeps the division defined: 0 of 0 gives 0, while 512 of 2048 gives 25.
    // Nothing caps the result at 100.
    auto total = std::max<double>(static_cast<double>(state.totalSize), 1);
    return static_cast<double>(state.currentSize) / total * 100;
}

std::string percentageText(double percentage)
{
    return fmt::format("{}%", static_cast<long long>(std::trunc(percentage)));
}

std::string sizeLine(const ContentState& state)
{
    // The unit stays KB at any size: 1536 of 2048 bytes reads "1.50 KB / 2.00 KB".
    return fmt::format("{:.2f} KB / {:.2f} KB", static_cast<double>(state.currentSize) / kUnit,
        static_cast<double>(state.totalSize) / kUnit);
}

std::pair<std::string, std::string> compactSizeTexts(const ContentState& state)
{
    auto current = static_cast<double>(state.currentSize);
    auto total = static_cast<double>(state.totalSize);
    auto largest = std::max(current, total);
    std::size_t unit = 0;
    // Both numbers are divided together, so they stay comparable under the one unit printed. With
    // 1572864 of 3145728 bytes two rounds run, leaving 1.5 and 3 in MB. The bound on unit stops at
    // the last name in kUnits.
    for (double next = kUnit; next <= largest && unit + 1 < kUnits.size(); next *= kUnit) {
        current /= kUnit;
        total /= kUnit;
        ++unit;
    }
    // The total alone decides the decimals of both texts: 1.5 of 3 MB reads "1.5/" and "3.0MB",
    // 75.4 of 150 MB reads "75/" and "150MB".
    if (total < 100)
        return { fmt::format("{:.1f}/", current), fmt::format("{:.1f}{}", total, kUnits[unit]) };
    return { fmt::format("{:.0f}/", current), fmt::format("{:.0f}{}", total, kUnits[unit]) };
}

// The values follow RingStyle's field order: side, track width, arc width, text size, text colour.
// White is set here because the banner's ground is dark; the other two rings leave the label's
// colour alone.
RingStyle lockScreenRing()
{
    return { 48, 4, 3, 12, platform::Color::whiteColor() };
}

RingStyle expandedRing()
{
    return { 56, 4, 3, 13, std::nullopt };
}

RingStyle compactRing()
{
    return { 30, 3, 3, 8, std::nullopt };
}

Arc trackArc(const RingStyle& style)
{
    return arc(style.side, style.trackLineWidth, 100);
}

Arc progressArc(const RingStyle& style, double percentage)
{
    // The arc is thinner than the track in the lock screen and expanded rings, which moves its
    // radius outwards: 21 against the track's 20 at side 48.
    return arc(style.side, style.arcLineWidth, percentage);
}

platform::Color trackColor()
{
    return platform::Color::white(0.3);
}

platform::Color progressColor()
{
    return platform::Color::systemYellow();
}

std::optional<ContentState> runningContent(const platform::UserDefaults* appGroup)
{
    if (!appGroup)
        return std::nullopt;
    auto value = appGroup->objectForKey(kActivityContentKey);
    auto* name = value["name"].string();
    auto& count = value["count"];
    auto& totalSize = value["totalSize"];
    auto& currentSize = value["currentSize"];
    // One missing or wrongly typed field rejects the whole content, so callers never get a partly
    // filled state.
    if (!name || !count.isInteger() || !totalSize.isInteger() || !currentSize.isInteger())
        return std::nullopt;
    return ContentState { *name, count.integerValue(), totalSize.integerValue(), currentSize.integerValue() };
}

ProgressRingView::ProgressRingView(const RingStyle& style, double percentage)
    : m_rings(std::make_shared<platform::ImageView>(ringsImage(style, percentage)))
    , m_label(std::make_shared<platform::Label>(percentageText(percentage)))
{
    // The frame gets its size here because BannerView's layout reads the ring's side back from it.
    setFrame({ {}, { style.side, style.side } });
    m_label->setFont(platform::Font::systemFont(style.textSize));
    if (style.textColor)
        m_label->setTextColor(*style.textColor);
    m_label->setTextAlignment(platform::TextAlignment::Center);
    addSubview(m_rings);
    // Added after the picture, so the text lies on top of the ring.
    addSubview(m_label);
}

void ProgressRingView::layoutSubviews()
{
    m_rings->setFrame(bounds());
    // The label fills the same square as the picture, which puts its centred text in the middle of
    // the ring horizontally.
    m_label->setFrame(bounds());
}

BannerView::BannerView(const ContentState& content, std::function<void()> onTap)
    : m_icon(std::make_shared<platform::ImageView>(WidgetResources::icon()))
    , m_name(std::make_shared<platform::Label>(content.name))
    , m_size(std::make_shared<platform::Label>(sizeLine(content)))
    , m_ring(std::make_shared<ProgressRingView>(lockScreenRing(), percentage(content)))
{
    setFrame({ {}, kBannerSize });
    // The lock screen's dark ground under the banner's white tint.
    setBackgroundColor(platform::Color::white(0.12));
    m_icon->setCornerRadius(5);
    m_icon->setClipsToBounds(true);
    m_name->setFont(platform::Font::systemFont(17));
    m_name->setTextColor(platform::Color::whiteColor());
    m_size->setFont(platform::Font::systemFont(13));
    m_size->setTextColor(progressColor());
    // The list holds its own shared pointers and the loop variable is a copy, so moving from it
    // leaves the members set.
    for (auto view : std::initializer_list<std::shared_ptr<platform::View>> { m_icon, m_name, m_size, m_ring })
        addSubview(std::move(view));
    addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(
        platform::GestureRecognizer::Kind::Tap, [onTap = std::move(onTap)](auto&) {
            // An empty onTap is allowed; calling it unchecked would throw std::bad_function_call.
            if (onTap)
                onTap();
        }));
}

void BannerView::layoutSubviews()
{
    // The icon: 48 points padded by 4 inside, 12 from the leading edge and 5 from the top; the
    // ring 12 from the trailing edge; the two lines between them, the system's 8 apart from both.
    constexpr double kIconSide = 48;
    constexpr double kSpacing = 8;
    auto size = bounds().size;
    // In the 364 × 58 banner the icon lands at (16, 9) with side 40, and the ring, 48 wide, at
    // (304, 5).
    m_icon->setFrame({ { 12 + 4, 5 + 4 }, { kIconSide - 8, kIconSide - 8 } });
    auto ringSide = m_ring->frame().size.width;
    m_ring->setFrame({ { size.width - 12 - ringSide, (size.height - ringSide) / 2 }, { ringSide, ringSide } });
    double textX = 12 + kIconSide + 10;
    // With the ring at 304 the text runs from 70 for 304 - 5 - 8 - 70 = 221 points. In a view too
    // narrow for that the width stops at 0 instead of going negative.
    double textWidth = std::max(0.0, m_ring->frame().origin.x - 5 - kSpacing - textX);
    double lineHeight = size.height / 2 - 4;
    m_name->setFrame({ { textX, 4 }, { textWidth, lineHeight } });
    m_size->setFrame({ { textX, size.height / 2 }, { textWidth, lineHeight } });
}

} // namespace vu::widgets::DownloadLiveActivity
