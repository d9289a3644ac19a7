// The conversion of a settings store written by the older generation of the browser: switches
// that became choices, choices stored as positions in a list of offered values, values kept per
// device kind, colours as component text, and lists that other stores now own.

#include "users/Settings.h"

#include "foundation/text/ColorText.h"
#include "platform/foundation/UserDefaults.h"
#include "users/User.h"
#include "users/UserServices.h"
#include "users/settings/LegacyCommandConversion.h"
#include "users/settings/LegacySettingsConversion.h"
#include "users/settings/LegacySettingsHandoff.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace vu {

namespace {

// Removal goes through all three prefixes, while reading looks at "local~" and the prefix of the
// current device only. On a phone, an "ipad~" copy of a converted key is therefore erased without
// being read.
constexpr std::array<std::string_view, 3> kLegacyPrefixes { "iphone~", "local~", "ipad~" };

// The old lists that go to the stores of the site rules, and stay while those cannot take them.
constexpr std::string_view kDarkModeRulesKey = "darkModeFilters";
constexpr std::string_view kServerTrustsKey = "serverTrustExceptions";

// Completion and search-history sizes.
constexpr std::array<std::int64_t, 17> kTableA { 0, 2, 3, 4, 5, 10, 15, 20, 25, 50, 100, 200, 250, 300, 350, 400, 500 };
// Private-mode idle timeout, minutes.
constexpr std::array<std::int64_t, 25> kTableB { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 45, 60, 120, 240, 360,
    480, 720, 960, 1200, 1440 };
// Tab-history size.
constexpr std::array<std::int64_t, 8> kTableC { 0, 5, 10, 15, 20, 25, 1, 2 };
// Read reading-list items kept.
constexpr std::array<std::int64_t, 12> kTableD { 0, 5, 10, 15, 20, 25, 50, 100, 150, 200, 250, 500 };
// Synchronisation interval, minutes.
constexpr std::array<std::int64_t, 14> kTableE { 15, 30, 45, 60, 120, 240, 360, 720, 1440, 2160, 2880, 3600, 4320,
    7200 };
// History size.
constexpr std::array<std::int64_t, 18> kTableF { 0, 5, 10, 15, 20, 25, 30, 40, 50, 75, 100, 250, 500, 750, 1000, 2500,
    5000, 10000 };
// Kiosk idle brightness, thousandths.
constexpr std::array<std::int64_t, 6> kTableG { 1000, 750, 500, 250, 100, 50 };
// Pinned-tab colours; position 0 is no colour.
constexpr std::array<std::string_view, 7> kTableH { "", "ff0000", "00aa00", "0000ff", "ffff00", "ff00ff", "00ffff" };

// The entry at a stored position; nothing for a negative position or one past the end.
template<std::size_t Count>
std::optional<std::int64_t> entry(const std::array<std::int64_t, Count>& table, std::int64_t position)
{
    // The sign is tested before the cast, because a negative position turned into a size would
    // become a huge index. In kTableA, position 5 gives 10 and position 17 gives nothing.
    if (position < 0 || position >= static_cast<std::int64_t>(Count))
        return std::nullopt;
    return table[static_cast<std::size_t>(position)];
}

// Erased at the very end of a run. Some of these names, such as "tintColorModernIndex",
// "lowMemoryFreeTabs" and the numbered download lists, are read by earlier steps, so a conversion
// of a key named here must come before the clean-up.
constexpr std::array<std::string_view, 122> kCleanUpKeys { "downloadFileExtensions-version", "downloadFileExtensions2",
    "downloadFileExtensions3", "downloadFileExtensions4", "downloadFileExtensions5", "downloadFileExtensions6",
    "downloadFileExtensions7", "downloadFileExtensions8", "downloadFileExtensions9", "downloadMimeTypes-version",
    "downloadMimeTypes2", "downloadMimeTypes3", "downloadMimeTypes4", "downloadMimeTypes5", "downloadMimeTypes6",
    "downloadMimeTypes7", "downloadMimeTypes8", "downloadMimeTypes9", "drawGestureKeys", "drawGestures",
    "cssFiltersEnabled", "confirmOpenApps", "cleanURLParameters", "cacheSizeIndex", "addTodayWidgetToBookmarks",
    "kanboxEnabled", "nativeContextualMenu", "pasteKeyForWebForms", "resolveAMP", "resolveGoogleAMP",
    "sharingTextTwitter", "swipeToolbarToSwitchTabs", "universalLinksEnabled", "uploadPhotoSize", "uploadsVia",
    "httpReferrer", "watchBookmarksIndex", "watchSpeakSpeed", "webEngine", "httpAcceptLanguage",
    "lastPassButtonInURLField", "lastPassDeviceTrustLabel", "hasStatusBar", "lastPassDeviceTrusted", "lastPassEnabled",
    "lastPassLogoutTimeoutIndex", "drawGesturePanelFrameHeight", "drawGesturePanelFrameWidth",
    "drawGesturePanelFrameX", "drawGesturePanelFrameY", "drawGesturesPanelKeepOpen", "fontSizePanelFrameHeight",
    "fontSizePanelFrameWidth", "fontSizePanelFrameX", "fontSizePanelFrameY", "classicDesign", "supportDragForHistory",
    "supportDragForReadingList", "siteCompression", "bookmarksContextualMenuHasPreview", "addAddressbookToBookmarks",
    "autoFullscreenForLandscape", "transparentToolbars", "textEncodingIndex", "textKeyboardForURL", "webRTC",
    "toolbarTintColorClassic-1", "hasTitleBar", "toolbarTintColorClassic-2", "toolbarTintColorClassic-3",
    "tintColorClassicIndex", "tintColorModernIndex", "useTintColorForGeneralToolbars", "searchPanelFrameHeight",
    "searchPanelFrameWidth", "searchPanelFrameX", "searchPanelFrameY", "scrollPadPanelFrameHeight",
    "scrollPadPanelFrameWidth", "scrollPadPanelFrameX", "scrollPadPanelFrameY", "quickstarterShowInstruction",
    "hasBookmarksToolbar", "fullscreenHasProgressBar", "fullscreenHasStatusBar", "fullscreen", "languageCode",
    "systemDarkMode", "moduleSettingsDate", "rotationLock", "readerModeService", "sortedPinnedTabs",
    "supportShareSheet", "qrCodeFormFillActive", "downloadsMenuItems", "downloadsEditMenuItems", "downloadAttachments",
    "downloadiTunesSharing", "downloadsOnlyViaWLAN", "downloadPreventSleep", "downloadDimScreenWhenIdle",
    "formFillAttachmentButtonAtLeft", "formFillAttachmentButtonAtTop", "desktopFullScreenMode",
    "defaultSearchEngineIndex", "filloutFormsLogoutTimeoutIndex", "openSearchResultsInNewTab", "printDuplexMode",
    "showTabsListInPopover", "actionMenuItems-0", "actionMenuItems-1", "actionMenuItems-2", "actionMenuItems-3",
    "contextualMenuItems-0", "contextualMenuItems-1", "favIconMenuItems-0", "favIconMenuItems-1", "favIconMenuItems-2",
    "favIconMenuItems-3", "moduleSettings", "lowMemoryFreeTabs", "openPurgedBackgroundTabs" };

// True for an array whose elements all pass the test, which includes an empty array. A null or any
// other non-array value gives false, so callers may dereference array() once this has returned
// true.
bool isArrayOf(const platform::Value& value, bool (platform::Value::*test)() const)
{
    auto* array = value.array();
    if (!array)
        return false;
    for (auto& element : *array) {
        if (!(element.*test)())
            return false;
    }
    return true;
}

bool isStringList(const platform::Value& value) { return isArrayOf(value, &platform::Value::isString); }
bool isDictionaryList(const platform::Value& value) { return isArrayOf(value, &platform::Value::isDictionary); }

// The prefix of the older generation's keys that only this kind of device read.
std::string legacyDevicePrefix()
{
    // Every idiom other than Phone reads the "ipad~" keys.
    return UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Phone ? "iphone~" : "ipad~";
}

// One run over one store: the typed reads of the old keys and the two ways of writing.
class Migration {
public:
    // The settings must already have a user, since the pointer is dereferenced here without a
    // test. The object keeps references only, so settings, handoff and user must outlive it.
    Migration(Settings& settings, LegacySettingsHandoff& handoff)
        : m_settings(settings)
        , m_handoff(handoff)
        , m_user(*settings.user())
    {
    }

