#pragma once

#include "foundation/url/WebURL.h"
#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Image;
class URLRequest;
class URLSession;
class URLSessionDataTask;
}

namespace vu {

// The user's search engines: the records of "searchengine.plist", each a title, a search
// address template whose first "%@" stands for the encoded term, an icon name, a keyword
// ("shortcut") and the mark of the default engine. It turns a term into a search address,
// gives every engine an icon (one of the app's "SE_" images, a picture the offering page
// gave, or the site's favicon, downloaded once into the user's icon folder), merges and
// imports engine lists, and asks the search-suggestion service and the reverse image search.
//
// Records keep only http and https templates: any other is dropped when the list loads and
// refused when a record is stored.
class SearchEngines final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "searchengine.plist";
    static constexpr std::string_view kLegacyStorageName = "searchengines.plist";
    static constexpr std::string_view kDefaultsResourceName = "SearchEngines";
    // The name of the iCloud copy, and of the list the Wi-Fi transfer server offers.
    static constexpr std::string_view kDefaultFileName = "SearchEngines.plist";
    static constexpr std::string_view kIconFolderName = "SearchIcons";
    static constexpr std::string_view kFallbackIconName = "magnifyingglass.circle";
    // Icon names that begin so name images among the app's resources.
    static constexpr std::string_view kResourceIconPrefix = "SE_";
    static constexpr int kIconSize = 50;
    static constexpr double kIconDownloadTimeout = 30;
    // Pictures sent to the reverse image search fit this square and are JPEG of this quality.
    static constexpr int kImageSearchSize = 400;
    static constexpr double kImageSearchQuality = 0.5;

    // Record keys.
    static constexpr std::string_view kTitleKey = "title";
    static constexpr std::string_view kURLKey = "url";
    static constexpr std::string_view kIconKey = "icon";
    static constexpr std::string_view kShortcutKey = "shortcut";
    static constexpr std::string_view kDefaultKey = "default";

    // Keys of the editor's add menu.
    static constexpr std::string_view kSetAsDefaultAction = "setAsDefault";
    static constexpr std::string_view kAddDefaultAction = "addDefault";
    static constexpr std::string_view kAddSearchEngineAction = "addSearchEngine";

    using SuggestionsDelivery = std::function<void(Suggestions)>;

    // The icon folder is the caches folder's "SearchIcons" + the user's identifier, created
    // here; without a caches folder there is none and icons are neither stored nor read.
    SearchEngines(User*, std::optional<std::filesystem::path> userFolder);
    ~SearchEngines() override;

    const std::optional<std::filesystem::path>& cacheFolder() const { return m_cacheFolder; }
    // The session the favicons, the search suggestions and their replies go through; the
    // process-wide one unless set.
    const std::shared_ptr<platform::URLSession>& urlSession() const { return m_session; }
    void setURLSession(std::shared_ptr<platform::URLSession>);

    // Icons.
    std::shared_ptr<platform::Image> iconImage(std::string_view iconName) const;
    // The record's icon, else the fallback image.
    std::shared_ptr<platform::Image> itemIcon(const platform::Dictionary&) const;
    // A resource name unchanged, a cached icon's file path; nothing without either.
    std::optional<std::string> iconPath(const platform::Dictionary&) const;
    // The record's icon name: its own, the built-in table's for its title or template, else
    // (with `fetch`) the name of its favicon, whose download starts.
    std::optional<std::string> iconName(const platform::Dictionary&, bool fetch) const;
    // Starts the download of the template site's favicon and answers its file name at once.
    std::optional<std::string> fetchIcon(std::string_view urlTemplate) const;
    // The record with an icon name, as every stored record gets it.
    platform::Dictionary completeItem(const platform::Dictionary&) const;

    // The default engine: the first record marked so.
    std::optional<int> defaultEngineIndex() const;
    // Marks exactly that record (none: no record) without an iCloud export of its own.
    void setDefaultEngineIndex(std::optional<int>);
    std::optional<std::string> defaultEngineTitle() const;
    std::shared_ptr<platform::Image> defaultEngineIcon() const;

