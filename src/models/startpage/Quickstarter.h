#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
class LocationProvider;
class URL;
class URLSession;
class ViewController;
} // namespace platform

namespace vu {

class CommandTab;

// The user's start page: groups {"gid", "title", "childs": [tile], "filters"} in page order, each
// tile {"id", "url", "title", "key", "modified", "favIcon"} in tile order. It keeps its file, the
// file's companions and the tiles' pictures in the folder "quickstarter" of the user's folder;
// a tile's pictures are named after its "id" ("<id>.jpg" the snapshot, "<id>.fav" the favicon).
// The store posts no notices: screens reload after calling it, the page through its scheme.
class Quickstarter final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "quickstarterBookmarks.plist";
    static constexpr std::string_view kLegacyFileName = "quickstarter.plist";
    static constexpr std::string_view kFileName = "Quickstarter.plist";
    static constexpr std::string_view kFolderName = "quickstarter";
    static constexpr std::string_view kDefaultId = "unsorted";
    // The age after which a tile's snapshot is taken again.
    static constexpr double kUpdateInterval = 1800.0;
    static constexpr double kSnapshotQuality = 0.7;

    Quickstarter(User*, std::optional<std::filesystem::path> userFolder);
    ~Quickstarter() override;

    std::string defaultFileName() const { return std::string(kFileName); }
    std::string defaultId() const { return std::string(kDefaultId); }
    double updateInterval() const { return kUpdateInterval; }
    const std::optional<std::filesystem::path>& quickstarterFolder() const { return m_quickstarterFolder; }

    // The comparison key of an address: lower case, without "http://" or "https://" and then
    // without a leading "m." or "www."; any other text is its own key.
    static std::string keyForURL(std::string_view address);
    // Now in whole seconds since the reference date: what tile ids are made of.
    static std::int64_t wholeSecondsNow();

    // Groups. An index names nothing unless it lies inside the list.
    std::optional<platform::Dictionary> groupAt(int index) const;
    std::optional<int> indexOfGroup(std::string_view gid) const;
    // The default group's index, or 0 when no group carries "unsorted".
    int defaultIndex() const;
    platform::Dictionary addGroup(std::optional<std::string> title, std::optional<std::string> gid);
    void replaceGroup(platform::Dictionary group, int index, bool backup);
    void removeGroup(int index, bool keepTiles);

    // Tiles.
    struct FoundTile {
        platform::Dictionary tile;
        int groupIndex { 0 };
    };
    std::optional<FoundTile> findTile(std::string_view address) const;
    void addPage(const platform::URL&, std::optional<std::string> title, int position, bool append, int groupIndex,
        bool toDefaultGroup);
    // Adds the tab's page, asking for the group over the presenter when there are two or more;
    // the completion runs only when a tile was added.
    void addPageInteractive(CommandTab&, platform::ViewController* presenter, std::function<void()> completion);
    void updateTile(platform::Dictionary tile, int groupIndex, bool backup);
    void removeTile(int tileIndex, int groupIndex);
    void moveTile(int tileIndex, int fromGroup, int toPosition, int toGroup);
    void moveTileWithId(std::string_view id, int fromGroup, int toGroup);
    // {"title", "url"} of every tile of every group, in page order, hidden groups included.
    platform::Array watchItems() const;

    // Tile pictures.
    enum class ImageKind { snapshot, favicon };
    std::optional<std::filesystem::path> imageFileURL(ImageKind, std::string_view id) const;
    struct TileImage {
        std::optional<platform::Dictionary> tile;
        std::shared_ptr<platform::Image> image;
    };
    TileImage tileWithImage(int tileIndex, int groupIndex) const;
    // The pictures in the order the user's "quickstarterIconType" prefers.
    std::vector<ImageKind> preferredImageKinds() const;
    void deleteTileImages(std::string_view id);
    void updateTileSnapshot(CommandTab&);
    void takeTileSnapshot(CommandTab&, platform::Dictionary tile, int groupIndex, bool backup);
    void fetchFavicon(const platform::URL&, std::string_view id);
    void ensureFavicon(const platform::Dictionary& tile);
    // The session favicons are fetched with; the shared one unless a test sets another.
    void setURLSession(platform::URLSession* session) { m_urlSession = session; }

    // The page (quickstarter.html with its placeholders filled) and the groups text that
    // "setGroups([" … "])" takes.
    std::string pageHTML();
    std::string groupsText() const;

    // Group visibility: the place rules read the location provider's last known location.
    platform::LocationProvider* locationManager() const;
    bool isGroupVisible(const platform::Dictionary& group) const;

    // The start page's engines: the active and hidden lists of the settings, kept in step with
    // the user's search engines.
    void syncSearchEngines();
    void hideSearchEngine(int index);
    void showSearchEngine(int index);
    std::string searchEnginesText(const std::vector<platform::Dictionary>& engines) const;

    // The export file: the groups without "childs" and with "url" "quick", then every tile with
    // its "groupId" and an integer "id". The import merges it into the start page or replaces
    // the start page with it; false, and no change, for a file that is not such a list.
    std::optional<platform::Data> exportData() const override;
    bool importData(const platform::Data*, std::optional<std::string_view> name, bool merge);
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;

    // The collection.
    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<std::string> defaultsResourceName() const override { return std::string("Quickstarter"); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    void didLoad() override;
    void didSave() override;
    bool keepsUserBackups() const override;
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kFileName); }
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    // Moves the engine at the index from one list of the start page to the other.
    void moveSearchEngine(int index, bool toActive);
    // A new tile for a page: its id is the first free whole second from now, so that two tiles
    // never share picture files.
    platform::Dictionary makeTile(const platform::URL&, std::string title) const;
    std::string freeTileId(std::int64_t seconds) const;
    // The tiles of the group at a valid index when it has a tile list.
    std::optional<platform::Array> tilesOfGroup(int index) const;
    void storeTiles(int groupIndex, platform::Array tiles, bool backup);
    void indexPage(const platform::Dictionary& tile);
    void removeFromSpotlight(const platform::Dictionary& tile);
    bool hasLoadableImage(std::string_view id) const;
    void importGroups(const platform::Array& groups);
    void mergeTiles(platform::Array tiles);
    void replaceTiles(const platform::Array& groups, platform::Array tiles);

    std::optional<std::filesystem::path> m_quickstarterFolder;
    platform::URLSession* m_urlSession { nullptr };
};

// Whether one visibility rule of a group's "filters" holds now; the store gives the place rules
// their location and may be gone.
bool matchesVisibilityRule(const platform::Dictionary& rule, const Quickstarter* store);

// A tile's or group's text member, the empty text when it is missing or not a text.
std::string_view recordText(const platform::Dictionary&, std::string_view key);
// The tiles of a group: its "childs" when that is an array.
const platform::Array* tilesOf(const platform::Dictionary& group);

} // namespace vu