    // The steps read and erase old keys as they go, and a key that is missing or of an unexpected
    // type mostly writes nothing. The clean-up comes last because it erases keys that the steps
    // before it still need.
    void run()
    {
        convertSwitchesAndChoices();
        convertKioskValues();
        convertCompletionSettings();
        convertDisplaySettings();
        convertProxy();
        convertStartPageAndColors();
        convertSizes();
        handOverStores();
        convertPinnedTabColor();
        convertLegacyCommands(m_settings);
        convertBrowserIds();
        convertDownloadTypes("downloadFileExtensions");
        convertDownloadTypes("downloadMimeTypes");
        convertOldTLSSetting();
        convertSmartFolderRules();
        for (auto key : kCleanUpKeys)
            m_settings.removeLegacyKey(key);
    }

    // A store that does not exist yet leaves its key in place, for a later launch to hand over.
    // Returns whether a key was taken.
    bool handOverStores()
    {
        // The question to the handoff comes first, so the short circuit keeps the key from being
        // consumed while the store cannot take it.
        bool tookDarkModes = m_handoff.takesDarkModeRules(m_user) && handOverDarkModes();
        // Kept as a statement of its own: joined to the first call by ||, it would be skipped
        // whenever dark mode rules had been taken.
        bool tookServerTrusts = m_handoff.takesServerTrusts(m_user) && handOverServerTrusts();
        return tookDarkModes || tookServerTrusts;
    }

private:
    // A typed read: a value of that type is consumed; another type leaves the old key in place.
    template<typename Test>
    std::optional<platform::Value> take(std::string_view key, Test isExpected)
    {
        // The value is held locally, so it survives the removal below. The lookup stops at the
        // first prefix that has the key, so a value of the wrong type there hides a usable one
        // under a later prefix.
        auto value = m_settings.legacyValue(key);
        if (value.isNull() || !isExpected(value))
            return std::nullopt;
        // Erases the bare key and its prefixed copies before the caller writes anything.
        // Conversions that keep the same key name depend on this order, as a later removal would
        // delete the new value.
        m_settings.removeLegacyKey(key);
        return value;
    }

