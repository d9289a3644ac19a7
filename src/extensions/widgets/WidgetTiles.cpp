/*
 * Builds the widgets' buttons on one base, WidgetTile, which owns the ring, the inner view and the
 * tap. A subclass passes its intent to the base constructor, then puts its own views into inner().
 * At layout the base sizes the inner view and calls layoutContent() with its bounds, where the
 * subclass places those views. A tap hands the stored intent to the handler, whatever the tile
 * displays.
 */
#include "extensions/widgets/WidgetTiles.h"

#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetStack.h"
#include "foundation/text/ColorText.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace vu::widgets {

namespace {

    // A string of the item, when the item is there and holds text under the key.
    std::optional<std::string> text(const std::optional<platform::Dictionary>& item, std::string_view key)
    {
        if (!item)
            return std::nullopt;
        auto found = item->find(key);
        if (found == item->end() || !found->second.string())
            return std::nullopt;
        return *found->second.string();
    }

    // An empty cell yields an intent with an empty string, not an unset one; actionParameter()
    // gives the same text for both.
    BookmarkAppIntent bookmarkIntent(const std::optional<platform::Dictionary>& item)
    {
        return { text(item, "url").value_or("") };
    }

    // A missing and an empty colour are treated alike, so the hex parser is never given an empty
    // string.
    platform::Color titleColor(const std::optional<platform::Dictionary>& item)
    {
        auto color = text(item, "color");
        return color && !color->empty() ? colorFromHexString(*color) : platform::Color::label();
    }

    // Null means there is no picture to show. Without an item or an "image" entry nothing is
    // decoded; an entry that holds no data goes to the decoder as empty data.
    std::shared_ptr<platform::Image> tilePicture(const std::optional<platform::Dictionary>& item)
    {
        if (!item)
            return nullptr;
        auto found = item->find("image");
        if (found == item->end())
            return nullptr;
        auto* data = found->second.data();
        return decodedImage(data ? *data : platform::Data {});
    }

    std::shared_ptr<platform::Label> label(std::string text, platform::Font font, int lines)
    {
        auto label = std::make_shared<platform::Label>(std::move(text));
        label->setFont(font);
        label->setNumberOfLines(lines);
        return label;
    }

    // Text as the headless layer measures it, so the frames are the same on every machine.
    double textWidth(const platform::Label& label)
    {
        return static_cast<double>(label.text().value_or("").size()) * label.font().averageGlyphWidth();
    }

} // namespace

// The intent is fixed at construction and the handler may be empty, in which case a tap does
// nothing.
WidgetTile::WidgetTile(WidgetIntent intent, IntentHandler handler)
    : m_intent(std::move(intent))
    , m_inner(std::make_shared<platform::View>())
{
    setBackgroundColor(platform::Color::systemGray4());
    setCornerRadius(kOuterCornerRadius);
    setClipsToBounds(true);
    m_inner->setCornerRadius(kInnerCornerRadius);
    m_inner->setClipsToBounds(true);
    // The content never takes a click: the tile does.
    m_inner->setUserInteractionEnabled(false);
    addSubview(m_inner);
    // The tile is taken from the sender when the tap arrives, so the closure need not capture a
    // pointer to it.
    addAction(platform::kControlEventTouchUpInside, [handler = std::move(handler)](platform::Control& sender) {
        if (handler)
            handler(static_cast<WidgetTile&>(sender).intent());
    });
}

void WidgetTile::layoutSubviews()
{
    auto ring = platform::EdgeInsets { kRingWidth, kRingWidth, kRingWidth, kRingWidth };
    // The inner frame has to be set before its bounds are read for the content. A tile of 100 by
    // 50 leaves 98 by 48 inside the ring.
    m_inner->setFrame(bounds().inset(ring));
    layoutContent(m_inner->bounds());
}

BookmarkView::BookmarkView(std::optional<platform::Dictionary> bookmark, IntentHandler handler)
    : WidgetTile(bookmarkIntent(bookmark), std::move(handler))
{
    // The title decides whether the cell looks filled. A bookmark without title text gets no icon
    // and the secondary background, just as an empty cell does, though its intent still carries
    // the address.
    auto title = text(bookmark, "title");
    auto color = titleColor(bookmark);
    m_icon = std::make_shared<platform::ImageView>(title ? platform::Image::systemImage("bookmark") : nullptr);
    m_icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_icon->setTintColor(color);
    m_title = label(title.value_or(""), platform::Font::preferredFont(platform::Font::TextStyle::Callout), 1);
    m_title->setTextColor(color);
    inner().addSubview(m_icon);
    inner().addSubview(m_title);
    inner().setBackgroundColor(title ? platform::Color::systemBackground() : platform::Color::secondarySystemBackground());
}

void BookmarkView::layoutContent(platform::Rect bounds)
{
    auto area = bounds.inset({ 4, 8, 4, 8 });
    // The icon keeps its image's own size and is centred vertically. Without an image the title
    // starts at the left edge of the area, with no gap reserved.
    auto iconSize = m_icon->image() ? m_icon->image()->size() : platform::Size {};
    m_icon->setFrame({ { area.minX(), area.midY() - iconSize.height / 2 }, iconSize });
    double left = area.minX() + (m_icon->image() ? iconSize.width + WidgetStack::kDefaultSpacing : 0);
    double height = m_title->font().lineHeight();
    // The clamp keeps the width from going negative when the tile is narrower than the icon and
    // its gap.
    m_title->setFrame({ { left, area.midY() - height / 2 }, { std::max(0.0, area.maxX() - left), height } });
}

