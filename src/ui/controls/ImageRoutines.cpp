/*
 * Finds, draws and converts images for the controls. The small icons, textImage and
 * squareTextImage, are sized from the body font and go through drawTemplate, which gives template
 * images that take the colour of the view showing them. The functions that change a given image go
 * through drawInto, which copies its pixels into a new bitmap and returns null on failure; they
 * then hand back the image they were given. That image must not be null, as they read its size at
 * once.
 */
#include "ui/controls/ImageRoutines.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "users/User.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <numbers>

namespace vu {

namespace {

constexpr double kDrawnIconScale = 2;

double iconSide()
{
    // Follows the user's text size: a 17 point body font gives a side of 18.7 points.
    return platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 1.1;
}

// The stroke weight factor: the body text's unless a symbol weight is given.
double weightFactor(int symbolWeight, bool useTextWeight)
{
    if (symbolWeight == 0 || useTextWeight)
        return platform::Font::preferredFont(platform::Font::TextStyle::Body).isBold ? 1.75 : 1.3;
    // Weight 4 gives 1.28, close to the 1.3 of body text that is not bold.
    return symbolWeight * 0.4 * 0.8;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// A square template image drawn by `draw` into a context of side `side`.
template<typename Draw>
std::shared_ptr<platform::Image> drawTemplate(double side, Draw draw)
{
    // When no bitmap can be made, the caller gets an empty image of the same size instead of null,
    // so the layout keeps its room.
    auto bitmap = platform::Bitmap::create(platform::Size { side, side }, kDrawnIconScale);
    if (!bitmap)
        return platform::Image::drawn({ side, side }, kDrawnIconScale);
    {
        // The inner block ends the context before the bitmap it draws into is moved away.
        platform::GraphicsContext context(**bitmap);
        // The colour only has to be opaque: a template image keeps the coverage of its pixels and
        // takes its colour from the view.
        context.setStrokeColor(platform::Color::black());
        context.setLineCap(platform::GraphicsContext::LineCap::Round);
        draw(context);
    }
    std::shared_ptr<const platform::Bitmap> pixels = std::move(*bitmap);
    return platform::imageFromBitmap(std::move(pixels))->withRenderingMode(platform::Image::RenderingMode::AlwaysTemplate);
}

std::shared_ptr<platform::Image> drawInto(const std::shared_ptr<platform::Image>& image, platform::Size canvas,
    double scale, bool opaque, const std::function<void(platform::GraphicsContext&, const platform::Bitmap&)>& draw)
{
    // The source is rendered at the scale of the target, so both bitmaps have the same number of
    // pixels per point.
    auto pixels = platform::bitmapForImage(*image, scale);
    if (!pixels)
        return nullptr;
    auto bitmap = platform::Bitmap::create(canvas, scale, opaque);
    if (!bitmap)
        return nullptr;
    {
        platform::GraphicsContext context(**bitmap);
        draw(context, **pixels);
    }
    std::shared_ptr<const platform::Bitmap> result = std::move(*bitmap);
    return platform::imageFromBitmap(std::move(result));
}

} // namespace

std::shared_ptr<platform::Image> firstAvailableImage(const std::vector<std::string>& names)
{
    for (auto& name : names) {
        if (name.empty())
            continue;
        // For one name a system symbol wins over an image resource, and both win over all later
        // names.
        if (auto symbol = platform::Image::systemImage(name))
            return symbol;
        if (auto asset = platform::Image::named(name))
            return asset;
    }
    return nullptr;
}

std::shared_ptr<platform::Image> userAvatarImage(const User& user, int symbolWeight, bool keepOriginal)
{
    if (auto avatar = user.avatarImage()) {
        if (keepOriginal)
            return avatar;
        // An avatar that yields no weighted form is used as it is.
        auto weighted = avatar->withSymbolWeight(symbolWeight);
        return weighted ? weighted : avatar;
    }
    if (auto image = firstAvailableImage({ "person.2" }))
        return image;
    return platform::Image::drawn({});
}

std::shared_ptr<platform::Image> textImage(double p, int symbolWeight, bool useTextWeight)
{
    double s = iconSide();
    double k = weightFactor(symbolWeight, useTextWeight);
    // Stroke widths are given for a side of 17 and scaled with the icon. With a side of 18.7 and a
    // factor of 1.3 the line is 1.43 points wide.
    double lineWidth = s * k / 17;
    double arrow = s * 1.3 / 17;
    platform::Point centre { s / 2, s / 2 + 0.5 };
    // Above 1, p is a percentage plus 2: 2 gives 0 degrees, 52 gives 180 and 102 the full 360.
    // Otherwise the angle comes from the clock at 50 degrees a second, one turn in 7.2 seconds;
    // each image is still, so the ring turns only if the caller asks for new ones repeatedly.
    double degrees = p > 1 ? (p - 2) * 3.6
                           : std::fmod(platform::currentClock().now().timeIntervalSinceReferenceDate() * 50, 360);
    // Zero points up.
    double angle = radians(degrees) - std::numbers::pi / 2;
    return drawTemplate(s, [&](platform::GraphicsContext& context) {
        double radius = s / 2 - arrow;
        double shaft = radius / 2;
        context.setLineWidth(0.75 * lineWidth);
        // The shaft of an arrow pointing down, followed by its head as one line from the left tip
        // through the point to the right tip.
        context.moveTo({ centre.x, centre.y - shaft + arrow / 4 });
        context.lineTo({ centre.x, centre.y + shaft - arrow / 4 });
        context.moveTo({ centre.x - (shaft - arrow / 2), centre.y + arrow / 4 });
        context.lineTo({ centre.x, centre.y + shaft - arrow / 4 });
        context.lineTo({ centre.x + (shaft - arrow / 2), centre.y + arrow / 4 });
        context.strokePath();

        context.setLineWidth(lineWidth);
        // A faint full ring serves as the track; the progress arc or the dashes are drawn over it
        // at full strength.
        context.setAlpha(0.3);
        context.addArc(centre, radius, 0, 2 * std::numbers::pi);
        context.strokePath();

        context.setAlpha(1);
        if (p > 1) {
            // Starts at the top and runs to the angle, so p = 27 covers the first quarter, up to
            // three o'clock.
            context.addArc(centre, radius, -std::numbers::pi / 2, angle);
        } else {
            context.setLineDash({ 2, 5 }, 0);
            // The full circle is drawn whatever the angle is; the angle only moves the point where
            // the dashes begin.
            context.addArc(centre, radius, angle, angle + 2 * std::numbers::pi);
        }
        context.strokePath();
    });
}

std::shared_ptr<platform::Image> squareTextImage(const platform::Date& date)
{
    double s = iconSide();
    double lineWidth = s * weightFactor(0, true) / 17;
    // Rounds down, also for dates before 1970, where a plain cast would round towards zero and
    // give the next second.
    auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local {};
    localtime_r(&seconds, &local);
    // 12 stays 12, which does no harm: twelve twelfths are a full turn and point up just as 0
    // does.
    double hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
    // The minutes move the hour hand on between the hours: 15:30 gives 3.5, which is 105 degrees
    // from the top.
    double hourValue = local.tm_min / 60.0 + hour;
    return drawTemplate(s, [&](platform::GraphicsContext& context) {
        platform::Point centre { s / 2, s / 2 };
        auto hand = [&](double length, double turn) {
            double a = turn * 2 * std::numbers::pi;
            context.moveTo(centre);
            // Turns count clockwise from the top, as y grows downwards: 0 points up and a quarter
            // turn points right.
            context.lineTo({ centre.x + length * std::sin(a), centre.y - length * std::cos(a) });
        };
        context.setLineWidth(lineWidth);
        context.addEllipse({ { lineWidth, lineWidth }, { s - 2 * lineWidth, s - 2 * lineWidth } });
        context.strokePath();
        context.setLineWidth(lineWidth - 0.25);
        hand(0.2 * s, hourValue / 12);
        hand(0.3 * s, local.tm_min / 60.0);
        context.strokePath();
    });
}

std::shared_ptr<platform::Image> scaledImage(const std::shared_ptr<platform::Image>& image, platform::Size size,
    std::optional<double> scale, bool opaque, bool smooth)
{
    // Without a requested scale, an image that already has the size is returned as it is, whatever
    // its own scale.
    if (size == image->size() && (!scale || *scale == image->scale()))
        return image;
    // Smooth scaling defaults to the pixels of the screen; without smoothing the image's own scale
    // is kept.
    double target = scale.value_or(smooth ? platform::Screen::mainScale() : image->scale());
    // A symbol is drawn at the size it is shown: its drawing at its own small size, enlarged, is blurred.
    auto source = image->kind() == platform::Image::Kind::Symbol ? image->withSymbolSize(size) : image;
    auto scaled = drawInto(source, size, target, opaque, [&](platform::GraphicsContext& context, const platform::Bitmap& pixels) {
        context.setSmoothing(smooth);
        context.drawBitmap(pixels, { {}, size });
    });
    return scaled ? scaled : image;
}

std::shared_ptr<platform::Image> imageWithWhiteBackground(
    const std::shared_ptr<platform::Image>& image, bool opaque, double margin)
{
    auto size = image->size();
    // The margin is added on both sides: an image of 100 by 100 with a margin of 10 gives a canvas
    // of 120 by 120, with the image at 10, 10.
    platform::Size canvas { size.width + 2 * margin, size.height + 2 * margin };
    auto framed = drawInto(image, canvas, platform::Screen::mainScale(), opaque,
        [&](platform::GraphicsContext& context, const platform::Bitmap& pixels) {
            context.setFillColor(platform::Color::whiteColor());
            // The white must go down first, over the whole canvas, so that it shows in the margin
            // and through transparent parts of the image.
            context.fillRect({ {}, canvas });
            context.drawBitmap(pixels, { { margin, margin }, size });
        });
    return framed ? framed : image;
}

std::shared_ptr<platform::Image> renderImage(const std::shared_ptr<platform::Image>& image)
{
    // Size and scale stay the same; the result is a plain opaque bitmap, without the transparency
    // the source may have had.
    auto flat = drawInto(image, image->size(), image->scale(), true,
        [&](platform::GraphicsContext& context, const platform::Bitmap& pixels) {
            context.drawBitmap(pixels, { {}, image->size() });
        });
    return flat ? flat : image;
}

void fillWithColor(platform::GraphicsContext& context, const platform::Color& color, double width, double height)
{
    context.setFillColor(color);
    context.fillRect({ {}, { width, height } });
}

std::shared_ptr<platform::Image> swatchImage(const platform::Color& color, double side)
{
    auto bitmap = platform::Bitmap::create(platform::Size { side, side }, platform::Screen::mainScale());
    // Null here has no substitute image, unlike in the functions above, so the caller has to allow
    // for it.
    if (!bitmap)
        return nullptr;
    {
        platform::GraphicsContext context(**bitmap);
        fillWithColor(context, color, side, side);
    }
    std::shared_ptr<const platform::Bitmap> pixels = std::move(*bitmap);
    return platform::imageFromBitmap(std::move(pixels));
}

std::shared_ptr<platform::Image> snapshotImage(platform::View& view)
{
    bool wasHidden = view.isHidden();
    // A hidden view would give an empty picture, so it is shown for the snapshot and then put back
    // to the state it had.
    view.setHidden(false);
    // The scale is capped at 2, so a screen of scale 3 gives a snapshot with 4 pixels for each
    // square point instead of 9.
    auto image = platform::Screen::snapshot(view, std::min(platform::Screen::mainScale(), 2.0));
    view.setHidden(wasHidden);
    return image;
}

} // namespace vu
