#pragma once

#include "extensions/widgets/WidgetIntents.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"

#include <optional>
#include <string>

namespace platform {
class ImageView;
class Label;
}

namespace vu::widgets {

// Every button of a widget: its content on a background of its own, rounded by 9 points, inside
// a one-point ring of systemGray4 rounded by 10. A tap hands the tile's intent to the handler.
class WidgetTile : public platform::Control {
public:
    static constexpr double kRingWidth = 1;
    static constexpr double kOuterCornerRadius = 10;
    static constexpr double kInnerCornerRadius = 9;

    const WidgetIntent& intent() const { return m_intent; }
    // The view inside the ring, which holds the content.
    platform::View& inner() const { return *m_inner; }

    void layoutSubviews() override;

protected:
    WidgetTile(WidgetIntent, IntentHandler);
    // Places the content in the inner view's bounds.
    virtual void layoutContent(platform::Rect) = 0;

private:
    WidgetIntent m_intent;
    std::shared_ptr<platform::View> m_inner;
};

// A favourite bookmark: the bookmark symbol and its title in its colour; an empty cell without
// a favourite.
class BookmarkView final : public WidgetTile {
public:
    BookmarkView(std::optional<platform::Dictionary> bookmark, IntentHandler);

    platform::ImageView& icon() const { return *m_icon; }
    platform::Label& titleLabel() const { return *m_title; }

private:
    void layoutContent(platform::Rect) override;

    std::shared_ptr<platform::ImageView> m_icon;
    std::shared_ptr<platform::Label> m_title;
};

// A start-page tile: its picture, the bookmark symbol when the picture does not decode, nothing
// for an empty cell.
class QuickstarterView final : public WidgetTile {
public:
    static constexpr double kSymbolInset = 12;
    static constexpr double kPictureInset = 2;
    static constexpr double kPictureCornerRadius = 8;
    // Pictures at least this wide are smoothed when scaled; narrower ones are not.
    static constexpr double kSmoothedPictureWidth = 64;

    QuickstarterView(std::optional<platform::Dictionary> bookmark, IntentHandler);

    platform::ImageView& picture() const { return *m_picture; }
    bool showsSymbol() const { return m_showsSymbol; }

private:
    void layoutContent(platform::Rect) override;

    std::shared_ptr<platform::ImageView> m_picture;
    bool m_showsSymbol { false };
};

// A browser command: its symbol above its caption. Unless it is maximised its content is at most
// 44 points high.
class ButtonView final : public WidgetTile {
public:
    static constexpr double kMaximumContentHeight = 44;
    static constexpr double kInset = 8;

    ButtonView(std::string icon, std::string text, std::string id, bool maximize, IntentHandler);

    bool maximize() const { return m_maximize; }
    // The most height the tile takes: none when maximised.
    std::optional<double> maximumHeight() const;
    platform::Label& caption() const { return *m_caption; }
    platform::ImageView& symbol() const { return *m_symbol; }

private:
    void layoutContent(platform::Rect) override;

    std::shared_ptr<platform::ImageView> m_symbol;
    std::shared_ptr<platform::Label> m_caption;
    bool m_maximize;
};

// The search field: a symbol and a grey caption in one row, as high as its content.
class SearchView final : public WidgetTile {
public:
    static constexpr double kInset = 9;

    SearchView(std::string icon, std::string text, std::string id, IntentHandler);

    // The tile's own height.
    double height() const;
    platform::Label& caption() const { return *m_caption; }

private:
    void layoutContent(platform::Rect) override;

    std::shared_ptr<platform::ImageView> m_symbol;
    std::shared_ptr<platform::Label> m_caption;
};

} // namespace vu::widgets
