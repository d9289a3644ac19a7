/*
 * Builds a row whose segmented control shows one drawn swatch per colour label and reports a
 * tapped one by its number. Colours come from colorLabelColor, are painted into bitmaps by swatch
 * and become segments in make, between two empty end segments. A tap goes from the control's
 * action to selectAction, which allows for the leading empty segment and calls the result handler.
 * The action holds the cell weakly, so the cell's own view tree does not keep it alive.
 */
#include "ui/tables/ColorLabelSelectionCell.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <array>
#include <numbers>

namespace vu {

namespace {

// The name has to match the one make passes to loadFromNib.
[[maybe_unused]] const bool colorLabelSelectionCellRegistered = registerCellNib<ColorLabelSelectionCell>("ColorLabelSelectionCell");

constexpr int kColorLabelCount = 8;
constexpr double kSwatchSide = 24;
constexpr double kSwatchCornerRadius = 8;
constexpr double kSwatchBorderWidth = 0.5;
constexpr double kLabelShade = 0.7;

// Traces the outline half a border width inside the edge, so the 0.5-point stroke stays within the
// bitmap: inset is 0.25 and the corner centres lie at 8.25 and 15.75. A straight side joins each
// arc to the point before it, and the last arc ends at (8.25, 0.25), where the path began.
void addRoundedSwatchPath(platform::GraphicsContext& context)
{
    constexpr double inset = kSwatchBorderWidth / 2;
    constexpr double low = inset + kSwatchCornerRadius;
    constexpr double high = kSwatchSide - inset - kSwatchCornerRadius;
    constexpr double quarter = std::numbers::pi / 2;
    context.moveTo({ low, inset });
    context.addArc({ high, low }, kSwatchCornerRadius, -quarter, 0);
    context.addArc({ high, high }, kSwatchCornerRadius, 0, quarter);
    context.addArc({ low, high }, kSwatchCornerRadius, quarter, 2 * quarter);
    context.addArc({ low, low }, kSwatchCornerRadius, 2 * quarter, 3 * quarter);
}

// A rounded swatch filled with the colour (none: left clear) and edged in the separator colour,
// drawn in its own colours whatever the control's tint.
std::shared_ptr<platform::Image> swatch(std::optional<platform::Color> color)
{
    auto bitmap = platform::Bitmap::create({ kSwatchSide, kSwatchSide }, platform::Screen::mainScale());
    if (!bitmap)
        return platform::Image::drawn({ kSwatchSide, kSwatchSide });
    {
        // The context has a block of its own so that it is gone before the bitmap it draws into is
        // moved out below.
        platform::GraphicsContext context(**bitmap);
        if (color) {
            context.setFillColor(*color);
            addRoundedSwatchPath(context);
            context.fillPath();
        }
        context.setStrokeColor(platform::Color::separator());
        context.setLineWidth(kSwatchBorderWidth);
        // The outline is added again because filling uses up the current path.
        addRoundedSwatchPath(context);
        context.strokePath();
    }
    std::shared_ptr<const platform::Bitmap> pixels = std::move(*bitmap);
    return platform::imageFromBitmap(std::move(pixels))->withRenderingMode(platform::Image::RenderingMode::AlwaysOriginal);
}

// Scales each channel, so 0.5 becomes 0.35 at a factor of 0.7, and sets alpha to 1 whatever the
// input's was.
platform::Color darkened(const platform::Color& color, double factor)
{
    return platform::Color(color.red() * factor, color.green() * factor, color.blue() * factor, 1);
}

std::optional<platform::Color> systemLabelColor(int colorLabel)
{
    switch (colorLabel) {
    case 1:
        return platform::Color::systemRed();
    case 2:
        return platform::Color::systemGreen();
    case 3:
        return platform::Color::systemBlue();
    case 4:
        return platform::Color::systemYellow();
    case 5:
        return platform::Color::systemPurple();
    case 6:
        return platform::Color::systemIndigo();
    case 7:
        return platform::Color::systemGray();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<platform::Color> colorLabelColor(int colorLabel)
{
    auto color = systemLabelColor(colorLabel);
    if (!color)
        return std::nullopt;
    return darkened(*color, kLabelShade);
}

std::shared_ptr<platform::View> ColorLabelSelectionCell::instantiateNib()
{
    auto cell = std::make_shared<ColorLabelSelectionCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    auto control = addConstrainedSubview(content, std::make_shared<platform::SegmentedControl>());
    // The swatches share the row between its margins, at the control's own height.
    pinAttribute(*control, platform::LayoutAttribute::Left, margins, platform::LayoutAttribute::Left);
    pinAttribute(*control, platform::LayoutAttribute::Right, margins, platform::LayoutAttribute::Right);
    pinAttribute(*control, platform::LayoutAttribute::CenterY, content, platform::LayoutAttribute::CenterY);
    cell->m_segmentedControl = control;
    std::weak_ptr<platform::Responder> weakCell = cell;
    control->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<ColorLabelSelectionCell>(weakCell.lock()))
            cell->selectAction(static_cast<platform::SegmentedControl&>(sender).selectedSegmentIndex());
    });
    return cell;
}

std::shared_ptr<TableViewCell> ColorLabelSelectionCell::make(ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<ColorLabelSelectionCell>(loadFromNib("ColorLabelSelectionCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    auto& control = *cell->segmentedControl();
    control.removeAllSegments();
    // This empty segment ends up last: each swatch goes in at its own number, 0 to 7, and pushes
    // it along to 8. The one inserted at 0 after the loop shifts them all by one, leaving swatches
    // at 1 to 8 and empty segments at 0 and 9.
    control.insertSegment(std::shared_ptr<platform::Image> {}, 0);
    control.setWidth(1, 0);
    control.setApportionsSegmentWidthsByContent(true);
    for (int colorLabel = 0; colorLabel < kColorLabelCount; ++colorLabel)
        control.insertSegment(swatch(colorLabelColor(colorLabel)), colorLabel);
    // An empty sliver at each end keeps the swatches off the control's rounded edges.
    control.insertSegment(std::shared_ptr<platform::Image> {}, 0);
    control.setWidth(1, 0);
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

// Segment 1 is label 0 and segment 8 is label 7; the empty segments 0 and 9 and a negative index
// report nothing.
void ColorLabelSelectionCell::selectAction(int segment)
{
    if (segment >= 1 && segment <= kColorLabelCount && m_resultHandler)
        m_resultHandler(segment - 1);
}

// Drops the handler with whatever it captured; a later tap finds it empty in selectAction and does
// nothing.
void ColorLabelSelectionCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