    // The optional separates a switch that was off from one that was never stored. Callers test
    // the optional for presence and dereference it for the state.
    std::optional<bool> takeBool(std::string_view key)
    {
        auto value = take(key, [](auto& value) { return value.isBoolean(); });
        return value ? std::optional(value->boolValue()) : std::nullopt;
    }

    std::optional<std::int64_t> takeInt(std::string_view key)
    {
        auto value = take(key, [](auto& value) { return value.isInteger(); });
        return value ? std::optional(value->integerValue()) : std::nullopt;
    }

    // A key removed on sight: any value is consumed, whatever its type.
    platform::Value takeOnSight(std::string_view key)
    {
        // A missing key comes back as a null value, so callers check the type after the call. A
        // value of the wrong type is lost, unlike in take().
        auto value = m_settings.legacyValue(key);
        if (!value.isNull())
            m_settings.removeLegacyKey(key);
        return value;
    }

    void set(std::string_view key, platform::Value value, std::optional<std::string_view> qualifier = std::nullopt)
    {
        // Goes through the regular setter with the new key and, where a setting is kept per
        // source, a qualifier. Compare direct(), which writes the entry itself.
        m_settings.setValue(std::move(value), key, qualifier);
    }

    void direct(std::string_view storageKey, platform::Value value)
    {
        // The key must already be the complete storage key, as nothing is added to it; qualified
        // settings build theirs with Settings::storageKey.
        m_settings.storeMigratedValue(storageKey, std::move(value));
    }

    // A switch whose new key holds a choice: `onValue` when it was on, `offValue` when off.
    void convertSwitch(std::string_view oldKey, std::string_view newKey, platform::Value onValue, platform::Value offValue)
    {
        // An absent switch writes nothing. With "openTabNextToActive", on stores 2 and off stores
        // 0 under "linkOpenInTabPosition".
        if (auto on = takeBool(oldKey))
            set(newKey, *on ? std::move(onValue) : std::move(offValue));
    }

    void convertSameSwitch(std::string_view oldKey, std::string_view newKey)
    {
        // Old and new key may be the same. The rewrite then replaces prefixed copies with one
        // value written by the current setter.
        if (auto on = takeBool(oldKey))
            set(newKey, *on);
    }