    // {"title", "url", "icon" (when set), "defaultIcon", "default": "1" for the default}, for
    // the start page and the engine menu; nothing for a record without title or template.
    std::optional<platform::Dictionary> engineInfo(int index) const;
    std::vector<platform::Dictionary> engineInfos() const;

    // The search address of a term: the engine at the index, else the first whose template
    // contains the hint, else (with keywords) the engine whose keyword is the term's first
    // word, which is then dropped from the term, else the default engine.
    std::optional<WebURL> searchURL(std::string_view term, bool useKeywords,
        std::optional<std::string_view> engineHint = std::nullopt, std::optional<int> engineIndex = std::nullopt) const;

    // Adds the factory engines that the list lacks, by template, and their keywords to the
    // engines that have none.
    void installDefaults();
    // An engine a page offers, with the page's icon when it gave one.
    void addEngine(std::string_view urlTemplate, std::string_view title, const platform::Image* image);

    // Search suggestions: one request at a time, each cancelling the one before; the
    // delivery comes on the main loop only when a reply body arrived.
    std::optional<platform::URLRequest> requestSuggestions(std::string_view text) const;
    void fetchSuggestions(std::string_view text, int maximum, SuggestionsDelivery);
    bool hasRunningSuggestionRequest() const { return m_suggestionsTask != nullptr; }

    // The user's store (User::searchEngines).
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

    // Reverse image search by upload: the request to open, nothing when the picture does not
    // encode.
    std::optional<platform::URLRequest> searchImageByUpload(const platform::Image&) const;

    // The collection's hooks.
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyStorageName); }
    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> defaultsResourceName() const override { return std::string(kDefaultsResourceName); }
    std::optional<std::string> iCloudFileName() const override { return std::string(kDefaultFileName); }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return canEdit(); }
    bool allowsEditing() const override { return canEdit(); }
    bool allowsDeleting() const override { return canEdit(); }
    bool isSingleChoice() const override { return true; }
    void didLoad() override;
    platform::Dictionary prepareItem(const platform::Dictionary& record) const override { return completeItem(record); }
    void appendItem(const platform::Dictionary&) override;
    void willRemoveItem(const platform::Dictionary&) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;
    // The engine's title, template, keyword in brackets, icon and default mark.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(
        std::optional<std::string_view> key, std::optional<int>) const override;
    void performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion) override;
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;
    void cancelSuggestions() override;
    void startSuggestions(std::string_view term, int limit, bool, bool, SuggestionsCompletion completion) override
    {
        fetchSuggestions(term, limit, std::move(completion));
    }

private:
    bool canEdit() const;
    // Where the record's icon is cached; nothing for a resource icon or a name that is no
    // single file name.
    std::optional<std::filesystem::path> cachedIconFile(std::string_view iconName) const;
    void removeCachedIcon(const platform::Dictionary&) const;
    void storeRecord(int index, const platform::Dictionary&);
    void appendCompleted(const platform::Dictionary&);
    void markDefaultEngineByTemplate(std::string_view normalizedTemplate);
    void handleSuggestionReply(std::shared_ptr<platform::URLSessionDataTask>, std::uint64_t request,
        std::optional<platform::Data>, std::optional<std::string> contentType, int maximum, SuggestionsDelivery);
    void deliverSuggestions(std::uint64_t request, Suggestions, const SuggestionsDelivery&);

    std::optional<std::filesystem::path> m_cacheFolder;
    std::shared_ptr<platform::URLSession> m_session;
    std::shared_ptr<platform::URLSessionDataTask> m_suggestionsTask;
    // Requests are numbered; replies are read off the main loop and may finish out of order,
    // so a reply older than one already delivered is dropped.
    std::uint64_t m_lastSuggestionRequest { 0 };
    std::uint64_t m_lastDeliveredSuggestions { 0 };
    // Expires with the collection; downloads and replies that arrive later hold it weakly.
    std::shared_ptr<SearchEngines*> m_anchor;
};

// The text as a search address wants it: everything outside the characters a query may hold,
// and "&" and "=", percent-encoded as UTF-8 ("a b&c" gives "a%20b%26c").
std::string encodedSearchTerm(std::string_view);

} // namespace vu
