/*
 * Works out which user agent text, title and content mode belong to a URL. A matching site rule
 * gives an identity id, else the default id is taken, and userAgent looks that id up in the
 * built-in table, then among the custom items, then falls back to a row for the device. Ids are
 * the strings that settings and rules store; positions count through a list of built-in rows, a
 * separator and custom items. indexOfBrowserId, browserId and browserIdTitles share that layout
 * and must change together. Numbers from old settings are turned into ids once the old custom
 * identities have been added.
 */
#include "models/loading/BrowserIdManager.h"

#include "users/collections/ItemsCollection.h"
#include "foundation/locale/SystemVersion.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/PerSiteBrowserId.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

constexpr std::string_view kSafariWebKitVersion = "605.1.15";
constexpr std::string_view kMobileBuild = "15E148";
constexpr std::string_view kMobileSafariVersion = "604.1";

bool isMobileUserAgent(const std::optional<std::string>& userAgent)
{
    // No user agent text counts as mobile, so the WebKit row and a custom item without an agent
    // both get mobile content.
    if (!userAgent)
        return true;
    auto lower = platform::asciiLowercased(*userAgent);
    // The tokens are lower case because they are searched in the lowercased text, anywhere in it.
    // "mini" catches the Opera Mini row and "windows ce" the Pocket PC row, neither of which
    // contains "mobile".
    for (std::string_view token : { "mobile", "mini", "android", "windows ce" }) {
        if (lower.find(token) != std::string::npos)
            return true;
    }
    return false;
}

// Gives null both for a missing key and for a value that is not text, so callers need a single
// check before they use it.
const std::string* textValue(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value ? value->string() : nullptr;
}

// The order of the rows is the order of positions, while the first field is the id that gets
// stored. The two agree for the first 19 rows only: position 19 holds id "22" and position 26
// holds id "19". Rows may not be moved among the first four, since userAgent takes its device
// fallback by position, and an id must keep its meaning because settings and site rules refer to
// it.
std::vector<BuiltInBrowserId> makeBuiltInTable(const BrowserIdDevice& device)
{
    auto safari = safariVersionString(device.systemVersion);
    std::string crawler = "Mozilla/5.0 (compatible; Googlebot/2.1; +" + std::string(BrowserIdManager::kCrawlerPage) + ")";
    return {
        { "0", "WebKit", std::nullopt },
        { "1", "Safari (iPhone)", deviceSafariUserAgent("iPhone", device.systemVersion) },
        { "2", "Safari (iPad)", deviceSafariUserAgent("iPad", device.systemVersion) },
        { "3", "Safari (Mac)",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/" + safari
                + " Safari/605.1.15" },
        { "4", "Firefox 50 (Mac)", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_1; rv:50.0) Gecko/20100101 Firefox/50.0" },
        { "5", "Firefox 50 (Windows)", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:50.0) Gecko/20100101 Firefox/50.0" },
        { "6", "Firefox 75 (Mac)", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_14_1; rv:75.0) Gecko/20100101 Firefox/75.0" },
        { "7", "Firefox 75 (Windows)", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:75.0) Gecko/20100101 Firefox/75.0" },
        { "8", "Firefox 125 (Mac)",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_1; rv:125.0) Gecko/20100101 Firefox/125.0" },
        { "9", "Firefox 125 (Windows)", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:125.0) Gecko/20100101 Firefox/125.0" },
        { "10", "Internet Explorer 6 (Windows XP)", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)" },
        { "11", "Internet Explorer 8 (Windows 7)", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)" },
        { "12", "Internet Explorer 9 (Windows 7)", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)" },
        { "13", "Internet Explorer 10 (Windows 8)", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0)" },
        { "14", "Internet Explorer 11 (Windows 10)", "Mozilla/5.0 (Windows NT 10.0; Trident/7.0; rv:11.0) like Gecko" },
        { "15", "Edge (Windows 10)",
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
            "Safari/537.36 Edg/107.0.1418.56" },
        { "16", "Opera 109 (Mac)",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 12_4) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
            "Safari/537.36 OPR/109.0.5097.59" },
        { "17", "Opera 109 (Windows 10)",
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
            "Safari/537.36 OPR/109.0.5097.59" },
        { "18", "Opera Mini", "Opera/9.60 (J2ME/MIDP; Opera Mini/4.2.13918/670; U; en) Presto/2.2.0" },
        { "22", "Chrome 124 (Android 10)",
            "Mozilla/5.0 (Linux; Android 10) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/124.0.0.0 "
            "Mobile Safari/537.36" },
        { "23", "Chrome 74 (Mac)",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_1) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/74.0.3729.169 Safari/537.36 AppEngine-Google" },
        { "24", "Chrome 74 (Windows 10)",
            "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/74.0.3729.169 "
            "Safari/537.36" },
        { "25", "Chrome 74 (Linux)",
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/74.0.3729.169 Safari/537.36" },
        { "26", "Chrome 124 (Mac)",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
            "Safari/537.36 AppEngine-Google" },
        { "27", "Chrome 124 (Windows 10)",
            "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
            "Safari/537.36" },
        { "28", "Chrome 124 (Linux)",
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36" },
        { "19", "Googlebot", crawler },
        { "20", "Pocket PC", "Mozilla/4.0 (compatible; MSIE 6.0; Windows CE)" },
        { "21", "Playstation 3", "Mozilla/5.0 (PLAYSTATION 3; 1.00)" },
    };
}

} // namespace