    void convertSwitchesAndChoices()
    {
        convertSwitch("openTabNextToActive", "linkOpenInTabPosition", 2, 0);
        convertSwitch("activateTabAtLeftWhenClosing", "closeTabActivateTabPosition", 0, 1);
        convertSwitch("compactPinnedTabs", "pinnedTabType", 0, 1);
        // The old switch has the opposite sense, so on becomes false. The same holds for
        // "alwaysAllowZoom" below.
        convertSwitch("universalLinksDisabled", "universalLinks", false, true);
        convertSwitch("alwaysAllowZoom", "pageCanDisableZoom", false, true);
        // Positions 0 to 6 carry over unchanged; anything else, such as 7 or -1, becomes 3.
        if (auto v = takeInt("contentForShareSheetIndex"))
            set("contentForShareSheet", *v >= 0 && *v <= 6 ? *v : 3);
    }

    bool isKiosk() const { return m_user.type() == UserType::kiosk; }

    void convertKioskValues()
    {
        // The read stands in the initializer, before the kiosk test, so the key is consumed for
        // other user types too and its value is then dropped. The next two reads work the same
        // way.
        if (auto v = takeInt("leaveKioskGesture"); v && isKiosk()) {
            // 2 and 1 name their gestures, and every other number falls back to tapTopBottom.
            auto gesture = *v == 2 ? ExitGesture::tap4Fingers : *v == 1 ? ExitGesture::tap4Corners : ExitGesture::tapTopBottom;
            m_user.setExitGesture(gesture);
        }
        if (auto v = takeInt("idleTimeIndex"); v && isKiosk()) {
            if (auto seconds = idleTimeout(*v))
                set("idleTimeout", *seconds);
        }
        if (auto v = takeInt("kioskBrightnessWhenIdleIndex"); v && isKiosk()) {
            // Position 2 stores 500. A position outside the table writes nothing, although the key
            // is already gone.
            if (auto brightness = entry(kTableG, *v))
                set("idleBrightness", *brightness);
        }
        // The two modes trade numbers: 2 becomes 1 and 1 becomes 2. Any other number becomes 0.
        if (auto v = takeInt("autoFullscreen"))
            set("autoFullscreenMode", *v == 2 ? 1 : *v == 1 ? 2 : 0);
        convertSwitch("createPagedPDF", "savePDFFormat", 1, 0);
    }

    // Nothing for a negative position, which names no timeout.
    static std::optional<double> idleTimeout(std::int64_t v)
    {
        // The result is in seconds, and the steps grow with the position. Computing in double
        // keeps a very large position from overflowing in the multiplication at the end.
        auto position = static_cast<double>(v);
        if (v < 0)
            return std::nullopt;
        if (v == 0)
            return 0.0;
        if (v == 1)
            return 30.0;
        // Positions 2 to 6 are whole minutes: 2 gives 60 and 6 gives 300.
        if (v <= 6)
            return (position - 1) * 60;
        // Positions 7 to 9 are steps of ten minutes: 600, 1200 and 1800.
        if (v <= 9)
            return (position - 6) * 600;
        if (v == 10)
            return 2700.0;
        // From 11 on, the positions count hours: 11 gives 3600 and 12 gives 7200. There is no
        // upper limit.
        return (position - 10) * 3600;
    }

    void convertCompletionSettings()
    {
        // Pairs each old key with the qualifier under which "completionMaxEntries" is stored.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSizes { {
            { "completionSearchHistorySizeIndex", "searchHistory" },
            { "completionSearchSuggestionSizeIndex", "suggestions" },
            { "completionQuickstarterSizeIndex", "quickstarter" },
            { "completionTabsSizeIndex", "tabs" },
            { "completionHistorySizeIndex", "history" },
            { "completionBookmarkSizeIndex", "bookmarks" },
        } };
        for (auto [oldKey, source] : kSizes) {
            // The table check guards the dereference below. Position 9 stores 50, while a position
            // past the table is consumed and leaves the setting unwritten.
            if (auto v = takeInt(oldKey); v && entry(kTableA, *v))
                set("completionMaxEntries", *entry(kTableA, *v), source);
        }
        if (auto v = takeInt("searchHistorySizeIndex2"); v && entry(kTableA, *v))
            set("searchHistorySize", *entry(kTableA, *v));
        // The name stays the same, but a value found under a device prefix now ends up under the
        // bare key, and the prefixed copies are gone.
        if (auto v = takeInt("twinMode2"))
            direct("twinMode2", *v);

