/*
 * Maps a widget kind and a family to a finished view. One static table lists the kinds with their
 * families, background and reload policy, and lookups hand out pointers into that table. To build
 * a view, makeWidgetView first checks the family against the configuration, then entryView picks
 * the view class by kind, and a container paints the background behind it. A null result means
 * that the family is not listed or that the kind has no entry view.
 */
#include "extensions/widgets/WidgetBundle.h"

#include "extensions/widgets/WidgetEntryViews.h"

#include <algorithm>

namespace vu::widgets {

namespace {

    constexpr std::string_view kShortcutsKind = "Viduv_Vidazi_Shortcuts_Widget";
    constexpr std::string_view kQuickstarterKind = "Viduv_Vidazi_Quickstarter_Widget";
    constexpr std::string_view kFavoritesKind = "Viduv_Vidazi_Favorites_Widget";
    constexpr std::string_view kShortcutsQuickstarterKind = "Viduv_Vidazi_ShortcutsQuickstarter_Widget";
    constexpr std::string_view kPageKind = "Viduv_Vidazi_Page_Widget";
    constexpr std::string_view kLiveActivityKind = "Viduv_Vidazi_LiveActivity";

    // The container background, with the entry view inside it.
    class WidgetContainer final : public platform::View {
    public:
        WidgetContainer(std::shared_ptr<platform::View> content, platform::Color background)
            : m_content(std::move(content))
        {
            setBackgroundColor(background);
            addSubview(m_content);
        }
        // The content gets the whole bounds, so any margin has to come from the entry view's own
        // padding.
        void layoutSubviews() override { m_content->setFrame(bounds()); }

    private:
        std::shared_ptr<platform::View> m_content;
    };

    // Kinds are compared with the same constants the table uses. A new widget needs both a row
    // there and a branch here; with the row alone it ends in the null at the bottom.
    std::shared_ptr<platform::View> entryView(const WidgetConfiguration& configuration, WidgetFamily family,
        const WidgetManager& manager, const std::optional<PageEntity>& page, IntentHandler handler)
    {
        WidgetEntry entry { platform::Date::now() };
        auto kind = configuration.kind;
        if (kind == kShortcutsKind)
            return std::make_shared<Viduv_Vidazi_WidgetsEntryView>(entry, family, std::move(handler));
        if (kind == kQuickstarterKind)
            return std::make_shared<QuickstarterWidgetEntryView>(entry, family, manager, std::move(handler));
        if (kind == kFavoritesKind)
            return std::make_shared<FavoritesWidgetEntryView>(entry, family, manager, std::move(handler));
        if (kind == kShortcutsQuickstarterKind)
            return std::make_shared<ShortcutsQuickstarterWidgetEntryView>(entry, family, manager, std::move(handler));
        if (kind == kPageKind) {
            // The page widget takes its entry from the provider instead of the one stamped above.
            // front() relies on the timeline holding at least one entry.
            auto timeline = PageProvider().timeline({ page });
            return std::make_shared<PageWidgetEntryView>(timeline.entries.front(), family, std::move(handler));
        }
        return nullptr;
    }

} // namespace

bool WidgetConfiguration::supports(WidgetFamily family) const
{
    // An empty family list supports nothing, which is why the live activity never gets a view from
    // makeWidgetView.
    return std::ranges::find(families, family) != families.end();
}

const std::vector<WidgetConfiguration>& widgetBundle()
{
    using enum WidgetFamily;
    // Built on the first call and constant afterwards, so pointers and references to its rows stay
    // valid while the program runs. The extra true in the last row sets isActivity, which the
    // other rows leave false.
    static const std::vector<WidgetConfiguration> s_bundle {
        { kShortcutsKind, "Shortcuts", "Shortcuts for Viduv Vidazi", { Small, Medium, Large }, false,
            platform::Color::secondarySystemFill(), ReloadPolicy::AtEnd },
        { kQuickstarterKind, "Quickstarter", "Shows the Quickstarter Bookmarks", { Small, Medium, Large }, true,
            platform::Color::tertiarySystemFill(), ReloadPolicy::AtEnd },
        { kFavoritesKind, "Favorites", "Shows the Favorite Bookmarks", { Small, Medium, Large }, true,
            platform::Color::tertiarySystemFill(), ReloadPolicy::AtEnd },
        { kShortcutsQuickstarterKind, "Shortcuts & Quickstarter", "Shows Shortcuts and Quickstarter Bookmarks",
            { Large }, false, platform::Color::tertiarySystemFill(), ReloadPolicy::AtEnd },
        { kPageKind, "Page", "Shows a Web Page", { Small, Large }, true, platform::Color::tertiarySystemFill(),
            ReloadPolicy::Never },
        { kLiveActivityKind, "", "", {}, false, platform::Color::clear(), ReloadPolicy::Never,
            true },
    };
    return s_bundle;
}

const WidgetConfiguration* widgetConfiguration(std::string_view kind)
{
    // This must stay a reference: the returned pointer leads into the vector, and a copy would be
    // gone on return.
    auto& bundle = widgetBundle();
    auto found = std::ranges::find(bundle, kind, &WidgetConfiguration::kind);
    return found == bundle.end() ? nullptr : &*found;
}

std::shared_ptr<platform::View> makeWidgetView(const WidgetConfiguration& configuration, WidgetFamily family,
    const WidgetManager& manager, const std::optional<PageEntity>& page, IntentHandler handler)
{
    // Checked before building, because the entry views do not refuse a family themselves.
    // Shortcuts & Quickstarter asked for Small gives null here, while its view would build the
    // same panel for any family.
    if (!configuration.supports(family))
        return nullptr;
    auto content = entryView(configuration, family, manager, page, std::move(handler));
    if (!content)
        return nullptr;
    return std::make_shared<WidgetContainer>(std::move(content), configuration.containerBackground);
}

} // namespace vu::widgets
