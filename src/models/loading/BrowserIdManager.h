#pragma once

#include "models/loading/BrowserIdProvider.h"
#include "platform/foundation/Value.h"
#include "platform/web/WebpagePreferences.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class URL;
}

namespace vu {

class CustomBrowserId;
class SiteSpecificBrowserId;
class User;

// The identity a page sees: the user-agent string (none: the engine's own) and whether pages
// are asked for in their mobile or their desktop layout.
struct BrowserIdInfo {
    std::optional<std::string> userAgent;
    platform::ContentMode contentMode { platform::ContentMode::Mobile };
    std::string title;

    // The content mode follows from the string: mobile for none and for strings of phones,
    // small browsers and handhelds, desktop otherwise.
    BrowserIdInfo(std::optional<std::string> userAgent, std::string title);
    bool operator==(const BrowserIdInfo&) const = default;
};

// A built-in identity: a fixed id ("0" to "28"), a title that is shown as it is, and a string.
struct BuiltInBrowserId {
    std::string id;
    std::string title;
    std::optional<std::string> userAgent;
};

// What the identities need to know of the device they run on.
struct BrowserIdDevice {
    bool isPad { true };
    // "17.4.1"; the Safari strings carry it.
    std::string systemVersion;

    // This device: the desktop counts as a tablet, and the system version is the platform's.
    static BrowserIdDevice current();
};

// A user's browser identities: the built-in table, the user's own identities and the site
// rules that pick one by address, and the default identity in the user's settings. Answers
// for every page load which identity applies. Main loop only.
class BrowserIdManager final : public BrowserIdProvider {
public:
    static constexpr int kBuiltInCount = 29;
    // The position of the separator before the user's own identities, which follow it.
    static constexpr int kSeparatorPosition = 29;
    static constexpr std::string_view kDefaultBrowserIdKey = "defaultBrowserId";
    static constexpr std::string_view kCrawlerPage = "https://vureduvaraz.org/bot.html";

    // The user is borrowed and outlives its manager; the lists load from the folder.
    BrowserIdManager(User&, std::optional<std::filesystem::path> userFolder, BrowserIdDevice = BrowserIdDevice::current());
    ~BrowserIdManager() override;

    SiteSpecificBrowserId& siteSpecific() { return *m_siteSpecific; }
    CustomBrowserId& custom() { return *m_custom; }

    const std::vector<BuiltInBrowserId>& builtInBrowserIds() const;
    std::string defaultBrowserId() const override;
    void setDefaultBrowserId(std::string_view);
    BrowserIdInfo userAgent(std::string_view browserId) const;
    BrowserIdInfo browserIdForURL(const platform::URL&) const;
    int indexOfBrowserId(std::string_view browserId) const override;
    std::optional<std::string> browserId(int position) const override;
    std::vector<std::optional<std::string>> browserIdTitles() const override;

    // Ids of old versions, which numbered the built-in identities and then the user's own.
    std::string browserIdForLegacyIndex(std::int64_t) const;
    // {"customIds", "customNames", "filters", "defaultId"} of the old settings.
    void convertLegacySettings(const platform::Value&);
    // Writes the identities and site rules as the factory-defaults copies of their lists.
    void saveDefaults();
    // Writes what the two lists still keep for their save timers.
    void flush();

private:
    std::string deviceBrowserId() const;

    User& m_user;
    BrowserIdDevice m_device;
    std::unique_ptr<SiteSpecificBrowserId> m_siteSpecific;
    std::unique_ptr<CustomBrowserId> m_custom;
    mutable std::optional<std::string> m_defaultUserAgent;
    mutable std::optional<std::vector<BuiltInBrowserId>> m_defaultIds;
};

// The Safari version of a system version text: "17.4.1" gives "17.4", "18" gives "16.0".
std::string safariVersionString(std::string_view systemVersion);
// Safari's string on a phone or tablet ("iPhone", "iPad") of that system version.
std::string deviceSafariUserAgent(std::string_view deviceWord, std::string_view systemVersion);

} // namespace vu