        // This array and the next are matched by index, so a change to one needs the same change
        // in the other. The old names are irregular: "completionBookmark" has no final s, but its
        // source is "bookmarks".
        static constexpr std::array<std::string_view, 4> kSources { "tabs", "history", "bookmarks", "quickstarter" };
        static constexpr std::array<std::string_view, 4> kOldPrefixes { "completionTabs", "completionHistory",
            "completionBookmark", "completionQuickstarter" };
        for (std::size_t index = 0; index < kSources.size(); ++index) {
            auto prefix = std::string(kOldPrefixes[index]);
            // For index 2 this reads "completionBookmarkTitles" and writes the
            // "completionMatchTitle" entry for "bookmarks".
            if (auto on = takeBool(prefix + "Titles"))
                direct(Settings::storageKey("completionMatchTitle", kSources[index]), *on);
            if (auto on = takeBool(prefix + "URLs"))
                direct(Settings::storageKey("completionMatchAddress", kSources[index]), *on);
        }
        if (auto v = takeInt("searchSuggestions"))
            set("searchSuggestions", *v >= 0 && *v <= 4 ? *v : 0);
    }

    void convertDisplaySettings()
    {
        // Taken on sight because the number may be stored as an integer or as a real, and
        // isNumber() is the test applied to it.
        auto alpha = takeOnSight("alphaValueForFullscreenIcons");
        if (alpha.isNumber()) {
            // A value that is no number of thousandths an Int holds writes nothing.
            double thousandths = std::trunc(alpha.realValue() * 1000);
            // Converting a NaN, an infinity or a number outside the 64-bit range to an integer is
            // undefined. The limit lies a little below 2^63, about 9.22e18. An alpha of 0.5 passes
            // and stores 500.
            if (std::isfinite(thousandths) && std::fabs(thousandths) < 9.0e18)
                set("fullscreenIconTransparency", static_cast<std::int64_t>(thousandths));
        }
        for (auto key : { "showFavIcon", "supportDragForBookmarks", "supportDragForBrowser", "supportDragForDownloads",
                 "showImages" })
            convertSameSwitch(key, key);
        // The old value is in thousandths: 750 becomes 0.75.
        if (auto v = takeInt("brightness"))
            m_settings.setBrightness(static_cast<double>(*v) / 1000);
        convertSameSwitch("detectPhoneNumbers", "detectPhoneNumbers");
        convertSameSwitch("modulesCategorized", "moduleOrderByCategory");
        convertSameSwitch("additionalURLKeys", "additionalURLKeys");
        // The user's entries keep their order and the three delete-key combinations (U+232B)
        // follow them. An empty list passes the check and ends up with just those three; a missing
        // one writes nothing.
        if (auto list = takeOnSight("additionalURLKeysList"); isStringList(list)) {
            auto keys = *list.array();
            for (auto key : { "\u232B/", "\u232B#", "\u232B?" })
                keys.emplace_back(key);
            set("additionalURLKeysList", std::move(keys));
        }
        if (auto v = takeInt("readingListDefaultList"))
            set("readingListBookmarkType", *v >= 2 ? 1 : 0);
        if (auto v = takeInt("scrolling"))
            set("scrolling", *v != 0 ? 1 : 0);
        convertSameSwitch("darkMode", "darkMode");
        convertSameSwitch("downloadsIncludedInBackup", "downloadsIncludedInBackup");
        if (auto v = takeInt("downloadsSharing"))
            set("downloadsSharing", *v >= 0 && *v <= 2 ? *v : 1);
        // Any nonzero choice becomes 2, so the old 1 and 2 are no longer told apart.
        if (auto v = takeInt("privateModeClearSession"))
            set("privateModeClearSession", *v != 0 ? 2 : 0);
    }

    void convertProxy()
    {
        if (auto host = takeOnSight("proxyHost"); host.isString())
            set("proxyHost", host);
        if (auto v = takeInt("proxyPort"))
            set("proxyPort", *v);
        // This must run before "proxyEnabled" is read. A SOCKS proxy that was switched off first
        // stores type 2 here and is then overwritten with 0; in the other order the proxy would be
        // turned on again.
        convertSwitch("proxySocks", "proxyType", 2, 1);
        // Only an explicit off matters here. When the proxy was enabled, the type written by the
        // line above stands.
        if (auto enabled = takeBool("proxyEnabled"); enabled && !*enabled)
            set("proxyType", 0);
        if (auto exceptions = takeOnSight("proxyExceptions"); isStringList(exceptions))
            set("proxyExceptions", exceptions);
    }

    void convertStartPageAndColors()
    {
        convertSwitch("quickstarterCompactMode", "quickstarterLayout", 0, 1);
        convertSameSwitch("quickstarterShowTitle", "quickstarterShowTitle");
        // The order of sizes is reversed: 0 becomes 2, 1 stays 1 and 2 becomes 0. Other positions
        // give 1.
        if (auto v = takeInt("quickstarterIconSizeIndex"))
            set("quickstarterIconSize", *v >= 0 && *v <= 2 ? 2 - *v : 1);
        // The clean-up list names this key too, so it has to be read in this step. The number is
        // stored without a range check.
        if (auto v = takeInt("tintColorModernIndex"))
            direct("colorScheme", *v);

        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kColors { {
            { "iconTintColorModern-1", "tintColorLightMode1" },
            { "iconTintColorModern-2", "tintColorLightMode2" },
            { "iconTintColorModern-3", "tintColorLightMode3" },
            { "toolbarTintColorModern-1", "toolbarColorLightMode1" },
            { "toolbarTintColorModern-2", "toolbarColorLightMode2" },
            { "toolbarTintColorModern-3", "toolbarColorLightMode3" },
        } };
        for (auto [oldKey, newKey] : kColors) {
            // legacyColor consumes the key even when its text does not parse, and in that case no
            // new colour is written.
            if (auto color = m_settings.legacyColor(oldKey))
                direct(newKey, hexString(*color));
        }

        // Zero is handled apart from the shift by one: 0 and -1 both give 0, 1 gives 2 and 2 gives
        // 3. Numbers outside -1 to 2 give 2.
        if (auto v = takeInt("boldToolbarIcons"))
            set("iconStyle", *v == 0 ? 0 : (*v >= -1 && *v <= 2) ? *v + 1 : 2);
        if (auto v = takeInt("hasScrollbar"))
            set("hasScrollbar", *v == 1 || *v == 2 ? *v : 0);
        // The device prefix is part of the key here, so the bare lookup finds it on any device.
        // Both the tablet and the phone value are converted, whichever device runs this.
        convertSameSwitch("ipad~hasTabsToolbar", "hasTabsToolbarLarge");
        convertSameSwitch("iphone~hasTabsToolbar", "hasTabsToolbarSmall");
        if (auto v = takeInt("quickstarterBackground"))
            set("quickstarterColorScheme", *v == 1 || *v == 2 ? *v : 0);
        convertSwitch("showURLAndTitleInBookmarks", "showBookmarkDetails", 0, 1);
        convertSameSwitch("UpgradeKnownHostsToHTTPS", "upgradeKnownHostsToHTTPS");
        // This key and the next are also in the clean-up list; here their values move to new names
        // before they are erased.
        convertSameSwitch("lowMemoryFreeTabs", "lowMemoryFreeTabContent");
        convertSameSwitch("openPurgedBackgroundTabs", "openDelayedBackgroundTabs");
    }

    // A position outside its table, a negative one included, gives the step's default.
    void convertSizes()
    {
        // The table holds minutes and the setting seconds: position 11 is 15 minutes, stored as
        // 900. A position outside the table gives 2 minutes, stored as 120.
        if (auto v = takeInt("privateModeIdleTimeoutIndex"))
            set("privateModeIdleTimeout", 60.0 * static_cast<double>(entry(kTableB, *v).value_or(2)));
        // The table is not in ascending order: positions 6 and 7 stand for 1 and 2 entries.
        if (auto v = takeInt("tabsHistorySizeIndex"))
            set("tabHistorySize", entry(kTableC, *v).value_or(10));
        // With no stored "historySize", position 8 gives 50 and a position outside the table gives
        // 1000000.
        if (auto v = takeInt("historySizeIndex")) {
            // A size that the current generation already stored is dropped too, so the current
            // default applies (without one no page would be recorded); a factory default filled in
            // at load is no stored size.
            if (m_settings.legacyValue("historySize", false).isInteger()) {
                // Erases the stored size with any prefixed copies first; the factory default is
                // put back afterwards, since the removal would delete it as well.
                m_settings.removeLegacyKey("historySize");
                m_settings.restoreFactoryDefault("historySize");
            } else
                set("historySize", entry(kTableF, *v).value_or(1000000));
        }
        if (auto v = takeInt("readingListMaxNumberReadItemsIndex"))
            set("readingListMaxNumberReadItems", entry(kTableD, *v).value_or(15));
        // Minutes become seconds: position 3 is 60 minutes, stored as 3600. The fallback of 1440
        // minutes is stored as 86400.
        if (auto v = takeInt("firefoxSyncIntervalIdx"))
            set("firefoxSyncInterval", 60.0 * static_cast<double>(entry(kTableE, *v).value_or(1440)));
    }

    bool handOverDarkModes()
    {
        // The key is gone from here on, even if the value turns out not to be a list of
        // dictionaries.
        auto rules = takeOnSight(kDarkModeRulesKey);
        if (isDictionaryList(rules)) {
            for (auto& element : *rules.array()) {
                auto& rule = *element.dictionary();
                auto filter = rule.find("filter");
                auto type = rule.find("type");
                // A rule without a text "filter" and an integer "type" is skipped, and the rules
                // after it are still handed over.
                if (filter == rule.end() || !filter->second.isString() || type == rule.end() || !type->second.isInteger())
                    continue;
                m_handoff.appendDarkModeRule(m_user, { { "filter", filter->second }, { "mode", type->second } });
            }
        }
        // Reports that a key was removed, not that a rule was accepted, because the removal alone
        // already changes the store and calls for a save.
        return !rules.isNull();
    }

    bool handOverServerTrusts()
    {
        auto exceptions = takeOnSight(kServerTrustsKey);
        auto* domains = exceptions.dictionary();
        if (!domains)
            return !exceptions.isNull();
        // All entries are checked before the first is handed over. A single value that is not a
        // boolean drops the whole list, so the store never receives part of it.
        for (auto& [domain, allow] : *domains) {
            if (!allow.isBoolean())
                return true;
        }
        for (auto& [domain, allow] : *domains)
            m_handoff.setServerTrust(m_user, domain, allow.boolValue());
        return true;
    }

    void convertPinnedTabColor()
    {
        auto v = takeInt("pinnedTabsMarker");
        if (!v)
            return;
        // Position 0 and positions outside the table store a null value, whereas a missing key
        // returned above without writing. A table colour passes through a Color, so its text has
        // the form hexString gives.
        if (*v >= 1 && *v < static_cast<std::int64_t>(kTableH.size()))
            set("pinnedTabColor", hexString(colorFromHexString(kTableH[static_cast<std::size_t>(*v)])));
        else
            set("pinnedTabColor", platform::Value());
    }

    void convertBrowserIds()
    {
        // Gathers just the parts that have the expected type. The handoff is called even when the
        // dictionary stays empty, so it has to cope with missing entries.
        platform::Dictionary legacy;
        if (auto ids = takeOnSight("customBrowserIDs"); isStringList(ids))
            legacy.insert_or_assign("customIds", ids);
        if (auto names = takeOnSight("customBrowserNames"); isStringList(names))
            legacy.insert_or_assign("customNames", names);
        if (auto filters = takeOnSight("browserIDFilters2"); isDictionaryList(filters))
            legacy.insert_or_assign("filters", filters);
        if (auto index = takeInt("defaultBrowserIDIndex"))
            legacy.insert_or_assign("defaultId", *index);
        m_handoff.convertBrowserIds(m_user, legacy);
    }

    void convertDownloadTypes(std::string_view key)
    {
        // The version picks the list to keep: 3 reads "downloadFileExtensions3" and stores it
        // under the name without a number. Without an integer version nothing is converted, and
        // the numbered lists in kCleanUpKeys are erased later.
        auto version = takeInt(std::string(key) + "-version");
        if (!version)
            return;
        auto list = takeOnSight(std::string(key) + std::to_string(*version));
        if (isDictionaryList(list))
            set(key, list);
    }

    // Old systems allowed TLS 1.0 and 1.1 only when the user had chosen so ("minimumTLSProtocol"
    // 0); without that choice the old protocols stay off.
    void convertOldTLSSetting()
    {
        // Read from the user defaults rather than from this store, and not removed there. The
        // setting is written on every run; a missing value or any number but 0 gives false.
        auto minimum = platform::UserDefaults::standard().objectForKey("minimumTLSProtocol");
        set("allowOldTLSProtocol", minimum.isInteger() && minimum.integerValue() == 0);
    }

    void convertSmartFolderRules()
    {
        auto rules = takeOnSight("downloadsSmartFolderRules");
        if (!isDictionaryList(rules))
            return;
        auto converted = *rules.array();
        for (auto& element : converted) {
            auto rule = *element.dictionary();
            auto identifier = rule.find("id");
            // A rule that already has a non-empty text identifier is left as it is, so references
            // to it stay valid.
            if (identifier != rule.end() && identifier->second.isString() && !identifier->second.string()->empty())
                continue;
            // Replaces an identifier that is empty or of another type as well as adding a missing
            // one. The rule is a copy, so it has to be put back into the list below.
            rule.insert_or_assign("id", User::makeIdentifier());
            element = platform::Value(std::move(rule));
        }
        direct("downloadsSmartFolderRules", std::move(converted));
    }

    Settings& m_settings;
    LegacySettingsHandoff& m_handoff;
    User& m_user;
};

} // namespace