QuickstarterView::QuickstarterView(std::optional<platform::Dictionary> bookmark, IntentHandler handler)
    : WidgetTile(bookmarkIntent(bookmark), std::move(handler))
{
    auto picture = tilePicture(bookmark);
    // There are three cases: a decoded picture, the symbol for an item whose picture is null, and
    // an empty image view when there is no item at all.
    m_showsSymbol = bookmark && !picture;
    m_picture = std::make_shared<platform::ImageView>(m_showsSymbol ? platform::Image::systemImage("bookmark") : picture);
    m_picture->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    // A small picture (a site's icon) is scaled up in blocks, not smoothed into a blur.
    m_picture->setInterpolatesPixels(picture && picture->size().width >= kSmoothedPictureWidth);
    if (!m_showsSymbol) {
        m_picture->setCornerRadius(kPictureCornerRadius);
        m_picture->setClipsToBounds(true);
    }
    inner().addSubview(m_picture);
    inner().setBackgroundColor(picture ? platform::Color::systemBackground() : platform::Color::secondarySystemBackground());
}

void QuickstarterView::layoutContent(platform::Rect bounds)
{
    // The symbol gets the wider margin, 12 against 2, so it appears as a small mark while a
    // picture nearly fills the tile.
    double inset = m_showsSymbol ? kSymbolInset : kPictureInset;
    m_picture->setFrame(bounds.inset({ inset, inset, inset, inset }));
}

ButtonView::ButtonView(std::string icon, std::string text, std::string id, bool maximize, IntentHandler handler)
    : WidgetTile(ShortcutAppIntent { std::move(id) }, std::move(handler))
    , m_symbol(std::make_shared<platform::ImageView>(platform::Image::systemImage(icon)))
    , m_caption(label(std::move(text), platform::Font::preferredFont(platform::Font::TextStyle::Caption1), 0))
    , m_maximize(maximize)
{
    m_symbol->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_caption->setTextAlignment(platform::TextAlignment::Center);
    inner().addSubview(m_symbol);
    inner().addSubview(m_caption);
    inner().setBackgroundColor(platform::Color::systemBackground());
}

// Turns the content limit into one for the whole tile by adding the inset and the ring on both
// sides: 44 + 16 + 2 = 62.
std::optional<double> ButtonView::maximumHeight() const
{
    if (m_maximize)
        return std::nullopt;
    return kMaximumContentHeight + 2 * kInset + 2 * kRingWidth;
}

void ButtonView::layoutContent(platform::Rect bounds)
{
    constexpr platform::Size kSymbolFrame { 30, 26 };
    constexpr double kSpaceAbove = 4;
    // The row gives an unmaximised button no more than its limit; the content sits in the middle.
    auto area = bounds.inset({ kInset, kInset, kInset, kInset });
    // One caption line is reserved. With a line height of 16 the content is 4 + 26 + 8 + 16 = 54
    // high; in an area 80 high starting at 8 the middle is 48, so top is 21, the symbol spans 25
    // to 51 and the caption 59 to 75.
    double captionHeight = m_caption->font().lineHeight();
    double contentHeight = kSpaceAbove + kSymbolFrame.height + WidgetStack::kDefaultSpacing + captionHeight;
    double top = area.midY() - contentHeight / 2;
    m_symbol->setFrame({ { area.midX() - kSymbolFrame.width / 2, top + kSpaceAbove }, kSymbolFrame });
    // Reads the symbol's new frame, so the symbol must be placed first.
    m_caption->setFrame({ { area.minX(), m_symbol->frame().maxY() + WidgetStack::kDefaultSpacing }, { area.width(), captionHeight } });
}

SearchView::SearchView(std::string icon, std::string text, std::string id, IntentHandler handler)
    : WidgetTile(ShortcutAppIntent { std::move(id) }, std::move(handler))
    , m_symbol(std::make_shared<platform::ImageView>(platform::Image::systemImage(icon)))
    , m_caption(label(std::move(text), platform::Font::preferredFont(platform::Font::TextStyle::Body), 1))
{
    m_caption->setTextColor(platform::Color::secondaryLabel());
    inner().addSubview(m_symbol);
    inner().addSubview(m_caption);
    inner().setBackgroundColor(platform::Color::systemBackground());
}

// The taller of symbol and text line sets the height, and a missing image counts as 0. A symbol of
// 20 and a line of 22 give 22 + 18 + 2 = 42.
double SearchView::height() const
{
    auto symbol = m_symbol->image() ? m_symbol->image()->size().height : 0;
    return std::max(symbol, m_caption->font().lineHeight()) + 2 * kInset + 2 * kRingWidth;
}

void SearchView::layoutContent(platform::Rect bounds)
{
    constexpr double kSymbolSpace = 6;
    auto area = bounds.inset({ kInset, kInset, kInset, kInset });
    auto symbol = m_symbol->image() ? m_symbol->image()->size() : platform::Size {};
    // The estimated text width serves only to centre symbol and caption as a group. In an area
    // from 9 to 209, a symbol 20 wide and text of 74 make 100, so the group starts at 59 and the
    // caption at 85.
    double width = symbol.width + kSymbolSpace + textWidth(*m_caption);
    // A group wider than the area starts at its left edge instead of spilling out on both sides.
    double left = std::max(area.minX(), area.midX() - width / 2);
    m_symbol->setFrame({ { left, area.midY() - symbol.height / 2 }, symbol });
    double captionLeft = left + symbol.width + kSymbolSpace;
    double height = m_caption->font().lineHeight();
    // The caption's frame runs on to the area's right edge, so an estimate that is too small does
    // not cut the text short.
    m_caption->setFrame({ { captionLeft, area.midY() - height / 2 }, { std::max(0.0, area.maxX() - captionLeft), height } });
}

} // namespace vu::widgets
