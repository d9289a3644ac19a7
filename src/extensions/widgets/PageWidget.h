#pragma once

#include "extensions/widgets/WidgetFamily.h"
#include "extensions/widgets/WidgetIntents.h"
#include "extensions/widgets/WidgetTimeline.h"
#include "platform/ui/Control.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
class ImageView;
class Label;
}

namespace vu::widgets {

class WidgetManager;

// A pinned page as the page widget's configuration offers it; its id is its address.
struct PageEntity {
    static constexpr std::string_view kTypeDisplayName = "Page";
    std::string id;
    std::string title;
    std::string url;
    std::shared_ptr<platform::Image> image;
    std::shared_ptr<platform::Image> imageSmall;

    // What the configuration shows of it: the title only.
    const std::string& displayRepresentation() const { return title; }
    // The entity shown before the user chose one.
    static PageEntity placeholder();
};

// The pages to choose from: every page of the reader, in its order, whatever is asked for.
class PageQuery {
public:
    explicit PageQuery(const WidgetManager&);

    std::vector<PageEntity> suggestedEntities() const;
    std::vector<PageEntity> entities(const std::vector<std::string>& identifiers) const;
    PageEntity defaultResult() const;

private:
    const WidgetManager& m_manager;
};

// The widget's configuration: the chosen page, none when it is gone.
struct PageAppIntent {
    static constexpr std::string_view kTitle = "Web Page";
    static constexpr std::string_view kParameterTitle = "Page";
    std::optional<PageEntity> page;
};

struct PageEntry {
    platform::Date date;
    PageAppIntent configuration;
};

// One entry per configuration, never reloaded by time: the app's writes redraw it.
class PageProvider {
public:
    PageEntry placeholder() const;
    PageEntry snapshot(PageAppIntent) const;
    Timeline<PageEntry> timeline(PageAppIntent) const;
};

// The page's snapshot filling the widget, its title on a grey label at the bottom; a tap opens
// the page ("about:blank" without one).
class PageWidgetEntryView final : public platform::Control {
public:
    static constexpr double kCornerRadius = 8;
    static constexpr std::string_view kBlankAddress = "about:blank";

    PageWidgetEntryView(PageEntry, WidgetFamily, IntentHandler);

    const BookmarkAppIntent& intent() const { return m_intent; }
    platform::ImageView& snapshot() const { return *m_snapshot; }
    platform::Label& titleLabel() const { return *m_title; }

    void layoutSubviews() override;

private:
    BookmarkAppIntent m_intent;
    std::shared_ptr<platform::ImageView> m_snapshot;
    std::shared_ptr<platform::Label> m_title;
};

} // namespace vu::widgets