void Settings::migrateLegacyKeys(LegacySettingsHandoff& handoff)
{
    // Without a settings file there is no older store to convert, and nothing is written.
    if (!m_hasSettingsFile)
        return;
    // Must be set before the run, because legacyValue uses it to find the keys of this device
    // kind.
    m_legacyDevicePrefix = legacyDevicePrefix();
    Migration(*this, handoff).run();
}

void Settings::handOverKeptLegacyStores(LegacySettingsHandoff& handoff)
{
    if (!m_hasSettingsFile)
        return;
    m_legacyDevicePrefix = legacyDevicePrefix();
    // Runs just the handover, not the other conversions. A save is scheduled only if a key was
    // taken, so a call that finds nothing to do leaves the file alone.
    if (Migration(*this, handoff).handOverStores())
        scheduleSave();
}

bool Settings::keepsLegacyStores()
{
    // Set here as well, so the answer does not depend on an earlier migration call.
    m_legacyDevicePrefix = legacyDevicePrefix();
    return !legacyValue(kDarkModeRulesKey).isNull() || !legacyValue(kServerTrustsKey).isNull();
}

void Settings::noteKeptLegacyStores()
{
    // Removes the marker while either list is still present. When neither is left, the marker is
    // not touched.
    if (keepsLegacyStores())
        platform::UserDefaults::standard().removeObjectForKey(kHasHandedOverLegacyStoresKey);
}

