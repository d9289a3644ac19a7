/*
 * Keeps a user's search engines as dictionary records and turns a term into the address to load.
 * Records pass a check of their template when they are loaded, appended or replaced, and a change
 * of the default engine goes through the same replacement. A record names its icon, which is
 * either an app resource or a file in a cache folder per user that favicon downloads fill. Network
 * callbacks reach the collection through m_anchor, which the destructor clears, and suggestion
 * requests are numbered so that an older reply cannot follow a newer one.
 */
#include "models/addressbar/search/SearchEngines.h"

#include "models/addressbar/search/EngineIconImages.h"
#include "models/addressbar/search/ReverseImageSearch.h"
#include "models/addressbar/search/SearchSuggestions.h"
#include "foundation/url/QueryValue.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Image.h"
#include "ui/tables/SearchEngineCell.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <array>
#include <fmt/format.h>

namespace vu {

namespace {

// The keys are in lower case because they are compared with a lowered title. The table is searched
// from the top, so a word must stand before any shorter word it contains: "youtube" comes before
// "you", which would match it too.
struct BuiltInIcon {
    std::string_view key;
    std::string_view iconName;
};

// The app's images of well-known engines, found by a word of the engine's title or template.
// "Ecosia" names no resource: its picture, when one is wanted, is a file of the icon folder.
constexpr std::array<BuiltInIcon, 25> kBuiltInIcons { {
    { "duckduckgo", "SE_DDG" },
    { "google", "SE_Google" },
    { "presearch", "SE_Presearch" },
    { "youtube", "SE_YouTube.png" },
    { "you", "SE_You" },
    { "brave", "SE_Brave" },
    { "gigablast", "SE_Gigablast" },
    { "mojeek", "SE_Mojeek" },
    { "yahoo", "SE_Yahoo" },
    { "bing", "SE_Bing" },
    { "ecosia", "Ecosia" },
    { "wolfram", "SE_Wolfram" },
    { "qwant", "SE_Qwant" },
    { "lycos", "SE_Lycos" },
    { "naver", "SE_Naver" },
    { "yandex", "SE_Yandex" },
    { "baidu", "SE_Baidu" },
    { "wikipedia", "SE_Wikipedia" },
    { "ebay", "SE_Ebay" },
    { "startpage", "SE_SP" },
    { "imdb", "SE_IMDb" },
    { "metacritic", "SE_Metacritic" },
    { "thesaurus", "SE_Thesaurus" },
    { "dictionary", "SE_Dict.png" },
    { "amazon", "SE_Amazon" },
} };

constexpr std::string_view kDefaultIconKey = "defaultIcon";
constexpr std::string_view kNotificationSuffix = ".vureduvaraz.searchengine";
constexpr double kSuggestionRequestTimeout = 60;

// Null stands both for a missing key and for a value that is no text. The pointer leads into the
// record, so the record must outlive its use.
const std::string* storedText(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value ? value->string() : nullptr;
}

// For callers to whom a missing text and an empty one mean the same. The view lives no longer than
// the record.
std::string_view textOrEmpty(const platform::Dictionary& record, std::string_view key)
{
    auto* value = storedText(record, key);
    return value ? std::string_view(*value) : std::string_view();
}

// Only a stored boolean true counts. The text "1" that engineInfo hands out under the same key
// would not be taken for a mark.
bool isMarkedDefault(const platform::Dictionary& record)
{
    auto* value = platform::find(record, SearchEngines::kDefaultKey);
    return value && value->isBoolean() && value->boolValue();
}

// A template the browser may store: a web address. Scripts and other schemes are refused, so
// that no search runs anything but a page load.
bool isWebTemplate(std::string_view urlTemplate)
{
    auto lower = platform::asciiLowercased(urlTemplate);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// What a list keeps when it loads: a web template with more than its scheme.
bool isLoadableTemplate(std::string_view urlTemplate)
{
    return isWebTemplate(urlTemplate) && urlTemplate.size() > 8;
}

bool isStorable(const platform::Dictionary& record)
{
    return isWebTemplate(textOrEmpty(record, SearchEngines::kURLKey));
}

bool isResourceIcon(std::string_view iconName)
{
    return iconName.starts_with(SearchEngines::kResourceIconPrefix);
}

// An icon name names one file of the icon folder: never a path that leads out of it.
bool isSingleFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

std::string resourceImageName(std::string_view iconName)
{
    // The image is looked up without its ending: "SE_YouTube.png" becomes "SE_YouTube".
    if (iconName.ends_with(".png"))
        iconName.remove_suffix(4);
    return std::string(iconName);
}

std::optional<std::string> builtInIconName(std::string_view title, std::string_view urlTemplate)
{
    auto lowerTitle = platform::asciiLowercased(title);
    for (const auto& icon : kBuiltInIcons) {
        // The first entry found in either text wins. The title is lowered for this, while the
        // template is compared as stored.
        if (lowerTitle.contains(icon.key) || urlTemplate.contains(icon.key))
            return std::string(icon.iconName);
    }
    return std::nullopt;
}

// fetchIcon and addEngine read the host of the result, and fetchIcon its scheme, without testing
// them. The checks here are what makes that possible.
std::optional<platform::URL> parsedTemplate(std::string_view urlTemplate)
{
    auto url = platform::URL::create(urlTemplate);
    if (!url || !url->scheme() || !url->host())
        return std::nullopt;
    return url;
}

// The name depends on the host alone, so engines on the same host share one cached file.
std::string favIconFileName(const std::string& host)
{
    return "se_" + host + ".png";
}

// The seconds since 2001 in the shortest form that reads back as the same number.
std::string currentTimeText()
{
    return fmt::format("{}", platform::Date::now().timeIntervalSinceReferenceDate());
}

} // namespace

std::string encodedSearchTerm(std::string_view term) { return encodedQueryValue(term); }

// The anchor is a shared cell that holds this object's address. Callbacks keep a weak pointer to
// the cell and test both the cell and the address in it before they call back.
SearchEngines::SearchEngines(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
    , m_session(platform::URLSession::shared())
    , m_anchor(std::make_shared<SearchEngines*>(this))
{
    auto caches = StorageManager::shared().cacheFolder();
    // m_cacheFolder then stays empty, and cachedIconFile gives no path: icons are neither read
    // from a cache nor written to one.
    if (!caches || !user)
        return;
    m_cacheFolder = *caches / kIconFolderName / user->id();
    std::error_code error;
    // A failure is reported through the error code instead of an exception, so the list can be
    // used even if the folder cannot be made.
    std::filesystem::create_directories(*m_cacheFolder, error);
}

// The anchor is cleared before the request is cancelled, so a callback that the cancelling sets
// off, or one that comes later, reads null and stops.
SearchEngines::~SearchEngines()
{
    *m_anchor = nullptr;
    cancelSuggestions();
}

void SearchEngines::setURLSession(std::shared_ptr<platform::URLSession> session)
{
    // A null session falls back to the shared one, because fetchIcon and fetchSuggestions use
    // m_session without a check.
    m_session = session ? std::move(session) : platform::URLSession::shared();
}

// MARK: The collection

iCloudSyncModeType SearchEngines::iCloudSyncMode() const
{
    if (!user())
        return iCloudSyncModeType::off;
    auto& settings = user()->settings();
    return settings.iCloudEnabled() ? settings.iCloudSyncSearchEngines() : iCloudSyncModeType::off;
}

void SearchEngines::setICloudSyncMode(iCloudSyncModeType mode)
{
    if (user())
        user()->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncSearchEngines");
}

std::optional<std::string> SearchEngines::title() const
{
    return localizedString("SearchEngines");
}

bool SearchEngines::canEdit() const
{
    // The right matters only for a user with login sessions; a list without a user, or a user
    // without sessions, can be edited in any case.
    return !user() || user()->canEditSearchEnginesAndModules() || user()->loginSessions().empty();
}

void SearchEngines::didLoad()
{
    auto& records = mutableItems();
    // Runs from the end, so that erasing a record does not shift those still to be checked.
    for (auto position = records.size(); position-- > 0;) {
        auto* record = records[position].dictionary();
        if (!record || !isLoadableTemplate(textOrEmpty(*record, kURLKey)))
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

void SearchEngines::appendItem(const platform::Dictionary& record)
{
    // A record with another kind of template is dropped without notice, so a caller that takes the
    // last row for the new one must pass a web template.
    if (isStorable(record))
        ItemsCollection::appendItem(record);
}

// Installed defaults, imports and added engines all enter the list here, which puts them under the
// template check of appendItem.
void SearchEngines::appendCompleted(const platform::Dictionary& record)
{
    appendItem(record);
}

void SearchEngines::willRemoveItem(const platform::Dictionary& record)
{
    removeCachedIcon(record);
}

void SearchEngines::removeCachedIcon(const platform::Dictionary& record) const
{
    // Resource icons and unusable names yield no path, so nothing but a file directly in the cache
    // folder can be deleted. A file that is already gone is no error.
    auto file = cachedIconFile(textOrEmpty(record, kIconKey));
    if (!file)
        return;
    std::error_code error;
    std::filesystem::remove(*file, error);
}

// The two flags of the caller are not used: the first is replaced by whether the template changed,
// the second by true.
void SearchEngines::replaceItem(int index, const platform::Dictionary& record, bool, bool)
{
    if (index < 0 || index >= count() || !isStorable(record))
        return;
    auto old = item(index);
    bool templateChanged = !old || textOrEmpty(*old, kURLKey) != textOrEmpty(record, kURLKey);
    // A changed template names another site, so its cached favicon goes.
    ItemsCollection::replaceItem(index, record, templateChanged, true);
}

void SearchEngines::storeRecord(int index, const platform::Dictionary& record)
{
    replaceItem(index, record, false, true);
}

// Changes the mark of one engine and leaves the marks of the others alone, unlike
// setDefaultEngineIndex. A call for all engines does nothing.
void SearchEngines::setEnabled(int index, bool all, bool enabled)
{
    if (all || index < 0 || index >= count())
        return;
    auto record = *item(index);
    // Switching off stores false here, while setDefaultEngineIndex erases the key; isMarkedDefault
    // reads both as unmarked.
    record.insert_or_assign(std::string(kDefaultKey), platform::Value(enabled));
    // The earlier state of the lock is put back afterwards, so a caller that already holds it
    // still does when this returns.
    bool wasLocked = iCloudExportLock();
    setICloudExportLock(true);
    storeRecord(index, record);
    setICloudExportLock(wasLocked);
}

std::vector<platform::Dictionary> SearchEngines::addActions(
    std::optional<std::string_view> key, std::optional<int>) const
{
    if (key == kSetAsDefaultAction)
        return {};
    return {
        { { "title", platform::Value(localizedString("InstallDefaults")) },
            { "key", platform::Value(kAddDefaultAction) } },
        { { "title", platform::Value(localizedString("AddSearchEngine")) },
            { "key", platform::Value(kAddSearchEngineAction) } },
    };
}

void SearchEngines::performAddAction(
    std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto key = textOrEmpty(action, "key");
    // Needs the index of an engine. No row is added, and completion is not called on this path.
    if (key == kSetAsDefaultAction) {
        if (!index)
            return;
        setDefaultEngineIndex(index);
        AlertController::postLocalNotification(std::nullopt, localizedString("DefaultSearchEngineWasChanged"),
            platform::Bundle::reverseDomainPrefix() + std::string(kNotificationSuffix), true);
        return;
    }
    if (key == kAddDefaultAction) {
        installDefaults();
        // The defaults may add several rows or none, so no single row is reported.
        if (completion)
            completion(std::nullopt);
        return;
    }
    appendCompleted({ { std::string(kTitleKey), platform::Value(localizedString("SearchEngine")) },
        { std::string(kURLKey), platform::Value("https://") } });
    if (completion)
        completion(count() - 1);
}

// MARK: Icons

std::optional<std::filesystem::path> SearchEngines::cachedIconFile(std::string_view iconName) const
{
    // Reading, writing and deleting cached icons all get their path here, so this name check
    // covers the three of them.
    if (!m_cacheFolder || isResourceIcon(iconName) || !isSingleFileName(iconName))
        return std::nullopt;
    return *m_cacheFolder / iconName;
}

std::shared_ptr<platform::Image> SearchEngines::iconImage(std::string_view iconName) const
{
    if (!isSingleFileName(iconName))
        return nullptr;
    // Resource icons must be handled before the cache, because cachedIconFile gives no path for
    // them.
    if (isResourceIcon(iconName))
        return platform::Image::named(resourceImageName(iconName));
    auto file = cachedIconFile(iconName);
    if (!file)
        return nullptr;
    auto image = platform::Image::fromFile(*file);
    return image ? *image : nullptr;
}

std::shared_ptr<platform::Image> SearchEngines::itemIcon(const platform::Dictionary& record) const
{
    if (auto image = iconImage(textOrEmpty(record, kIconKey)))
        return image;
    // The fallback name is tried as a system symbol first and then as a named image.
    if (auto symbol = platform::Image::systemImage(kFallbackIconName))
        return symbol;
    return platform::Image::named(kFallbackIconName);
}

std::shared_ptr<CollectionCell> SearchEngines::makeCell(const platform::Dictionary& record, int)
{
    auto* title = storedText(record, kTitleKey);
    auto* urlTemplate = storedText(record, kURLKey);
    if (!title || !urlTemplate)
        return std::make_shared<CollectionCell>();
    auto shortcut = textOrEmpty(record, kShortcutKey);
    // Without a shortcut the cell gets no text at all instead of empty brackets.
    auto shortcutText = shortcut.empty() ? std::nullopt : std::optional(fmt::format("[{}]", shortcut));
    return SearchEngineCell::makeCell(
        *title, *urlTemplate, std::move(shortcutText), itemIcon(record), false, dictionaryBool(kDefaultKey, record));
}

// A resource icon is answered by its bare name and a cached one by its full path. Whether the
// cached file exists is not checked.
std::optional<std::string> SearchEngines::iconPath(const platform::Dictionary& record) const
{
    auto iconName = textOrEmpty(record, kIconKey);
    if (!isSingleFileName(iconName))
        return std::nullopt;
    if (isResourceIcon(iconName))
        return std::string(iconName);
    auto file = cachedIconFile(iconName);
    return file ? std::optional(file->string()) : std::nullopt;
}

// Tries the icon stored in the record, then the built-in table, and starts a download only if both
// fail and fetch is set. A name that comes from a download can precede its file.
std::optional<std::string> SearchEngines::iconName(const platform::Dictionary& record, bool fetch) const
{
    if (auto icon = textOrEmpty(record, kIconKey); isSingleFileName(icon))
        return std::string(icon);
    auto* title = storedText(record, kTitleKey);
    auto* urlTemplate = storedText(record, kURLKey);
    if (!title || !urlTemplate)
        return std::nullopt;
    if (auto builtIn = builtInIconName(*title, *urlTemplate))
        return builtIn;
    return fetch ? fetchIcon(*urlTemplate) : std::nullopt;
}

std::optional<std::string> SearchEngines::fetchIcon(std::string_view urlTemplate) const
{
    auto url = parsedTemplate(urlTemplate);
    if (!url)
        return std::nullopt;
    // The favicon of the site the template searches, on the template's own port.
    auto address = platform::URL::create(*url->scheme() + "://" + *url->hostWithPort() + "/favicon.ico");
    if (!address)
        return std::nullopt;
    auto name = favIconFileName(*url->host());

    platform::URLRequest request(
        *address, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kIconDownloadTimeout);
    std::weak_ptr<SearchEngines*> anchor = m_anchor;
    auto task = m_session->dataTask(std::move(request), [anchor, name](std::optional<platform::Data> body, auto, auto) {
        auto collection = anchor.lock();
        if (!body || !collection || !*collection)
            return;
        // The path is worked out when the reply arrives, and without one the body is not decoded.
        auto file = (*collection)->cachedIconFile(name);
        // The status of the reply is not looked at. An error page in place of an icon is no
        // picture, so it gives no PNG and no file is written.
        auto png = file ? pngFittingIn(*body, kIconSize) : std::nullopt;
        if (png)
            (void)platform::writeFileAtomically(*file, *png);
    });
    task->resume();
    // The name is returned while the download is still running. Until the file exists, itemIcon
    // shows the fallback.
    return name;
}

platform::Dictionary SearchEngines::completeItem(const platform::Dictionary& record) const
{
    // A record with a usable icon name is returned unchanged, so no download is started for it.
    if (isSingleFileName(textOrEmpty(record, kIconKey)))
        return record;
    auto completed = record;
    // An unusable name is taken out first, so that it does not stay in the record when no icon is
    // found.
    completed.erase(std::string(kIconKey));
    if (auto name = iconName(completed, true))
        completed.insert_or_assign(std::string(kIconKey), platform::Value(*name));
    return ItemsCollection::prepareItem(completed);
}

// MARK: The default engine

std::optional<int> SearchEngines::defaultEngineIndex() const
{
    // Several records can carry the mark, since setEnabled changes them one at a time; the first
    // in the list counts.
    return firstIndex(isMarkedDefault);
}

// Leaves at most the chosen record marked and stores only the records whose mark changes: with
// marks on 0 and 2 and 2 chosen, just record 0 is written. No index, or one outside the list,
// equals no position and so clears the marks.
void SearchEngines::setDefaultEngineIndex(std::optional<int> chosen)
{
    bool wasLocked = iCloudExportLock();
    setICloudExportLock(true);
    int total = count();
    for (int index = 0; index < total; ++index) {
        auto record = item(index);
        if (!record)
            continue;
        if (index == chosen) {
            if (isMarkedDefault(*record))
                continue;
            record->insert_or_assign(std::string(kDefaultKey), platform::Value(true));
        } else {
            auto mark = record->find(kDefaultKey);
            if (mark == record->end() || !isMarkedDefault(*record))
                continue;
            record->erase(mark);
        }
        // The record is a copy, so the changed mark takes effect only when it is stored back.
        storeRecord(index, *record);
    }
    setICloudExportLock(wasLocked);
}

std::optional<std::string> SearchEngines::defaultEngineTitle() const
{
    // The record is a copy: the text is read while it lives.
    auto index = defaultEngineIndex();
    auto engine = index ? item(*index) : std::nullopt;
    auto* title = engine ? storedText(*engine, kTitleKey) : nullptr;
    return title ? std::optional(*title) : std::nullopt;
}

std::shared_ptr<platform::Image> SearchEngines::defaultEngineIcon() const
{
    auto index = defaultEngineIndex();
    auto engine = index ? item(*index) : std::nullopt;
    auto* icon = engine ? storedText(*engine, kIconKey) : nullptr;
    // No fallback symbol is used here, unlike in itemIcon: null tells the caller that the default
    // engine has no image at hand.
    return icon ? iconImage(*icon) : nullptr;
}

std::optional<platform::Dictionary> SearchEngines::engineInfo(int index) const
{
    auto record = item(index);
    if (!record)
        return std::nullopt;
    auto* title = storedText(*record, kTitleKey);
    auto* urlTemplate = storedText(*record, kURLKey);
    if (!title || !urlTemplate)
        return std::nullopt;
    platform::Dictionary info { { std::string(kTitleKey), platform::Value(*title) },
        { std::string(kURLKey), platform::Value(*urlTemplate) },
        { std::string(kDefaultIconKey), platform::Value(kFallbackIconName) } };
    if (auto* icon = storedText(*record, kIconKey))
        info.insert_or_assign(std::string(kIconKey), platform::Value(*icon));
    // The mark leaves as the text "1", and an engine that is not the default has no such key.
    if (isMarkedDefault(*record))
        info.insert_or_assign(std::string(kDefaultKey), platform::Value("1"));
    return info;
}

// Records without a title or a template are left out, so a position in the result can differ from
// the index in the list.
std::vector<platform::Dictionary> SearchEngines::engineInfos() const
{
    std::vector<platform::Dictionary> infos;
    for (int index = 0; index < count(); ++index) {
        if (auto info = engineInfo(index))
            infos.push_back(std::move(*info));
    }
    return infos;
}

// MARK: Searching

std::optional<WebURL> SearchEngines::searchURL(std::string_view term, bool useKeywords,
    std::optional<std::string_view> engineHint, std::optional<int> engineIndex) const
{
    // The first source that yields an engine decides: the given index, the hint, a shortcut at the
    // front of the term, the marked default. A hint that matches no template does not end the
    // search but passes on to the next source.
    auto chosen = engineIndex;
    if (!chosen && engineHint) {
        chosen = firstIndex([&](const platform::Dictionary& record) {
            auto* urlTemplate = storedText(record, kURLKey);
            return urlTemplate && urlTemplate->contains(*engineHint);
        });
    }
    if (!chosen && useKeywords) {
        auto space = term.find(' ');
        // With an engine whose shortcut is "w", the term "w cats" has its space at 1, so two
        // characters are removed and "cats" is searched there. If no engine has that shortcut, the
        // term stays whole. A term without a space, or with one in front, holds no shortcut.
        if (space != std::string_view::npos && space > 0) {
            if (auto keyword = indexOfKeyValue(kShortcutKey, term.substr(0, space))) {
                chosen = keyword;
                term.remove_prefix(space + 1);
            }
        }
    }
    if (!chosen)
        chosen = defaultEngineIndex();
    // This copy owns the text that urlTemplate points to, so it has to stay alive until the
    // address is copied.
    auto record = chosen ? item(*chosen) : std::nullopt;
    auto* urlTemplate = record ? storedText(*record, kURLKey) : nullptr;
    if (!urlTemplate)
        return std::nullopt;

    auto address = *urlTemplate;
    auto encoded = encodedSearchTerm(term);
    if (auto placeholder = address.find("%@"); placeholder != std::string::npos)
        address.replace(placeholder, 2, encoded);
    else
        address += encoded;
    // The term travels along unencoded and without the shortcut.
    return WebURL::create(address, { .searchTerm = std::string(term) });
}

// MARK: Merging

void SearchEngines::installDefaults()
{
    auto defaults = PropertyList::load(kDefaultsResourceName, "plist");
    if (!defaults || !defaults->array())
        return;
    for (const auto& element : *defaults->array()) {
        auto* factory = element.dictionary();
        auto* urlTemplate = factory ? storedText(*factory, kURLKey) : nullptr;
        if (!urlTemplate)
            continue;
        // The lookup runs against the growing list, so an engine appended a moment ago is found
        // when its template comes up again.
        auto existing = indexOfURL(normalizedURL(*urlTemplate));
        if (!existing) {
            appendCompleted(*factory);
            continue;
        }
        auto record = *item(*existing);
        auto* shortcut = storedText(*factory, kShortcutKey);
        // An existing engine keeps its own fields and gains at most a shortcut. The test is for
        // the key, so a shortcut stored as empty text stays empty.
        if (shortcut && !record.contains(kShortcutKey)) {
            record.insert_or_assign(std::string(kShortcutKey), platform::Value(*shortcut));
            storeRecord(*existing, record);
        }
    }
}

void SearchEngines::addEngine(std::string_view urlTemplate, std::string_view title, const platform::Image* image)
{
    platform::Dictionary record { { std::string(kTitleKey), platform::Value(title) },
        { std::string(kURLKey), platform::Value(urlTemplate) } };
    // Tested before the icon is written, so that a refused engine leaves no file behind.
    if (!isStorable(record))
        return;
    if (auto png = image ? pngFittingIn(*image, kIconSize) : std::nullopt) {
        auto url = parsedTemplate(urlTemplate);
        auto name = favIconFileName(url ? *url->host() : currentTimeText());
        // Without a cache folder the record gets no icon name, so it does not point to a file that
        // could not be kept.
        if (auto file = cachedIconFile(name)) {
            (void)platform::writeFileAtomically(*file, *png);
            record.insert_or_assign(std::string(kIconKey), platform::Value(name));
        }
    }
    appendCompleted(record);
}

void SearchEngines::markDefaultEngineByTemplate(std::string_view normalizedTemplate)
{
    // If no engine has the template, the present marks stay as they are.
    if (auto index = indexOfURL(normalizedTemplate))
        setDefaultEngineIndex(index);
}

bool SearchEngines::importItems(const platform::Data* data, std::string_view name, bool merge)
{
    // A given name must contain "search" and end in ".plist", in upper or lower case; an empty
    // name skips this test.
    if (!name.empty()) {
        auto lowerName = platform::asciiLowercased(name);
        if (!lowerName.contains("search") || !lowerName.ends_with(".plist"))
            return false;
    }
    if (!data)
        return false;
    auto value = platform::parsePropertyList(*data);
    if (!value || !value->array())
        return false;
    // Each element is checked before the list is touched, so a malformed file is refused with the
    // present engines still in place.
    for (const auto& element : *value->array()) {
        if (!element.dictionary())
            return false;
    }

    // The default is remembered by its template, because positions change when the list is
    // replaced. Without a mark the first engine stands in, which exists since the list is not
    // empty.
    std::optional<std::string> previousDefault;
    if (count() > 0) {
        auto record = item(defaultEngineIndex().value_or(0));
        previousDefault = std::string(normalizedURL(textOrEmpty(*record, kURLKey)));
    }

    if (merge) {
        for (const auto& element : *value->array()) {
            const auto& imported = *element.dictionary();
            auto* urlTemplate = storedText(imported, kURLKey);
            if (!urlTemplate)
                continue;
            auto existing = indexOfURL(normalizedURL(*urlTemplate));
            if (!existing) {
                appendCompleted(imported);
                continue;
            }
            // An engine already in the list is changed only by an import with an https template;
            // the import then can raise an http template to https, but not the reverse.
            if (!urlTemplate->starts_with("https://"))
                continue;
            auto record = *item(*existing);
            bool changed = false;
            if (textOrEmpty(record, kURLKey).starts_with("http://")) {
                record.insert_or_assign(std::string(kURLKey), platform::Value(*urlTemplate));
                changed = true;
            }
            auto* shortcut = storedText(imported, kShortcutKey);
            // The imported shortcut fills a gap and does not overwrite one the user has. Unlike in
            // installDefaults, an empty stored shortcut counts as a gap.
            if (textOrEmpty(record, kShortcutKey).empty() && shortcut && !shortcut->empty()) {
                record.insert_or_assign(std::string(kShortcutKey), platform::Value(*shortcut));
                changed = true;
            }
            if (changed)
                storeRecord(*existing, record);
        }
    } else {
        // The file names are stored in the records, so the cached icons have to go before the
        // records do.
        for (const auto& element : items()) {
            if (auto* record = element.dictionary())
                removeCachedIcon(*record);
        }
        setItems({});
        setNeedsSave(true, false);
        for (const auto& element : *value->array())
            appendCompleted(*element.dictionary());
    }

    // This follows both kinds of import and takes away marks that imported records brought along.
    // If the earlier engine is no longer in the list, the marks stay as imported.
    if (previousDefault)
        markDefaultEngineByTemplate(*previousDefault);
    return true;
}

// MARK: Search suggestions

std::optional<platform::URLRequest> SearchEngines::requestSuggestions(std::string_view text) const
{
    if (!user())
        return std::nullopt;
    auto service = suggestionServiceFromSetting(user()->settings().searchSuggestions());
    auto url = suggestionRequestURL(service, text);
    if (!url)
        return std::nullopt;
    return platform::URLRequest(
        *url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kSuggestionRequestTimeout);
}

void SearchEngines::fetchSuggestions(std::string_view text, int maximum, SuggestionsDelivery delivery)
{
    // Comes before the new request is built, so a text that yields no request still stops the
    // previous one.
    cancelSuggestions();
    auto request = requestSuggestions(text);
    if (!request)
        return;
    auto number = ++m_lastSuggestionRequest;
    std::weak_ptr<SearchEngines*> anchor = m_anchor;
    // The callback needs its own task, which exists only once dataTask has returned, so it
    // captures this cell to be filled afterwards. The pointer in it is weak, so callback and task
    // do not keep each other alive.
    auto pending = std::make_shared<std::weak_ptr<platform::URLSessionDataTask>>();
    auto task = m_session->dataTask(std::move(*request),
        [anchor, pending, number, maximum, delivery = std::move(delivery)](
            std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response, auto) mutable {
            auto collection = anchor.lock();
            if (!collection || !*collection)
                return;
            // An error page is no list of suggestions.
            auto* http = response ? response->httpResponse() : nullptr;
            bool succeeded = http && http->statusCode() >= 200 && http->statusCode() < 300;
            auto contentType = http ? http->valueForHTTPHeaderField("Content-Type") : std::nullopt;
            (*collection)
                ->handleSuggestionReply(pending->lock(), number, succeeded ? std::move(body) : std::nullopt,
                    std::move(contentType), maximum, std::move(delivery));
        });
    *pending = task;
    m_suggestionsTask = task;
    // Started last, so that the reply finds both the cell and m_suggestionsTask set.
    task->resume();
}

void SearchEngines::handleSuggestionReply(std::shared_ptr<platform::URLSessionDataTask> task, std::uint64_t request,
    std::optional<platform::Data> body, std::optional<std::string> contentType, int maximum,
    SuggestionsDelivery delivery)
{
    // The reply of a cancelled request never clears the request that replaced it.
    if (task && m_suggestionsTask == task)
        m_suggestionsTask.reset();
    // A failed or refused request ends here, and delivery is not called.
    if (!body)
        return;
    // A reply that names no encoding, or an unknown one, is read as UTF-8.
    auto encoding = contentType ? encodingFromContentType(*contentType) : std::nullopt;
    if (!encoding || !encoding->isKnown())
        encoding = platform::TextEncoding::utf8();
    // Reading a reply is text work that the main loop need not wait for.
    std::weak_ptr<SearchEngines*> anchor = m_anchor;
    platform::WorkerPool::shared().dispatch([anchor, request, body = std::move(*body), encoding = *encoding, maximum,
                                                delivery = std::move(delivery)]() mutable {
        // The worker uses captured values alone. The collection is not touched until the result is
        // back on the main loop, where the anchor is tested again because the collection may have
        // gone meanwhile.
        auto suggestions = parseSuggestionReply(body, encoding, maximum);
        platform::RunLoop::main().post([anchor, request, suggestions = std::move(suggestions), delivery]() mutable {
            if (auto collection = anchor.lock(); collection && *collection)
                (*collection)->deliverSuggestions(request, std::move(suggestions), delivery);
        });
    });
}

void SearchEngines::deliverSuggestions(
    std::uint64_t request, Suggestions suggestions, const SuggestionsDelivery& delivery)
{
    // Workers can finish out of order: once reply 5 has been delivered, reply 4 is dropped, so the
    // suggestions do not jump back to an older text.
    if (request <= m_lastDeliveredSuggestions)
        return;
    m_lastDeliveredSuggestions = request;
    if (delivery)
        delivery(std::move(suggestions));
}

void SearchEngines::cancelSuggestions()
{
    // The member is emptied before the cancelling, so a callback set off by it finds no current
    // task to clear. A reply that a worker is already reading is not stopped by this.
    if (auto task = std::exchange(m_suggestionsTask, nullptr))
        task->cancel();
}

// MARK: Reverse image search

std::optional<platform::URLRequest> SearchEngines::searchImageByUpload(const platform::Image& image) const
{
    // The picture is scaled down before it is encoded, which limits the size of the upload; if
    // either step fails, no request is built.
    auto jpeg = jpegFittingIn(image, kImageSearchSize, kImageSearchQuality);
    if (!jpeg)
        return std::nullopt;
    return imageUploadRequest(*jpeg);
}

} // namespace vu
