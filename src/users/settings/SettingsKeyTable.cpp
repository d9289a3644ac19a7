// The typed accessors of the settings keys.

#include "users/Settings.h"

#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/SystemVersion.h"
#include "users/User.h"
#include "users/settings/DownloadRuleDefaults.h"
#include "users/settings/SettingsCommands.h"
#include "users/settings/SettingsReaders.h"
#include "users/settings/URLKeyDefaults.h"

#include <algorithm>

namespace vu {

using settings::readBool;
using settings::readChoice;
using settings::readExact;
using settings::readInteger;

namespace {

// Values outside the range of a "valid" choice have no meaning of their own; they read as the
// fallback.
int readValid(const platform::Value& value, int last)
{
    // The second argument is the highest number allowed: with 2, a stored 5 reads as 0.
    return readChoice(value, last, 0);
}

bool isOne(const platform::Value& value)
{
    // An unreadable value is an empty optional, which does not equal 1 and so reads as false.
    return readInteger(value) == 1;
}

// Any number except 0 counts as on, so a stored 2 is true here but false for isOne(). A missing
// number is false.
bool isNonZero(const platform::Value& value)
{
    auto number = readInteger(value);
    return number && *number != 0;
}

} // namespace

bool Settings::hasRight(std::string_view rightKey) const
{
    // An administrator holds the right whatever is stored; for other users the stored switch
    // decides.
    return isAdmin() || boolForKey(rightKey);
}

bool Settings::isGatedFeatureOn(std::string_view featureKey, std::string_view rightKey) const
{
    // The feature switch has to be on for an administrator too. Being one replaces the right, not
    // the switch.
    return boolForKey(featureKey) && (isAdmin() || boolForKey(rightKey));
}

// MARK: Display, toolbars and layout

bool Settings::showBookmarkDetails() const { return isOne(valueForKey("showBookmarkDetails")); }
// The numbers passed along are the highest valid choice and the fallback, so a stored 9 reads as 2
// here. The other choices in this file follow the same pattern with their own limits.
int Settings::displayIDN2() const { return readChoice(valueForKey("displayIDN2"), 2, 2); }
int Settings::iconStyle() const { return readChoice(valueForKey("iconStyle"), 3, 0); }
bool Settings::iconSize() const { return isOne(valueForKey("iconSize")); }
int Settings::favoritesSize() const { return readChoice(valueForKey("favoritesSize"), 2, 1); }
int Settings::displayFullURL() const { return readChoice(valueForKey("displayFullURL"), 3, 0); }
int Settings::hasScrollbar() const { return readExact(valueForKey("hasScrollbar"), { 1, 2 }); }
void Settings::setHasScrollbar(int value) { setIntChoice(value, "hasScrollbar"); }
bool Settings::showFullscreenIcons() const { return boolForKey("showFullscreenIcons"); }
void Settings::setShowFullscreenIcons(bool value) { setBool(value, "showFullscreenIcons"); }

// The setting is stored in thousandths and returned as a fraction from 0.1 to 1. A stored 250
// gives 0.25, while 40 or a missing value gives 0.1.
double Settings::fullscreenIconTransparency() const
{
    auto thousandths = readInteger(valueForKey("fullscreenIconTransparency"));
    if (!thousandths || *thousandths < 100)
        return 0.1;
    // A stored 4000 is cut to 1000 and gives 1. The conversion must come before the division,
    // because whole-number division would turn every value under 1000 into 0.
    return static_cast<double>(std::min<std::int64_t>(*thousandths, 1000)) / 1000;
}

int Settings::autoFullscreenMode() const { return readChoice(valueForKey("autoFullscreenMode"), 3, 0); }

int Settings::browserLayout(bool large) const
{
    // Large and small layouts have separate keys, so a choice made for one does not change the
    // other.
    return readValid(valueForKey(large ? "browserLayoutLarge" : "browserLayoutSmall"), 2);
}

int Settings::fullscreenLayout(bool large) const
{
    // Split by size like browserLayout(), but under its own pair of keys, so the fullscreen choice
    // is independent of the normal one.
    return readValid(valueForKey(large ? "fullscreenLayoutLarge" : "fullscreenLayoutSmall"), 2);
}

bool Settings::darkMode() const { return boolForKey("darkMode"); }
void Settings::setDarkMode(bool value) { setBool(value, "darkMode"); }
bool Settings::showImages() const { return boolForKey("showImages"); }
void Settings::setShowImages(bool value) { setBool(value, "showImages"); }
void Settings::setBrightness(double value) { setMilliseconds(value, "brightness"); }
bool Settings::scrolling() const { return isNonZero(valueForKey("scrolling")); }

// MARK: Tabs and private mode

bool Settings::tabType() const { return isNonZero(valueForKey("tabType")); }
bool Settings::pinnedTabType() const { return isNonZero(valueForKey("pinnedTabType")); }

TabCloserPlacementType Settings::tabCloserPlacement() const
{
    // Only a stored 1 means left; a missing value or another number means right.
    return readInteger(valueForKey("tabCloserPlacement")) == 1 ? TabCloserPlacementType::left
                                                               : TabCloserPlacementType::right;
}

int Settings::linkOpenInTabPosition() const { return readExact(valueForKey("linkOpenInTabPosition"), { 1, 2 }); }
bool Settings::closeTabActivateTabPosition() const { return isNonZero(valueForKey("closeTabActivateTabPosition")); }

int Settings::inactiveTabSchedulingPolicy() const
{
    // Before system version 17.0 the stored choice is not consulted. The answer is then 2, the
    // same number that serves as the fallback on later systems.
    if (!isSystemVersionAtLeast(17, 0, 0))
        return 2;
    return readChoice(valueForKey("inactiveTabSchedulingPolicy"), 2, 2);
}

int Settings::openAtLaunch() const { return readValid(valueForKey("openAtLaunch"), 3); }
int Settings::contentForTab() const { return readValid(valueForKey("contentForTab"), 3); }
bool Settings::privateMode() const { return boolForKey("privateMode"); }
void Settings::setPrivateMode(bool value) { setBool(value, "privateMode"); }
int Settings::privateModeClearSession() const { return readExact(valueForKey("privateModeClearSession"), { 1, 2 }); }

// MARK: Twin panes

void Settings::setTwinMode(TwinBrowserMode mode)
{
    setIntChoice(rawValue(mode), "twinMode2");
    // Switching off is not recorded as a preference, so preferredTwinMode() still names the last
    // mode that was on.
    if (mode != TwinBrowserMode::off)
        setIntChoice(rawValue(mode), "preferredTwinMode");
}

TwinBrowserMode Settings::preferredTwinMode() const
{
    // The range is checked before the cast, so a stored number above 2 becomes the horizontal mode
    // and not an enum value without a name.
    return static_cast<TwinBrowserMode>(
        readChoice(valueForKey("preferredTwinMode"), 2, rawValue(TwinBrowserMode::horizontal)));
}

TwinBrowserAspectRatio Settings::twinModeRatio() const
{
    // A missing value is looked up as 0. A number that matches no ratio gives an empty optional,
    // which the next line turns into ratio11.
    auto ratio = fromRawValue<TwinBrowserAspectRatio>(readInteger(valueForKey("twinModeRatio")).value_or(0));
    return ratio.value_or(TwinBrowserAspectRatio::ratio11);
}

bool Settings::userHasTwinOption() const { return hasRight("userHasTwinOption"); }

// MARK: Pages, links and privacy

bool Settings::canUseJavaScript() const { return boolForKey("canUseJavaScript"); }
void Settings::setCanUseJavaScript(bool value) { setBool(value, "canUseJavaScript"); }
bool Settings::filtersEnabled() const { return boolForKey("filtersEnabled"); }
void Settings::setFiltersEnabled(bool value) { setBool(value, "filtersEnabled"); }

DoNotTrackType Settings::doNotTrack() const
{
    // The numbers are matched one by one instead of being cast, so a missing or unknown number
    // ends as off.
    auto number = readInteger(valueForKey("doNotTrack"));
    if (number == 1)
        return DoNotTrackType::allowTracking;
    if (number == 2)
        return DoNotTrackType::disallowTracking;
    return DoNotTrackType::off;
}

int Settings::httpReferrer() const { return readExact(valueForKey("httpReferrer"), { 1, 2 }); }

HideElementType Settings::hideElementsMode() const
{
    // Only a stored 2 selects the site; everything else, a missing value included, means the page.
    return readInteger(valueForKey("hideElementsMode")) == 2 ? HideElementType::site : HideElementType::page;
}

int Settings::untrustedCertificateAction() const
{
    return readExact(valueForKey("untrustedCertificateAction"), { 1, 2 });
}

int Settings::openLinkSameDomain() const { return readChoice(valueForKey("openLinkSameDomain"), 3, 0); }
int Settings::openLinkOtherDomain() const { return readChoice(valueForKey("openLinkOtherDomain"), 3, 0); }
// Needs the switch for pages and, unless the user is an administrator, the print right. Taking
// away the right therefore turns the feature off without changing the stored switch.
bool Settings::pageCanPrint() const { return isGatedFeatureOn("pageCanPrint", "userHasPrintOption"); }
bool Settings::pageCanOpenApps() const { return isGatedFeatureOn("pageCanOpenApps", "userHasAppOpenOption"); }

int Settings::pageCanOpenAppStoreLinks() const
{
    // Without the right the answer is 0 whatever is stored. This differs from the fallback below,
    // where a user who has the right gets 1 for an invalid number.
    if (!hasRight("userHasAppStoreOption"))
        return 0;
    return readChoice(valueForKey("pageCanOpenAppStoreLinks"), 2, 1);
}

bool Settings::universalLinks() const
{
    // A stored true is enough on its own, so the right matters only while the switch is off. In
    // that case an administrator gets false, and so does a user with the right.
    if (boolForKey("universalLinks"))
        return true;
    // A user without the right cannot switch universal links off.
    return !isAdmin() && !boolForKey("userHasUniversalLinkOption");
}

std::string Settings::homePage() const
{
    auto text = stringForKey("homePage");
    // A missing value and an empty one differ: the first gives the default page, the second is
    // returned as empty text.
    if (!text)
        return std::string(kDefaultHomePage);
    // Text that contains "://" anywhere is taken as a complete address. Other text gets the https
    // scheme put in front below.
    if (text->empty() || text->find("://") != std::string::npos)
        return *text;
    return "https://" + *text;
}

std::string Settings::translateLanguage() const
{
    // The interface language steps in only if no text is stored; stored text is returned
    // unchanged, even if empty.
    if (auto text = stringForKey("translateLanguage"))
        return *text;
    return interfaceLanguageCode();
}

std::string Settings::translationServiceAddress() const
{
    auto text = stringForKey("translationServiceAddress");
    // Empty text counts as missing here, unlike in homePage(), so the result is never empty as
    // long as the built-in address is not.
    if (!text || text->empty())
        return std::string(kDefaultTranslationServiceAddress);
    return *text;
}

bool Settings::filloutFormsAuthentication() const
{
    // A stored true reads as false while the user has no authentication method, and takes effect
    // again once one is set.
    return boolForKey("filloutFormsAuthentication") && m_user->authenticationMethod() != AuthenticationMethod::none;
}

// MARK: Downloads

int Settings::downloadConfirmation() const { return readChoice(valueForKey("downloadConfirmation"), 2, 2); }
int Settings::openDownloadsDestination() const { return readExact(valueForKey("openDownloadsDestination"), { 1, 2 }); }
// evaluateCondition() compares this number with the user's own sharing mode, so the fallback of 1
// also influences which settings items appear.
int Settings::downloadsSharing() const { return readChoice(valueForKey("downloadsSharing"), 2, 1); }
bool Settings::userHasDownloadOption() const { return hasRight("userHasDownloadOption"); }

std::vector<platform::Dictionary> Settings::downloadsSmartFolderRules() const
{
    // There are no built-in smart folder rules, so an unreadable value gives an empty list. The
    // two methods below fall back to built-in rules instead.
    return settings::readDictionaries(valueForKey("downloadsSmartFolderRules")).value_or(std::vector<platform::Dictionary> {});
}

std::vector<platform::Dictionary> Settings::downloadFileExtensions() const
{
    // The test is whether a list could be read, not whether it has entries. An empty list that was
    // read is returned as it is and does not bring back the built-in rules.
    if (auto rules = settings::readDictionaries(valueForKey("downloadFileExtensions")))
        return *rules;
    return defaultDownloadFileExtensionRules();
}

std::vector<platform::Dictionary> Settings::downloadMimeTypes() const
{
    // Stored rules replace the built-in ones as a whole; the two are not merged.
    if (auto rules = settings::readDictionaries(valueForKey("downloadMimeTypes")))
        return *rules;
    return defaultDownloadMimeTypeRules();
}

// MARK: Sharing, printing and captures

int Settings::contentForShareSheet() const { return readChoice(valueForKey("contentForShareSheet"), 6, 3); }
bool Settings::screenshotResolution() const { return isOne(valueForKey("screenshotResolution")); }
bool Settings::screenshotFormat() const { return isOne(valueForKey("screenshotFormat")); }
int Settings::screenshotFrame() const { return readChoice(valueForKey("screenshotFrame"), 3, 1); }
int Settings::savePDFFormat() const { return readChoice(valueForKey("savePDFFormat"), 2, 1); }
int Settings::printMargin() const { return readChoice(valueForKey("printMargin"), 2, 1); }
int Settings::printHeader() const { return readChoice(valueForKey("printHeader"), 3, 2); }
// Header and footer allow the same numbers but differ in their fallback: a stored 8 reads as 2 for
// the header and as 3 for the footer.
int Settings::printFooter() const { return readChoice(valueForKey("printFooter"), 3, 3); }

void Settings::setPrintSetting(std::optional<platform::Dictionary> setting)
{
    // An empty dictionary is treated like no setting at all, so both cases hand an empty value to
    // setValue().
    if (!setting || setting->empty())
        setValue({}, "printSetting");
    else
        setValue(std::move(*setting), "printSetting");
}

bool Settings::userHasShareOption() const { return hasRight("userHasShareOption"); }
bool Settings::userHasMailSMSOption() const { return hasRight("userHasMailSMSOption"); }
bool Settings::userHasAlbumOption() const { return hasRight("userHasAlbumOption"); }

std::optional<std::int64_t> Settings::defaultMediaCapturePermission(int captureType) const
{
    // Each capture type has its own key: type 1 reads "defaultMediaCapturePermission-1". The
    // result stays optional, so a caller can tell a missing default from a stored 0.
    return intForKey("defaultMediaCapturePermission-" + std::to_string(captureType));
}

// MARK: Services, sync and devices

bool Settings::handOffEnabled() const { return isGatedFeatureOn("handOffEnabled", "userHasHandoffOption"); }
int Settings::handoffOpenMode() const { return readValid(valueForKey("handoffOpenMode"), 3); }
bool Settings::iCloudEnabled() const { return isGatedFeatureOn("iCloudEnabled", "userHasICloudOption"); }

iCloudSyncModeType Settings::iCloudSyncModeForKey(std::string_view key) const
{
    // The caller names the key, so one method serves several sync settings. Numbers above 4 become
    // 0 before the cast.
    return static_cast<iCloudSyncModeType>(readChoice(valueForKey(key), 4, 0));
}

bool Settings::webDavEnabled() const { return isGatedFeatureOn("webDavEnabled", "userHasWebDAVOption"); }
// accountStatusText() combines this with the connection state, so its "On" requires the right as
// well as the switch.
bool Settings::dropboxEnabled() const { return isGatedFeatureOn("dropboxEnabled", "userHasDropboxOption"); }
bool Settings::userHasPocketOption() const { return hasRight("userHasPocketOption"); }
bool Settings::userHasWebDAVOption() const { return hasRight("userHasWebDAVOption"); }
bool Settings::userHasDropboxOption() const { return hasRight("userHasDropboxOption"); }
bool Settings::userHasWidgetsOption() const { return hasRight("userHasWidgetsOption"); }
bool Settings::spotlightIndex() const { return isGatedFeatureOn("spotlightIndex", "userHasSpotlightOption"); }
bool Settings::favoritesInWidget() const { return isGatedFeatureOn("favoritesInWidget", "userHasWidgetsOption"); }
bool Settings::quickstarterInWidgets() const
{
    return isGatedFeatureOn("quickstarterInWidgets", "userHasWidgetsOption");
}
bool Settings::pagesInWidgets() const { return isGatedFeatureOn("pagesInWidgets", "userHasWidgetsOption"); }

int Settings::exportImportPort() const
{
    // The stored number is a position in the port table, not a port. Allowing at most the size
    // less one, with 0 as the fallback, keeps the access inside the table.
    return kExportImportPorts[readValid(valueForKey("exportImportPortIndex"), kExportImportPorts.size() - 1)];
}

int Settings::proxyType() const { return readValid(valueForKey("proxyType"), 2); }
bool Settings::proxyExceptionType() const { return isOne(valueForKey("proxyExceptionType")); }

std::vector<std::string> Settings::proxyExceptions() const
{
    return settings::readStrings(valueForKey("proxyExceptions")).value_or(std::vector<std::string> {});
}

ReadingListBookmarkType Settings::readingListBookmarkType() const
{
    // Only a stored 1 selects the read items; a missing value or another number means unread.
    return readInteger(valueForKey("readingListBookmarkType")) == 1 ? ReadingListBookmarkType::read
                                                                    : ReadingListBookmarkType::unread;
}

int Settings::savedWatchBookmarksType() const { return readChoice(valueForKey("savedWatchBookmarksType"), 4, 0); }
// Here the fallback is the highest choice, so a stored 9 reads as 4, while
// savedWatchBookmarksType() with the same range gives 0.
int Settings::watchBookmarksIndex() const { return readChoice(valueForKey("watchBookmarksIndex"), 4, 4); }

std::vector<platform::Dictionary> Settings::keyboardCommands() const
{
    // A stored list replaces the user's default commands completely. The "keyboardOpenInApp"
    // condition searches this result, so it sees the defaults as long as no list is stored.
    if (auto commands = settings::readDictionaries(valueForKey("keyboardCommands")))
        return *commands;
    std::vector<platform::Dictionary> fallback;
    for (auto& entry : m_user->defaultKeyboardCommands()) {
        // Default entries that are not dictionaries are passed over; they do not spoil the rest of
        // the list.
        if (auto* dictionary = entry.dictionary())
            fallback.push_back(*dictionary);
    }
    return fallback;
}

// MARK: Start page

bool Settings::quickstarterIconType() const { return isNonZero(valueForKey("quickstarterIconType")); }
bool Settings::quickstarterLayout() const { return isOne(valueForKey("quickstarterLayout")); }
int Settings::quickstarterIconSize() const { return readChoice(valueForKey("quickstarterIconSize"), 2, 1); }
int Settings::quickstarterColorScheme() const { return readExact(valueForKey("quickstarterColorScheme"), { 1, 2 }); }

namespace {

// Lists of text-only records; one record holding anything else discards the list.
std::vector<platform::Dictionary> readTextRecords(const platform::Value& value)
{
    auto records = settings::readDictionaries(value);
    if (!records)
        return {};
    for (auto& record : *records) {
        // A record without entries passes this test, since there is nothing in it that could fail.
        if (!std::ranges::all_of(record, [](auto& entry) { return entry.second.isString(); }))
            return {};
    }
    return *records;
}

} // namespace

std::vector<platform::Dictionary> Settings::quickstarterSearchEngines() const
{
    return readTextRecords(valueForKey("quickstarterSearchEngines"));
}

std::vector<platform::Dictionary> Settings::quickstarterHiddenSearchEngines() const
{
    return readTextRecords(valueForKey("quickstarterHiddenSearchEngines"));
}

// MARK: Address field, suggestions and screens

int Settings::searchSuggestions() const { return readChoice(valueForKey("searchSuggestions"), 4, 0); }

std::vector<std::string> Settings::completionOrder() const
{
    auto order = settings::readStrings(valueForKey("completionOrder")).value_or(std::vector<std::string> {});
    // Sources missing from the stored order are added at the end, so each known source appears at
    // least once. With the sources a, b and c, a stored order of c, a becomes c, a, b. Stored
    // names that are not known sources are kept.
    for (auto source : kCompletionSources) {
        if (std::ranges::find(order, source) == order.end())
            order.emplace_back(source);
    }
    return order;
}

int Settings::completionSortOrder() const { return readChoice(valueForKey("completionSortOrder"), 2, 1); }

std::vector<std::string> Settings::additionalURLKeysList() const
{
    // The defaults stand in only if no list can be read, and they are returned without being
    // stored.
    if (auto keys = settings::readStrings(valueForKey("additionalURLKeysList")))
        return *keys;
    return defaultAdditionalURLKeys();
}

void Settings::setAdditionalURLKeysList()
{
    // Takes no list from the caller: it reads the current one, or the defaults if there is none,
    // completes it and stores the result.
    auto keys = additionalURLKeysList();
    for (auto key : kURLDeleteKeys) {
        // Only absent delete keys are appended, so calling this repeatedly does not make the list
        // grow, and a key that is already present keeps its place.
        if (std::ranges::find(keys, key) == keys.end())
            keys.emplace_back(key);
    }
    platform::Array stored(keys.begin(), keys.end());
    setValue(std::move(stored), "additionalURLKeysList");
}

std::optional<std::vector<std::int64_t>> Settings::tableViewScrollStack(std::string_view screen) const
{
    auto stored = valueForKey("tableViewScrollStack_" + std::string(screen));
    // The pointer leads into the local value above, which therefore has to live until the loop is
    // done.
    auto* array = stored.array();
    if (!array)
        return std::nullopt;
    std::vector<std::int64_t> positions;
    for (auto& element : *array) {
        auto number = readInteger(element);
        // One unreadable element discards the whole stack. Skipping it instead would move the
        // later positions to the wrong index.
        if (!number)
            return std::nullopt;
        positions.push_back(*number);
    }
    return positions;
}

// MARK: Gesture actions

std::string Settings::gestureKey(int fingers, GestureType type)
{
    // The shake has no finger count, so the argument is ignored and each count leads to the same
    // key.
    if (type == GestureType::shake)
        return "shakeGesture";
    // Three fingers give "3Finger" followed by the name of the type. gestureActionKeys() and
    // firstOpenInAppGesture() recognise gesture keys by this word, so a change here must be made
    // there too.
    return std::to_string(fingers) + "Finger" + std::string(keyName(type));
}

namespace {

// A stored command number that names no gesture command reads as no command.
int gestureCommand(std::int64_t rawValue)
{
    bool known = std::ranges::find(kGestureCommands, rawValue) != kGestureCommands.end();
    // The full number is compared before it is narrowed, so a large stored number cannot turn into
    // a valid command by being cut short.
    return known ? static_cast<int>(rawValue) : ToolbarItemType::none;
}

} // namespace

std::optional<Settings::GestureAction> Settings::gestureAction(int fingers, GestureType type) const
{
    auto key = gestureKey(fingers, type);
    // A missing entry becomes -1 and then passes through the same check as a stored number.
    int command = gestureCommand(intForKey(key).value_or(-1));
    switch (command) {
    case ToolbarItemType::none:
        return std::nullopt;
    // Three commands take an argument, stored beside the gesture under the same key with an
    // ending: for the shake that is "shakeGestureURL", "shakeGestureModule" or "shakeGestureApp".
    // If the text is missing, the action is still returned, with an empty argument.
    case ToolbarItemType::openWebSite:
        return GestureAction { command, stringForKey(key + "URL") };
    case ToolbarItemType::openModule:
        return GestureAction { command, stringForKey(key + "Module") };
    case ToolbarItemType::openInApp:
        return GestureAction { command, stringForKey(key + "App") };
    default:
        return GestureAction { command, std::nullopt };
    }
}

// Names the argument keys that the gesture's command does not use. For "shakeGesture" with
// openWebSite these are "shakeGestureModule" and "shakeGestureApp", while the "URL" key is left
// out because gestureAction() reads it. Commands without an argument get all three.
std::optional<std::vector<std::string>> Settings::gestureActionKeys(
    std::string_view key, std::optional<std::int64_t> value) const
{
    std::string base(key);
    bool isGestureKey = base.find("Finger") != std::string::npos || base == "shakeGesture";
    // A value given by the caller is used as it is, without checking the key. Without one, the
    // stored command is looked up, but only for gesture keys; other keys give an empty result.
    if (!value) {
        if (!isGestureKey)
            return std::nullopt;
        value = intForKey(base).value_or(-1);
    }
    switch (gestureCommand(*value)) {
    case ToolbarItemType::openModule:
        return std::vector { base + "URL", base + "App" };
    case ToolbarItemType::openWebSite:
        return std::vector { base + "Module", base + "App" };
    case ToolbarItemType::openInApp:
        return std::vector { base + "Module", base + "URL" };
    default:
        return std::vector { base + "Module", base + "URL", base + "App" };
    }
}

std::optional<std::pair<std::string, platform::Value>> Settings::firstOpenInAppGesture() const
{
    // First means first in the order of m_prefs, not the lowest finger count.
    for (auto& [key, value] : m_prefs) {
        // Argument keys such as "shakeGestureURL" pass this test by name too, so the value check
        // below has to decide as well.
        bool isGesture = key.find("Gesture") != std::string::npos || key.find("Finger") != std::string::npos;
        if (isGesture && readInteger(value).value_or(0) == ToolbarItemType::openInApp)
            return std::pair { key, value };
    }
    return std::nullopt;
}

} // namespace vu