BrowserIdInfo::BrowserIdInfo(std::optional<std::string> agent, std::string titleText)
    : userAgent(std::move(agent))
    , contentMode(isMobileUserAgent(userAgent) ? platform::ContentMode::Mobile : platform::ContentMode::Desktop)
    , title(std::move(titleText))
{
}

BrowserIdDevice BrowserIdDevice::current()
{
    auto version = vu::systemVersion();
    auto text = std::to_string(version.major) + "." + std::to_string(version.minor);
    // A zero patch is left out, so 17.4.0 becomes "17.4" and 17.4.1 stays "17.4.1".
    if (version.patch)
        text += "." + std::to_string(version.patch);
    BrowserIdDevice device;
    // Every idiom other than the phone is treated as an iPad.
    device.isPad = UserServices::current().interfaceIdiom() != platform::UserInterfaceIdiom::Phone;
    device.systemVersion = std::move(text);
    return device;
}

// Keeps major and minor only: "17.4.1" is cut at its second dot to "17.4", and "17.4" comes back
// unchanged. A text without a dot gives "16.0".
std::string safariVersionString(std::string_view systemVersion)
{
    auto dot = systemVersion.find('.');
    if (dot == std::string_view::npos)
        return "16.0";
    auto major = systemVersion.substr(0, dot);
    auto rest = systemVersion.substr(dot + 1);
    auto secondDot = rest.find('.');
    if (secondDot == std::string_view::npos)
        return std::string(systemVersion);
    return std::string(major) + "." + std::string(rest.substr(0, secondDot));
}

std::string deviceSafariUserAgent(std::string_view deviceWord, std::string_view systemVersion)
{
    // The system version appears in two forms. For "17.4.1" the CPU part gets all of it with
    // underscores, "17_4_1", while the Version part gets the shortened "17.4" with its dot.
    std::string version(systemVersion);
    std::ranges::replace(version, '.', '_');
    std::string word(deviceWord);
    return "Mozilla/5.0 (" + word + "; CPU " + word + " " + version + " like Mac OS X) AppleWebKit/"
        + std::string(kSafariWebKitVersion) + " (KHTML, like Gecko) Version/" + safariVersionString(systemVersion)
        + " Mobile/" + std::string(kMobileBuild) + " Safari/" + std::string(kMobileSafariVersion);
}

BrowserIdManager::BrowserIdManager(User& user, std::optional<std::filesystem::path> userFolder, BrowserIdDevice device)
    : m_user(user)
    , m_device(std::move(device))
{
    // The rules receive this manager before m_custom is set, so they may keep the reference but
    // must not look up custom identities while they are being created.
    m_siteSpecific = ItemsCollection::create<SiteSpecificBrowserId>(&user, userFolder, *this);
    m_custom = ItemsCollection::create<CustomBrowserId>(&user, userFolder);
}

BrowserIdManager::~BrowserIdManager() = default;

void BrowserIdManager::flush()
{
    m_siteSpecific->flush();
    m_custom->flush();
}

