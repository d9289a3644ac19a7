/*
 * Translates gesture, layout and keyboard settings that named commands by text or by table
 * position into ToolbarItemType commands. convertLegacyCommands runs three passes over one
 * Settings object; a pass reads an old key, removes it, looks its content up in the constant
 * tables and stores the result under the new key. The removal comes before the content is fully
 * checked, so an unusable old value is dropped, except a gesture position that is no integer,
 * which stays. Layout names must match exactly, while keyboard names may fall back to the longest
 * matching prefix.
 */
#include "users/settings/LegacyCommandConversion.h"

#include "users/Settings.h"
#include "users/commandlists/CommandLists.h"
#include "users/settings/SettingsValueEnums.h"

#include <array>
#include <string>

namespace vu {

namespace {

using T = ToolbarItemType;

// A repeated name must keep the same command in each row, because exactName and the prefix search
// both settle on the first match. A name paired with `none` is known but has no command: a layout
// drops it, a keyboard command keeps its entry with `none`. The size must equal the number of
// rows, since a larger one would be filled up with empty names, and an empty name begins every
// text in legacyKeyboardCommand.
constexpr std::array<LegacyItemName, 131> kLegacyItemNames { {
    { "Logout", T::logout },
    { "Settings", T::settings },
    { "Back", T::back },
    { "Forward", T::forward },
    { "Reload", T::reload },
    { "URLField", T::addressField },
    { "URLButton", T::addressButton },
    { "SearchField", T::searchField },
    { "Search", T::searchButton },
    { "InPageSearch", T::inpageSearch },
    { "Quickstarter", T::quickstarter },
    { "Favorites", T::favorites },
    { "Bookmarks", T::bookmarks },
    { "ReadingList", T::readingList },
    { "ReadNow", T::readNow },
    { "History", T::history },
    { "RSSFeed", T::RSSFeeds },
    { "Home", T::homepage },
    { "Tabs", T::tabs },
    { "NewTab", T::createTab },
    { "CloseTab", T::closeTab },
    { "NextTab", T::nextTab },
    { "PreviousTab", T::previousTab },
    { "Download", T::downloads },
    { "Modules", T::modules },
    { "Action", T::action },
    { "Fullscreen", T::fullscreen },
    { "Brightness", T::brightness },
    { "DarkMode", T::darkmode },
    { "ToggleImages", T::toggleImages },
    { "Gestures", T::none },
    { "Scrollpad", T::none },
    { "ScrollToTop", T::scrollToTop },
    { "ScrollToBottom", T::scrollToBottom },
    { "ScrollUp", T::scrollPageUp },
    { "ScrollDown", T::scrollPageDown },
    { "FontSize", T::fontsize },
    { "BrowserID", T::browserId },
    { "Filters", T::filters },
    { "Print", T::print },
    { "PrivateMode", T::privateMode },
    { "PinTab", T::pinTab },
    { "TwinMode", T::twinBrowser },
    { "QRCode", T::scanBarcode },
    { "PasswordManager", T::none },
    { "Space", T::fixedSpace },
    { "FlexibleSpace", T::flexibleSpace },
    { "OpenInSafari", T::openInBrowser },
    { "ScrollUp?line", T::scrollLineUp },
    { "ScrollDown?line", T::scrollLineDown },
    { "TabsList", T::tabs },
    { "CloseOtherTabs", T::closeOtherTabs },
    { "Stop", T::stop },
    { "SavePage", T::savePageDownloads },
    { "CreateQRCode", T::createQRCode },
    { "Homepage", T::homepage },
    { "AddToQuickstarter", T::addToQuickstarter },
    { "AddToBookmarks", T::addToBookmarks },
    { "ReadLater", T::addToReadinglist },
    { "FontSize?Increase", T::fontsizeIncrease },
    { "FontSize?Decrease", T::fontsizeDecrease },
    { "FontSize?Reset", T::fontsizeReset },
    { "LinkList", T::linkList },
    { "PasswordManager?FillForms", T::fillForm },
    { "PasswordManager?SaveForms", T::saveForm },
    { "FillForms", T::fillForm },
    { "SaveForms", T::saveForm },
    { "Screenshot?Album", T::saveScreenshotAlbum },
    { "Screenshot?Downloads", T::saveScreenshotDownloads },
    { "Screenshot?Clipboard", T::saveScreenshotClipboard },
    { "TwinMode", T::twinBrowser },
    { "TwinModeSwap", T::twinBrowserSwap },
    { "TwinMode11", T::twinBrowserH11 },
    { "TwinMode21", T::twinBrowserH21 },
    { "TwinMode12", T::twinBrowserH12 },
    { "ShowImages", T::toggleImages },
    { "SaveAsPDF?Downloads", T::savePDFDownloads },
    { "ShareSheet", T::sharesheet },
    { "ReopenClosedTab", T::reopenLastClosedTab },
    { "ZoomIn", T::zoomIn },
    { "ZoomOut", T::zoomOut },
    { "AddToTodayWidget", T::addToWidget },
    { "OpenURL", T::openWebSite },
    { "OpenModule", T::openModule },
    { "NormalMode", T::fullscreen },
    { "ReadNowTab", T::readNow },
    { "SafariReadLater", T::none },
    { "NewPrivateTab", T::createPrivateTab },
    { "AllTabsToBookmarks", T::addTabsToBookmarks },
    { "DarkMode", T::darkmode },
    { "OpenExternal", T::openInApp },
    { "SetHomepage", T::setHomepage },
    { "PauseAllMediaPlayback", T::pauseMediaPlayback },
    { "SavePage?Downloads", T::savePageDownloads },
    { "SavePage?WebDAV", T::savePageWebDAV },
    { "SavePage?Dropbox", T::savePageDropbox },
    { "CopyAddress", T::copyAddress },
    { "SaveAsPDF?Downloads", T::savePDFDownloads },
    { "SaveAsPDF?WebDAV", T::savePDFWebDAV },
    { "SaveAsPDF?Dropbox", T::savePDFDropbox },
    { "AddSearchEngine", T::addSearchEngine },
    { "Sharing?Mail", T::shareByMail },
    { "Sharing?SMS", T::shareBySMS },
    { "Screenshot?Album", T::saveScreenshotAlbum },
    { "Screenshot?Downloads", T::saveScreenshotDownloads },
    { "OtherMenu", T::otherMenu },
    { "ScreenshotMenu", T::screenshotMenu },
    { "SharingMenu", T::sharingMenu },
    { "Screenshot?Clipboard", T::saveScreenshotClipboard },
    { "SSLCertificate", T::sslCertificates },
    { "TwinModeOn", T::twinBrowser },
    { "PrivacyDeleteHistory", T::deleteHistory },
    { "Screenshot?Dropbox", T::saveScreenshotDropbox },
    { "PrivacyDeleteCache", T::deleteCache },
    { "PrivacyDeleteCookies", T::deleteCookies },
    { "PrivacyDeleteStorages", T::deleteWebStorage },
    { "PrivacyDeleteTabsHistory", T::deleteTabsHistory },
    { "PrivacyDeleteSearchHistory", T::deleteSearchHistory },
    { "PrivacyDeleteAllPrivate", T::deleteCacheCookiesStorageHistory },
    { "OpenURLTab", T::openInTab },
    { "DownloadAs", T::downloadAs },
    { "SavePhotoDownloads", T::savePhotoDownloads },
    { "OpenURLBackgroundTab", T::openInBackgroundTab },
    { "SavePhotoAlbum", T::savePhotoAlbum },
    { "SavePhotoDropbox", T::savePhotoDropbox },
    { "SavePhotoClipboard", T::savePhotoClipboard },
    { "FilterPhoto", T::blockPhoto },
    { "OpenPhotoInTab", T::openPhotoInTab },
    { "GooglePhotoSearch", T::searchPhoto },
    { "QRCodePhoto", T::scanPhoto },
    { "CopyAddressPhoto", T::savePhotoAddressClipboard },
} };

// The index is the stored number, so entries must not be inserted, removed or sorted: position 1
// is back, 42 is openModule and 89 is the last. `none` fills positions without a command and keeps
// the later ones in place. Two positions may share a command, as 75 and 79 do with
// reopenLastClosedTab.
constexpr std::array<ToolbarItemType::Case, 90> kLegacyGestureActions {
    T::none, T::back, T::forward, T::reload, T::stop, T::tabs, T::previousTab, T::nextTab, T::createTab, T::closeTab,
    T::closeOtherTabs, T::homepage, T::quickstarter, T::addToQuickstarter, T::bookmarks, T::addToBookmarks,
    T::readingList, T::readNow, T::addToReadinglist, T::fullscreen, T::history, T::download, T::action, T::print,
    T::privateMode, T::none, T::settings, T::logout, T::none, T::scrollToTop, T::scrollToBottom, T::fontsizeIncrease,
    T::fontsizeDecrease, T::fontsizeReset, T::fillForm, T::saveForm, T::addressField, T::searchField, T::none,
    T::openInApp, T::openInBrowser, T::modules, T::openModule, T::savePageDownloads, T::saveScreenshotAlbum,
    T::saveScreenshotDownloads, T::saveScreenshotClipboard, T::saveScreenshotDropbox, T::none, T::shareByMail,
    T::shareBySMS, T::none, T::none, T::none, T::none, T::browserId, T::none, T::brightness, T::none, T::none, T::none,
    T::scanBarcode, T::createQRCode, T::filters, T::none, T::toggleImages, T::savePDFDownloads, T::none,
    T::twinBrowser, T::twinBrowserOn, T::twinBrowserOff, T::twinBrowserSwap, T::sharesheet, T::scrollPageUp,
    T::scrollPageDown, T::reopenLastClosedTab, T::copyAddress, T::openInTab, T::openInBackgroundTab,
    T::reopenLastClosedTab, T::twinBrowserH11, T::twinBrowserH21, T::twinBrowserH12, T::deleteHistory,
    T::deleteTabsHistory, T::deleteSearchHistory, T::deleteCache, T::deleteCookies, T::deleteWebStorage,
    T::deleteCacheCookiesStorageHistory,
};

// Gesture actions that take a parameter kept it under the gesture's key + "-" + the position.
struct ParameterSuffix {
    // An index into kLegacyGestureActions, where 39 is openInApp and 42 is openModule.
    int position;
    // Appended to the new gesture key, so 42 under shakeGesture gives shakeGestureModule.
    std::string_view suffix;
};
constexpr std::array<ParameterSuffix, 3> kParameterSuffixes { { { 38, "URL" }, { 39, "App" }, { 42, "Module" } } };

// Compares the whole text, case included. An empty result means the table lacks the name, which
// differs from a result of `none`, given for a listed name such as "Gestures".
std::optional<ToolbarItemType> exactName(std::string_view text)
{
    for (auto& entry : kLegacyItemNames) {
        if (entry.name == text)
            return ToolbarItemType(entry.item);
    }
    return std::nullopt;
}

// All or nothing: one element of another kind makes the whole array unusable, while an empty array
// passes. The pointer comes from the value, so the callers keep that value alive for as long as
// they use it.
const platform::Array* arrayOfDictionaries(const platform::Value& value)
{
    auto* array = value.array();
    if (!array)
        return nullptr;
    for (auto& element : *array) {
        if (!element.isDictionary())
            return nullptr;
    }
    return array;
}

platform::Value rawValue(ToolbarItemType item)
{
    return platform::Value(item.rawValue());
}

// A gesture position key: an Int is consumed; a position from 0 to 89 writes its command.
void convertGesturePosition(Settings& settings, const std::string& oldKey, const std::string& newKey)
{
    auto value = settings.legacyValue(oldKey);
    // An absent value or one of another kind returns before the removal, so the old key is left as
    // it was.
    if (!value.isInteger())
        return;
    settings.removeLegacyKey(oldKey);
    // Position 25 gives `none`, which is written as an explicit choice; position 90 gives nothing,
    // so the new key is not touched although the old one is gone.
    if (auto item = legacyGestureAction(value.integerValue()))
        settings.storeMigratedValue(newKey, rawValue(*item));
}

// Builds the parameter keys from the table and not from the gesture's present choice. It therefore
// works after convertGesturePosition has removed the position, and also moves the parameter of an
// action that is not chosen now. For example, "tapGesture2FingerIndex-39" becomes "2FingerTapApp".
void convertGestureParameters(Settings& settings, const std::string& oldKey, const std::string& newKey)
{
    for (auto& [position, suffix] : kParameterSuffixes) {
        auto parameterKey = oldKey + "-" + std::to_string(position);
        auto value = settings.legacyValue(parameterKey);
        if (value.isNull())
            continue;
        // Removed before its kind is checked, so a parameter that is not a string is discarded.
        settings.removeLegacyKey(parameterKey);
        if (value.isString())
            settings.storeMigratedValue(newKey + std::string(suffix), value);
    }
}

// Five names with two to four fingers give 15 key pairs; the shake gesture follows separately
// because its keys fit neither pattern. SwipeUp with three fingers turns
// "swipeUpGesture3FingerIndex" into "3FingerSwipeUp".
void convertGestures(Settings& settings)
{
    static constexpr std::array<std::string_view, 5> kNames { "Tap", "SwipeUp", "SwipeDown", "SwipeLeft", "SwipeRight" };
    for (auto name : kNames) {
        std::string lowerInitial(name);
        // ASCII arithmetic, 'S' to 's', which holds only while each name starts with a letter from
        // A to Z.
        lowerInitial.front() = static_cast<char>(lowerInitial.front() - 'A' + 'a');
        for (int fingers = 2; fingers <= 4; ++fingers) {
            auto oldKey = lowerInitial + "Gesture" + std::to_string(fingers) + "FingerIndex";
            auto newKey = std::to_string(fingers) + "Finger" + std::string(name);
            convertGesturePosition(settings, oldKey, newKey);
            convertGestureParameters(settings, oldKey, newKey);
        }
    }
    convertGesturePosition(settings, "shakeGestureIndex", "shakeGesture");
    convertGestureParameters(settings, "shakeGestureIndex", "shakeGesture");
}

// One row of the layout table: where the old layout was kept, which substitutions its items get
// and where the result goes. With `menu` set the list goes to storeMenuItems, otherwise to
// storeItems.
struct LayoutConversion {
    std::string_view oldKey;
    bool favoritesAsButton;
    bool fixedAsFlexible;
    std::string_view newKey;
    // Tells apart rows that share a new key, such as "topToolbarItems" with "Large" and "Small";
    // not read when `menu` is set.
    std::string_view suffix;
    // Tells apart the rows of one menu key, such as the four that store to "actionMenuItems".
    std::optional<ToolbarItemType::Case> menu;
};

// An old key may appear in one row only, as its value is removed when that row is reached.
constexpr std::array<LayoutConversion, 16> kLayoutConversions { {
    { "topToolbarItemsFullscreen", true, false, "topFullscreenToolbarItems", "", std::nullopt },
    { "bottomToolbarItemsFullscreen", true, false, "bottomFullscreenToolbarItems", "", std::nullopt },
    { "bookmarkToolbarItemsForPad", false, true, "bottomToolbarItems", "Large", std::nullopt },
    { "toolbarItemsForPad", false, true, "topToolbarItems", "Large", std::nullopt },
    { "topToolbarItemsForPhone", true, true, "topToolbarItems", "Small", std::nullopt },
    { "bottomToolbarItemsForPhone", true, true, "bottomToolbarItems", "Small", std::nullopt },
    { "actionMenuItems-0", true, false, "actionMenuItems", "", T::rootMenu },
    { "actionMenuItems-1", true, false, "actionMenuItems", "", T::otherMenu },
    { "actionMenuItems-2", true, false, "actionMenuItems", "", T::photoMenu },
    { "actionMenuItems-3", true, false, "actionMenuItems", "", T::sharingMenu },
    { "favIconMenuItems-0", true, false, "faviconMenuItems", "", T::rootMenu },
    { "favIconMenuItems-1", true, false, "faviconMenuItems", "", T::otherMenu },
    { "favIconMenuItems-2", true, false, "faviconMenuItems", "", T::photoMenu },
    { "favIconMenuItems-3", true, false, "faviconMenuItems", "", T::sharingMenu },
    { "contextualMenuItems-0", true, false, "contextualMenuItems", "", T::rootMenu },
    { "contextualMenuItems-1", true, false, "contextualMenuItems", "", T::otherMenu },
} };

// A row stores something only when its old value is an array of dictionaries that yields at least
// one command. Otherwise this pass writes nothing under the new key.
void convertLayouts(Settings& settings)
{
    CommandLists lists(settings);
    for (auto& conversion : kLayoutConversions) {
        auto value = settings.legacyValue(conversion.oldKey);
        if (value.isNull())
            continue;
        settings.removeLegacyKey(conversion.oldKey);
        auto* layout = arrayOfDictionaries(value);
        if (!layout)
            continue;
        auto items = legacyToolbarItems(*layout, conversion.favoritesAsButton, conversion.fixedAsFlexible);
        if (!items)
            continue;
        if (!conversion.menu) {
            lists.storeItems(*items, conversion.newKey, conversion.suffix);
            continue;
        }
        // The root of the contextual menu now reaches the other commands through their submenu.
        if (conversion.oldKey == "contextualMenuItems-0")
            items->push_back(T::otherMenu);
        // The contextual root arrives here with the submenu entry already appended. Had it yielded
        // no command of its own, it would have been skipped above, submenu entry included.
        lists.storeMenuItems(*items, *conversion.menu, conversion.newKey);
    }
}

// The old and new forms share one key and differ in the "type" entry: text before, a raw value
// after. An array already converted would come out with `none` throughout, so this must meet old
// data only.
void convertKeyboardCommands(Settings& settings)
{
    auto value = settings.legacyValue("keyboardCommands");
    if (value.isNull())
        return;
    // Has to come before the store at the end, because both name the same key.
    settings.removeLegacyKey("keyboardCommands");
    auto* commands = arrayOfDictionaries(value);
    if (!commands)
        return;
    platform::Array converted;
    converted.reserve(commands->size());
    for (auto& element : *commands) {
        // A copy, so entries other than "type" carry over unchanged. The dictionary is there, as
        // arrayOfDictionaries has checked each element.
        auto command = *element.dictionary();
        std::string_view name;
        if (auto entry = command.find("type"); entry != command.end() && entry->second.isString())
            name = *entry->second.string();
        // Resolved before the assignment below, because `name` views the string in the "type"
        // entry that the assignment replaces. A missing or non-text type leaves `name` empty,
        // which no table name begins, and so ends as `none`.
        auto item = legacyKeyboardCommand(name).value_or(T::none);
        command.insert_or_assign("type", rawValue(item));
        // Commands that resolve to `none` are kept, so the array keeps its length and order.
        converted.emplace_back(std::move(command));
    }
    settings.storeMigratedValue("keyboardCommands", platform::Value(std::move(converted)));
}

} // namespace

std::span<const LegacyItemName> legacyItemNames()
{
    return kLegacyItemNames;
}

std::optional<ToolbarItemType> legacyGestureAction(std::int64_t position)
{
    // The bounds are checked while the number is still signed; a negative one cast first would
    // become a huge index.
    if (position < 0 || position >= static_cast<std::int64_t>(kLegacyGestureActions.size()))
        return std::nullopt;
    return ToolbarItemType(kLegacyGestureActions[static_cast<std::size_t>(position)]);
}

// With both flags set, the names Favorites, Gestures, Space become favoritesButton, flexibleSpace:
// Gestures maps to `none` and is dropped before the substitutions.
std::optional<CommandList> legacyToolbarItems(const platform::Array& layout, bool favoritesAsButton, bool fixedAsFlexible)
{
    CommandList items;
    for (auto& element : layout) {
        auto* dictionary = element.dictionary();
        if (!dictionary)
            continue;
        auto type = dictionary->find("type");
        if (type == dictionary->end() || !type->second.isString())
            continue;
        auto item = exactName(*type->second.string());
        if (!item || *item == T::none)
            continue;
        if (favoritesAsButton && *item == T::favorites)
            item = T::favoritesButton;
        if (fixedAsFlexible && *item == T::fixedSpace)
            item = T::flexibleSpace;
        items.push_back(*item);
    }
    // Reporting an empty list as nothing lets convertLayouts skip the store instead of writing an
    // empty toolbar or menu.
    if (items.empty())
        return std::nullopt;
    return items;
}

// "OpenURLTab2" is not in the table, but "OpenURL" with 7 characters and "OpenURLTab" with 10 both
// begin it; the longer wins and gives openInTab.
std::optional<ToolbarItemType> legacyKeyboardCommand(std::string_view text)
{
    if (auto item = exactName(text))
        return item;
    const LegacyItemName* longest = nullptr;
    for (auto& entry : kLegacyItemNames) {
        // Names of equal length that begin the same text are the same name, so keeping the first
        // of them loses nothing.
        if (text.starts_with(entry.name) && (!longest || entry.name.size() > longest->name.size()))
            longest = &entry;
    }
    if (!longest)
        return std::nullopt;
    return ToolbarItemType(longest->item);
}

void convertLegacyCommands(Settings& settings)
{
    convertGestures(settings);
    convertLayouts(settings);
    convertKeyboardCommands(settings);
}

} // namespace vu
