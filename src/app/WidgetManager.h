#pragma once

#include "users/collections/ItemsCollection.h"
#include "platform/ui/Geometry.h"
#include "users/UserOwnedStore.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class Image;
class UserDefaults;
}

namespace vu {

class ShellTab;

// What the home-screen widgets show of a user, copied into the app group's defaults: the
// favourite bookmarks ("widget_favorites"), the start-page tiles ("widget_quickstarter") and
// the pages the user pinned to the widget ("widget_pages"). It is also the list of pinned pages,
// kept in "WidgetBookmarks.plist" in the user's folder and edited in the collection editor.
// Private tabs are never pinned. Main loop only.
class WidgetManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "WidgetBookmarks.plist";
    static constexpr std::string_view kFavoritesKey = "widget_favorites";
    static constexpr std::string_view kQuickstarterKey = "widget_quickstarter";
    static constexpr std::string_view kPagesKey = "widget_pages";
    static constexpr double kUpdateDelay = 1.0;
    static constexpr std::size_t kMaximumFavorites = 14;
    static constexpr std::size_t kMaximumTiles = 16;
    static constexpr double kSnapshotSide = 512;
    static constexpr double kSmallSnapshotSide = 256;
    static constexpr double kSnapshotQuality = 0.25;
    static constexpr double kTileImageQuality = 0.7;

    // Loads the pinned pages, opens the app group's suite and schedules a first write.
    WidgetManager(User*, std::optional<std::filesystem::path> userFolder);
    ~WidgetManager() override;

    bool isUpdating() const { return m_isUpdating; }

    // Rewrites the three lists a second after the first of any number of requests.
    void scheduleUpdate();
    // Writes the three lists now (nothing for the guest and the kiosk user) and reloads the
    // widgets.
    void writeWidgetData();
    // Removes the three lists, so the widgets show nothing of a user who left.
    void clearWidgetData();
    // Pins the tab's page with a snapshot; a private tab is not pinned.
    void addPage(std::shared_ptr<ShellTab>);
    // The snapshot's arrival: the record replaces the page's earlier one or is appended.
    void storePageSnapshot(const std::shared_ptr<platform::Image>&, ShellTab&);

    // The collection.
    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    void removeItem(int index) override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    void flushStore() override { flush(); }

    // The size an image of `size` points takes to fit a square of `side` points.
    static platform::Size fittedSize(platform::Size, double side);

private:
    platform::Array favoriteElements() const;
    platform::Array quickstarterElements() const;
    void writeList(std::string_view key, platform::Array) const;
    void didUpdate();

    platform::UserDefaults* m_userDefaults { nullptr };
    bool m_isUpdating { false };
    std::unique_ptr<platform::Timer> m_updateTimer;
};

} // namespace vu