const std::vector<BuiltInBrowserId>& BrowserIdManager::builtInBrowserIds() const
{
    // Built on first use and then kept, since the Safari rows depend on the device's system
    // version.
    if (!m_defaultIds)
        m_defaultIds = makeBuiltInTable(m_device);
    return *m_defaultIds;
}

// These ids must name the same rows as the positions 3 and 1 at the end of userAgent: Safari (Mac)
// for an iPad, Safari (iPhone) otherwise.
std::string BrowserIdManager::deviceBrowserId() const { return m_device.isPad ? "3" : "1"; }

std::string BrowserIdManager::defaultBrowserId() const
{
    // The setting is read once and then served from the cache, so the default has to be changed
    // through setDefaultBrowserId to be noticed here. The device's id, used when nothing is
    // stored, is cached but not written to the settings.
    if (!m_defaultUserAgent)
        m_defaultUserAgent = m_user.settings().stringForKey(kDefaultBrowserIdKey).value_or(deviceBrowserId());
    return *m_defaultUserAgent;
}

// Updates cache and setting together. The id is not checked against the known identities; one that
// matches nothing is resolved by the device fallback in userAgent.
void BrowserIdManager::setDefaultBrowserId(std::string_view browserId)
{
    m_defaultUserAgent = std::string(browserId);
    m_user.settings().setValue(platform::Value(browserId), kDefaultBrowserIdKey);
}

BrowserIdInfo BrowserIdManager::userAgent(std::string_view browserId) const
{
    auto& table = builtInBrowserIds();
    // Built-in rows are searched first, so a custom item with the same id as one of them would not
    // be reached.
    if (auto found = std::ranges::find(table, browserId, &BuiltInBrowserId::id); found != table.end())
        return BrowserIdInfo(found->userAgent, found->title);
    for (auto& item : m_custom->items()) {
        auto* record = item.dictionary();
        if (!record)
            continue;
        if (auto* id = textValue(*record, "id"); id && *id == browserId) {
            auto* agent = textValue(*record, "userAgent");
            auto* title = textValue(*record, "title");
            // A custom item found without an agent still ends the search: it yields no user agent
            // text, and "-" if the title is missing too.
            return BrowserIdInfo(agent ? std::optional(*agent) : std::nullopt, title ? *title : "-");
        }
    }
    // Reached when the id is unknown, for example because a site rule or the default still names a
    // custom identity that has been deleted.
    auto& device = table[m_device.isPad ? 3 : 1];
    return BrowserIdInfo(device.userAgent, device.title);
}

BrowserIdInfo BrowserIdManager::browserIdForURL(const platform::URL& url) const
{
    // A rule wins over the default even if its id no longer exists; the load then gets the
    // device's row, not the user's default.
    if (auto ruleId = m_siteSpecific->matchingBrowserId(url.absoluteString()))
        return userAgent(*ruleId);
    return userAgent(defaultBrowserId());
}

// The inverse of browserId(position). Id "22" gives 19, its row in the table, and the first custom
// item comes right after the separator. An unknown id gives 0, the WebKit row, so 0 alone does not
// prove a match.
int BrowserIdManager::indexOfBrowserId(std::string_view browserId) const
{
    auto& table = builtInBrowserIds();
    if (auto found = std::ranges::find(table, browserId, &BuiltInBrowserId::id); found != table.end())
        return static_cast<int>(found - table.begin());
    auto& items = m_custom->items();
    for (std::size_t index = 0; index < items.size(); ++index) {
        auto* record = items[index].dictionary();
        auto* id = record ? textValue(*record, "id") : nullptr;
        if (id && *id == browserId)
            return kSeparatorPosition + 1 + static_cast<int>(index);
    }
    return 0;
}

std::optional<std::string> BrowserIdManager::browserId(int position) const
{
    if (position < 0 || position == kSeparatorPosition)
        return std::nullopt;
    // The table is indexed without a further check, so kBuiltInCount must not exceed its number of
    // rows.
    if (position < kBuiltInCount)
        return builtInBrowserIds()[static_cast<std::size_t>(position)].id;
    auto index = static_cast<std::size_t>(position - kSeparatorPosition - 1);
    auto& items = m_custom->items();
    if (index >= items.size())
        return std::nullopt;
    auto* record = items[index].dictionary();
    auto* id = record ? textValue(*record, "id") : nullptr;
    return id ? std::optional(*id) : std::nullopt;
}