platform::Value Settings::legacyValue(std::string_view key, bool includesFactoryDefault) const
{
    // The first hit wins, in the order "local~", device prefix, bare key. On a phone,
    // "iphone~darkMode" is preferred to "darkMode", and "local~darkMode" to both.
    for (auto prefix : { std::string_view("local~"), std::string_view(m_legacyDevicePrefix), std::string_view() }) {
        // Only the bare entry can be passed over as a factory default; a prefixed entry counts as
        // stored whatever this argument says.
        if (prefix.empty() && !includesFactoryDefault && holdsFactoryDefault(key))
            continue;
        auto entry = m_prefs.find(std::string(prefix) + std::string(key));
        if (entry != m_prefs.end())
            return entry->second;
    }
    return {};
}

void Settings::removeLegacyKey(std::string_view key)
{
    // The bare key goes too, which is why a conversion that reuses a name must remove first and
    // write afterwards.
    if (auto entry = m_prefs.find(key); entry != m_prefs.end())
        m_prefs.erase(entry);
    for (auto prefix : kLegacyPrefixes) {
        if (auto entry = m_prefs.find(std::string(prefix) + std::string(key)); entry != m_prefs.end())
            m_prefs.erase(entry);
    }
}

std::optional<platform::Color> Settings::legacyColor(std::string_view key)
{
    auto value = legacyValue(key);
    auto* text = value.string();
    if (!text)
        return std::nullopt;
    // Removed before parsing, so unreadable text is not tried again. The text pointer stays good
    // because it refers to the local value, not to the erased entry.
    removeLegacyKey(key);
    std::array<double, 4> components {};
    std::size_t count = 0;
    std::string_view rest = *text;
    while (true) {
        auto comma = rest.find(',');
        auto part = rest.substr(0, comma);
        // Stops a fifth component before it would be written past the end of the array.
        if (count == components.size())
            return std::nullopt;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), components[count]);
        // The number must fill its whole part. A space after a comma, a trailing unit or an empty
        // part rejects the colour, since from_chars skips no whitespace.
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        ++count;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Fewer than four components are rejected as well. "1,0.5,0,1" passes and gives those four
    // numbers in that order.
    if (count != components.size())
        return std::nullopt;
    return platform::Color { components[0], components[1], components[2], components[3] };
}

void Settings::storeMigratedValue(std::string_view storageKey, platform::Value value)
{
    // Writes the entry directly, without going through setValue, and replaces any value already
    // stored under the key.
    m_prefs.insert_or_assign(std::string(storageKey), std::move(value));
}

} // namespace vu
