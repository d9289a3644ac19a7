#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
class UserDefaults;
}

namespace vu::widgets {

// A page the user pinned to the page widget, as the app stored it: its address, its title and a
// snapshot in two sizes (the small one is the large one when the app stored none that decodes).
struct WidgetPage {
    std::string url;
    std::string title;
    std::shared_ptr<platform::Image> image;
    std::shared_ptr<platform::Image> imageSmall;
};

// The picture the bytes hold, when the image decoder reads them; nothing otherwise (a header of a
// known format with a broken body included).
std::shared_ptr<platform::Image> decodedImage(const platform::Data&);

// The reader of what the app writes into the app group's defaults for the widgets: favourite
// bookmarks, start-page tiles and pinned pages. Every call reads the suite afresh (the defaults
// notice when the app has replaced its file), so a view drawn after the app wrote shows the new
// lists; nothing is cached or written back. Not the app's writer of the same name.
class WidgetManager {
public:
    static constexpr std::string_view kFavoritesKey = "widget_favorites";
    static constexpr std::string_view kQuickstarterKey = "widget_quickstarter";
    static constexpr std::string_view kPagesKey = "widget_pages";
    static constexpr std::string_view kDefaultPageTitle = "Viduv Vidazi";

    // The app group's suite of the current data root, opened on first use.
    static WidgetManager& shared();
    // Reads the suite given; none reads as a suite without values.
    explicit WidgetManager(platform::UserDefaults*);

    platform::UserDefaults* userDefaults() const { return m_userDefaults; }

    // The stored list when it is an array of dictionaries, else nothing.
    std::optional<platform::Array> favorites() const;
    std::optional<platform::Array> quickstarter() const;
    // The usable pages in stored order; the default page when there is none. Never empty.
    std::vector<WidgetPage> pages() const;

    // The product's web site under the extension's icon.
    static WidgetPage defaultPage();

private:
    std::optional<platform::Array> itemList(std::string_view key) const;

    platform::UserDefaults* m_userDefaults { nullptr };
};

} // namespace vu::widgets