std::vector<std::optional<std::string>> BrowserIdManager::browserIdTitles() const
{
    std::vector<std::optional<std::string>> titles;
    for (auto& builtIn : builtInBrowserIds())
        titles.emplace_back(builtIn.title);
    auto& items = m_custom->items();
    // The separator is added only when custom items follow it. With the table's 29 rows it lands
    // at position 29 and the first custom title at 30.
    if (items.empty())
        return titles;
    titles.emplace_back(std::nullopt);
    for (auto& item : items) {
        auto* record = item.dictionary();
        auto* title = record ? textValue(*record, "title") : nullptr;
        // An item without a title still takes its place as an empty entry; skipping it would shift
        // the later titles away from the positions browserId expects.
        titles.emplace_back(title ? std::optional(*title) : std::nullopt);
    }
    return titles;
}

std::string BrowserIdManager::browserIdForLegacyIndex(std::int64_t legacy) const
{
    // The old number becomes the id, not a position: 19 gives "19", Googlebot, although that row
    // stands at position 26.
    if (legacy >= 0 && legacy < kBuiltInCount)
        return std::to_string(legacy);
    if (legacy >= kBuiltInCount) {
        // Old versions numbered the user's own identities right after the built-in ones, in
        // the order the conversion appends them.
        auto index = static_cast<std::size_t>(legacy - kBuiltInCount);
        auto& items = m_custom->items();
        // Counting starts at the first item of the collection, so the result is right only if the
        // converted identities come first in it.
        if (index < items.size()) {
            auto* record = items[index].dictionary();
            if (auto* id = record ? textValue(*record, "id") : nullptr)
                return *id;
        }
    }
    // Negative numbers, numbers past the last custom item and items without an id end here. An
    // iPad gets "2", Safari (iPad), unlike the "3" of deviceBrowserId.
    return m_device.isPad ? "2" : "1";
}

void BrowserIdManager::convertLegacySettings(const platform::Value& value)
{
    auto* settings = value.dictionary();
    if (!settings)
        return;
    auto texts = [&](std::string_view key) {
        std::vector<std::string> result;
        auto* entry = platform::find(*settings, key);
        if (!entry || !entry->array())
            return result;
        for (auto& element : *entry->array()) {
            if (!element.string())
                return std::vector<std::string> {};
            result.push_back(*element.string());
        }
        return result;
    };
    auto userAgents = texts("customIds");
    auto names = texts("customNames");
    // Custom identities go in first because the filters and the default below may refer to them by
    // number.
    for (std::size_t index = 0; index < userAgents.size(); ++index) {
        // With three agents and two names, the third identity is titled with its own user agent
        // text.
        auto& title = index < names.size() ? names[index] : userAgents[index];
        m_custom->addBrowserId(User::makeIdentifier(), title, userAgents[index]);
    }
    if (auto* filters = platform::find(*settings, "filters"); filters && filters->array()) {
        for (auto& filter : *filters->array()) {
            auto* record = filter.dictionary();
            if (!record)
                continue;
            auto* url = textValue(*record, "url");
            auto* id = platform::find(*record, "id");
            // A filter is taken over only with both a URL text and an integer id; others are
            // skipped and the loop goes on.
            if (url && id && id->isInteger())
                m_siteSpecific->addSiteRule(browserIdForLegacyIndex(id->integerValue()), *url);
        }
    }
    if (auto* defaultId = platform::find(*settings, "defaultId"); defaultId && defaultId->isInteger())
        setDefaultBrowserId(browserIdForLegacyIndex(defaultId->integerValue()));
}

void BrowserIdManager::saveDefaults()
{
    // The collections are handled independently: one without a defaults file is passed over, and a
    // failed write does not keep the other from being written.
    for (ItemsCollection* collection : std::initializer_list<ItemsCollection*> { m_siteSpecific.get(), m_custom.get() }) {
        auto file = collection->defaultsFile();
        if (!file)
            continue;
        (void)platform::writePropertyListFile(*file, platform::Value(collection->items().toArray()));
    }
}

} // namespace vu
