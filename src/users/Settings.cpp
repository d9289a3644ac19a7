/*
 * Keeps one user's preferences in the dictionary m_prefs, loaded from a property list in the
 * user's folder and written back by a delayed save. setValue sends a few keys to other stores; the
 * rest go through storeValue, which changes the dictionary and schedules the saves, and ordinary
 * keys then reach runSideEffect, which informs the services that depend on them. A second timer
 * pushes a copy without device-local keys to iCloud. While m_iCloudExportLock is set, a change
 * neither stamps a new time nor starts that push. Delayed callbacks reach the store through
 * m_weakAnchor and do nothing once it is gone.
 */
#include "users/Settings.h"

#include "users/collections/ItemsCollection.h"
#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/KeyCommand.h"
#include "users/User.h"
#include "users/UserServices.h"
#include "users/settings/SettingsReaders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace vu {

namespace {

// Keys that never leave the device: not exported, not imported, and a change of one does not
// count as a change of the iCloud copy.
constexpr std::array<std::string_view, 75> kDeviceLocalKeys { "privateMode", "iCloudSyncBookmarks",
    "iCloudSyncQuickstarter", "iCloudSyncFilters", "iCloudSyncCookieFilters", "iCloudSyncSearchEngines",
    "iCloudSyncSettings", "iCloudSyncReadingList", "iCloudSyncURLRewrites", "iCloudSyncModules",
    "iCloudSyncSettingsTextSize", "iCloudSyncSettingsDarkMode", "iCloudSyncSettingsScripts", "deviceName", "twinMode2",
    "userHasPrintOption", "userHasUniversalLinkOption", "userHasDownloadOption", "userHasTwinOption",
    "userHasAlbumOption", "userHasShareOption", "userHasAppOpenOption", "userHasWidgetsOption",
    "userHasAppStoreOption", "userHasHandoffOption", "userHasDropboxOption", "userHasWebDAVOption",
    "userHasPocketOption", "userHasInstapaperOption", "userHasExportImportOption", "userHasFFSyncOption",
    "userHasICloudOption", "userHasSpotlightOption", "userHasMailSMSOption", "brightness", "favoritesNavigationStack",
    "bookmarksNavigationStack", "favoritesNavStack", "bookmarksNavStack", "historyDefaultDay", "downloadsDefaultPath",
    "readingListBookmarkType", "moduleOrderByCategory", "filtersEnabled", "fullscreenMode",
    "quickstarterHiddenSearchEngines", "quickstarterSearchEngines", "quickstarterIconSize", "quickstarterIconType",
    "uiLanguage", "quickstarterColorScheme", "defaultBrowserId", "autoFullscreenMode", "lowMemoryFreeTabs",
    "openPurgedBackgroundTabs", "lowMemoryFreeTabContent", "openDelayedBackgroundTabs", "tableViewScrollStack_history",
    "tableViewScrollStack_bookmarks", "tableViewScrollStack_downloads", "doNotTrack", "doNotSell", "httpReferrer",
    "privateTabsAuthentication", "privateModeClearHistory", "privateModeClearTabsHistory",
    "privateModeClearSearchHistory", "privateModeClearCookies", "privateModeClearStorage", "privateModeClearCache",
    "privateModeClearSession", "privateModeClearHTTPAuth", "privateModeIdleTimeout",
    "privateModeClearWhenSessionClosed", "privateModeClearWhenTabGroupChanged" };

// Keys kept once per suggestion source.
constexpr std::array<std::string_view, 3> kQualifiedKeys { "completionMatchAddress", "completionMatchTitle",
    "completionMaxEntries" };

// Import and runSideEffect both watch for this key, because a new stored list makes
// m_uiKeyboardCommands stale.
constexpr std::string_view kKeyboardCommandsKey = "keyboardCommands";

// Writes one of the store's files; the user's folder is made when it is not there yet.
bool writeStoreFile(const std::filesystem::path& file, const platform::Data& data)
{
    // The error is not looked at: a folder that cannot be made shows up as the failed write below.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return platform::writeFileAtomically(file, data).has_value();
}

} // namespace

bool Settings::writeFile(const std::filesystem::path& file, const platform::Data& data)
{
    return writeStoreFile(file, data);
}

namespace {

// Accepts 0 to 3 and turns anything else into the given default. The range is tested on the 64-bit
// number before the cast, so 4294967297 is refused and not narrowed to 1.
int taskSwitcherMode(const platform::Value& value, int otherwise)
{
    auto number = settings::readInteger(value);
    return number && *number >= 0 && *number <= 3 ? static_cast<int>(*number) : otherwise;
}

} // namespace

// The anchor holds this store's address and dies with the store, which is how weak copies of it
// tell late callbacks to stop. Loading comes before the two default steps because load() clears
// m_prefs and would wipe whatever had been put there earlier.
Settings::Settings(User& user)
    : m_user(&user)
    , m_weakAnchor(std::make_shared<Settings*>(this))
{
    load();
    installAdditionalURLKeysDefaults();
    addDefaultGestureActions();
}

Settings::~Settings() = default;

// MARK: Files

std::optional<std::filesystem::path> Settings::fileURL() const
{
    return m_user->folderURL(kFileName);
}

std::optional<std::filesystem::path> Settings::dateFileURL() const
{
    auto file = fileURL();
    if (!file)
        return std::nullopt;
    return file->string() + std::string(kDateSuffix);
}

std::optional<std::filesystem::path> Settings::defaultsFileURL() const
{
    auto file = fileURL();
    if (!file)
        return std::nullopt;
    return file->string() + "." + std::string(kDefaultsExtension);
}

// A missing file simply leaves the preferences empty. A file that exists but does not read as a
// dictionary is handed to keepUnreadableFileAside, because the next save writes to the same path.
void Settings::load()
{
    m_prefs.clear();
    m_factoryDefaultKeys.clear();
    if (auto file = fileURL()) {
        std::error_code error;
        if (auto value = PropertyList::read(*file); value && value->isDictionary())
            m_prefs = std::move(*value->dictionary());
        else if (std::filesystem::exists(*file, error))
            keepUnreadableFileAside(*file, "Settings");
    }
    // This goes by content: a settings file holding an empty dictionary counts as no file.
    m_hasSettingsFile = !m_prefs.empty();
    if (auto dateFile = dateFileURL()) {
        auto value = PropertyList::read(*dateFile);
        // The date is written as a real; a missing date file or a value of another type gives 0.
        m_lastModification = value && value->isReal() ? value->realValue() : 0;
    }
}

void Settings::deleteAndReload()
{
    if (auto file = fileURL()) {
        std::error_code error;
        std::filesystem::remove(*file, error);
    }
    load();
    // load() does not touch this list, so it has to be dropped separately or it would outlive the
    // preferences it belongs to.
    m_uiKeyboardCommands.reset();
}

// Changes close together share one write. A running timer is left alone and not restarted, so the
// delay counts from the first change, and the save writes whatever m_prefs holds when it fires.
void Settings::scheduleSave()
{
    std::weak_ptr<Settings*> weakSelf = m_weakAnchor;
    // Under the lock the date and the iCloud timer stay as they are, but the local save below
    // still takes place. A device-local change thus reaches the disk without making this copy look
    // newer than the one in iCloud.
    if (!m_iCloudExportLock) {
        m_lastModification = platform::Date::now().timeIntervalSinceReferenceDate();
        if (!m_saveCloudTimer) {
            m_saveCloudTimer = platform::RunLoop::main().scheduleTimer(
                platform::RunLoop::Duration(kSaveDelay), [weakSelf] {
                    if (auto self = weakSelf.lock())
                        (*self)->saveToICloud();
                });
        }
    }
    if (m_saveTimer)
        return;
    m_saveTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [weakSelf] {
        if (auto self = weakSelf.lock())
            (*self)->save();
    });
}

// Does nothing when no save is pending. A pending iCloud push is left to its own timer.
void Settings::flush()
{
    if (m_saveTimer)
        save();
}

void Settings::save()
{
    // Cleared before anything can fail: if it stayed set after an early return, scheduleSave would
    // take a save for pending and never schedule another.
    m_saveTimer.reset();
    auto file = fileURL();
    auto data = PropertyList::data(platform::Value(m_prefs));
    if (!file || !data)
        return;
    // The date file describes the settings file: it is written only once the settings are on
    // disk, so a failed write never leaves a date newer than the file it stands for.
    if (writeStoreFile(*file, *data))
        writeModificationDate();
}

void Settings::writeModificationDate()
{
    auto dateFile = dateFileURL();
    if (!dateFile)
        return;
    if (auto data = PropertyList::data(platform::Value(m_lastModification)))
        writeStoreFile(*dateFile, *data);
}

// Changes only the date, not the settings. With no save pending, the settings file is not waiting
// for a rewrite, so its date can be written at once.
void Settings::setLastModification(double lastModification)
{
    m_lastModification = lastModification;
    // A pending save writes the date after the file it describes.
    if (!m_saveTimer)
        writeModificationDate();
}

// MARK: Storage keys

std::span<const std::string_view> Settings::deviceLocalKeys()
{
    return kDeviceLocalKeys;
}

bool Settings::isDeviceLocalKey(std::string_view key)
{
    return std::ranges::find(kDeviceLocalKeys, key) != kDeviceLocalKeys.end();
}

// Only the keys in kQualifiedKeys take a qualifier: "completionMaxEntries" with "history" becomes
// "completionMaxEntriesHistory". For other keys, and for an empty qualifier, the key is returned
// unchanged.
std::string Settings::storageKey(std::string_view key, std::optional<std::string_view> qualifier)
{
    std::string result(key);
    if (!qualifier || qualifier->empty() || std::ranges::find(kQualifiedKeys, key) == kQualifiedKeys.end())
        return result;
    // toupper is undefined for negative values, which a plain char may hold for non-ASCII bytes,
    // hence the cast to unsigned char first.
    result += static_cast<char>(std::toupper(static_cast<unsigned char>(qualifier->front())));
    result += qualifier->substr(1);
    return result;
}

// A null value removes the entry, so later reads see the key as missing. No side effects run from
// here; callers that need them go through setValue.
void Settings::storeValue(std::string_view key, std::optional<std::string_view> qualifier, platform::Value value)
{
    auto storage = storageKey(key, qualifier);
    // Once a value is stored or removed explicitly, the key no longer counts as a factory default,
    // even if the value is the same.
    if (auto factory = m_factoryDefaultKeys.find(storage); factory != m_factoryDefaultKeys.end())
        m_factoryDefaultKeys.erase(factory);
    if (value.isNull()) {
        if (auto entry = m_prefs.find(storage); entry != m_prefs.end())
            m_prefs.erase(entry);
    } else {
        m_prefs.insert_or_assign(std::move(storage), std::move(value));
    }
    bool local = isDeviceLocalKey(key);
    // The lock is needed only while scheduleSave runs. Its earlier state is put back, not simply
    // cleared, so that storing a device-local key during an import does not end the import's own
    // lock.
    bool wasLocked = m_iCloudExportLock;
    if (local)
        m_iCloudExportLock = true;
    scheduleSave();
    if (local)
        m_iCloudExportLock = wasLocked;
}

// MARK: iCloud

iCloudSyncModeType Settings::iCloudSyncMode() const
{
    // Turning iCloud off overrides the stored mode without changing it, so the mode applies again
    // when iCloud is turned back on.
    if (!iCloudEnabled())
        return iCloudSyncModeType::off;
    return iCloudSyncModeForKey("iCloudSyncSettings");
}

void Settings::setICloudSyncMode(iCloudSyncModeType mode)
{
    setValue(static_cast<int>(mode), "iCloudSyncSettings");
}

std::optional<platform::Data> Settings::exportData() const
{
    // The keys are taken out of a copy, so the store itself keeps its device-local values.
    auto copy = m_prefs;
    for (auto key : kDeviceLocalKeys) {
        if (auto entry = copy.find(key); entry != copy.end())
            copy.erase(entry);
    }
    return PropertyList::data(platform::Value(std::move(copy)));
}

// The conditions are read when the timer fires, not when the change was made, so switching sync
// off during the delay stops the push. Users other than the administrator also need
// userHasICloudOption.
void Settings::saveToICloud()
{
    m_saveCloudTimer.reset();
    if (!settings::readBool(storedValue("iCloudEnabled")))
        return;
    if (!isAdmin() && !settings::readBool(storedValue("userHasICloudOption")))
        return;
    // A missing or unreadable mode also differs from 1 and ends here.
    if (settings::readInteger(storedValue("iCloudSyncSettings")) != 1)
        return;
    auto data = exportData();
    if (!data)
        return;
    auto* manager = m_user->icloudManager();
    if (!manager)
        return;
    std::weak_ptr<Settings*> weakSelf = m_weakAnchor;
    // The date handed back replaces the local one, so both copies carry the same time. Without a
    // date the local time stays as it was.
    manager->writeFile(manager->userFilePrefix() + std::string(kICloudFileName), *data, m_lastModification,
        [weakSelf](std::optional<double> date) {
            auto self = weakSelf.lock();
            if (!self || !date)
                return;
            (*self)->setLastModification(*date);
        });
}

// The unnamed flag has no effect and the outcome is dropped; importSettingsFromICloud returns it.
void Settings::importFromICloud(const platform::Data& data, double modificationTime, bool)
{
    (void)importSettingsFromICloud(data, modificationTime);
}

bool Settings::importSettingsFromICloud(const platform::Data& data, double modificationTime)
{
    // Values stored during the import neither stamp a new time nor go back to iCloud; the
    // import's save writes the file and then the date of the copy it came from.
    // A copy that cannot be read leaves the local time as it was, so the copy is not taken
    // for imported.
    double previousModification = m_lastModification;
    m_iCloudExportLock = true;
    // Set before the import because the locked scheduleSave will not stamp a time, and the delayed
    // save writes the date found here.
    m_lastModification = modificationTime;
    bool imported = importSettings(&data, kICloudFileName);
    if (!imported)
        m_lastModification = previousModification;
    m_iCloudExportLock = false;
    return imported;
}

// Merges and does not replace: imported keys overwrite their entries, and keys absent from the
// data stay. With a file name given, "MySettings.plist" is accepted and "settings.xml" refused;
// without one the name check is skipped. Every refusal happens before m_prefs is touched.
bool Settings::importSettings(const platform::Data* data, std::optional<std::string_view> fileName)
{
    if (fileName) {
        auto name = platform::asciiLowercased(*fileName);
        if (name.find("settings") == std::string::npos || !name.ends_with(".plist"))
            return false;
    }
    if (!data)
        return false;
    auto parsed = platform::parsePropertyList(*data);
    if (!parsed || !parsed->isDictionary())
        return false;
    bool changesKeyboardCommands = false;
    for (auto& [key, value] : *parsed->dictionary()) {
        // Exports leave these keys out already, but a file from elsewhere may hold them, and they
        // must not replace this device's own.
        if (isDeviceLocalKey(key))
            continue;
        // Values go straight into m_prefs, bypassing runSideEffect, so the keyboard list's reset
        // has to be tracked here.
        changesKeyboardCommands = changesKeyboardCommands || key == kKeyboardCommandsKey;
        m_prefs.insert_or_assign(key, value);
    }
    if (changesKeyboardCommands)
        m_uiKeyboardCommands.reset();
    noteKeptLegacyStores();
    // Imported values are saved like any other change, so they survive the next launch.
    scheduleSave();
    platform::NotificationCenter::defaultCenter().post(kSettingsHaveChanged);
    return true;
}

// MARK: Generic access

bool Settings::isAdmin() const
{
    return m_user->type() == UserType::admin;
}

// A missing key gives a null value, so callers need no pointer check. A found value is a reference
// into m_prefs and must not be held across a change or a reload.
const platform::Value& Settings::storedValue(std::string_view key) const
{
    auto* value = platform::find(m_prefs, key);
    return value ? *value : platform::Value::null();
}

// Four keys are answered from outside m_prefs: the icon, the two task switcher modes and the
// standard browser. setValue redirects the same four, so the two methods must be changed together.
platform::Value Settings::valueForKey(std::string_view key) const
{
    auto& services = UserServices::current();
    if (key == "appIcon")
        return currentAlternateIcon().value_or(0);
    if (key == "taskSwitcherScreenshotNormalMode")
        return taskSwitcherMode(platform::UserDefaults::standard().objectForKey(key), 0);
    if (key == "taskSwitcherScreenshotPrivateMode")
        return taskSwitcherScreenshotPrivateMode();
    if (key == "standardBrowserId") {
        // The browser is exposed as a position in the user's list, not as its identifier; setValue
        // translates the position back.
        auto identifier = services.defaultBrowserId(*m_user);
        return identifier ? platform::Value(services.indexOfBrowserId(*m_user, *identifier)) : platform::Value::null();
    }
    return storedValue(key);
}

// Only a stored text counts, so a number under the key gives nothing. The device name alone has a
// substitute when no text is stored.
std::optional<std::string> Settings::stringForKey(std::string_view key) const
{
    if (auto* text = storedValue(key).string())
        return *text;
    if (key == "deviceName")
        return UserServices::current().deviceName();
    return std::nullopt;
}

bool Settings::boolForKey(std::string_view key, bool fallback) const
{
    return settings::readBool(storedValue(key), fallback);
}

// Reads through valueForKey, so the redirected keys work here, whereas boolForKey looks only at
// m_prefs.
std::optional<std::int64_t> Settings::intForKey(std::string_view key) const
{
    return settings::readInteger(valueForKey(key));
}

std::optional<std::int64_t> Settings::intForQualifiedKey(
    std::string_view key, std::optional<std::string_view> qualifier) const
{
    // Without a qualifier the redirected keys are honoured; with one the entry is read directly
    // from m_prefs.
    if (!qualifier)
        return intForKey(key);
    return settings::readInteger(storedValue(storageKey(key, qualifier)));
}

bool Settings::boolForQualifiedKey(std::string_view key, std::optional<std::string_view> qualifier) const
{
    return settings::readBool(storedValue(storageKey(key, qualifier)));
}

void Settings::setValue(platform::Value value, std::string_view key, std::optional<std::string_view> qualifier)
{
    auto& services = UserServices::current();
    if (key == "appIcon") {
        // Zero, like a value that is not a number, selects no alternate icon, matching the 0 that
        // valueForKey reports for that state.
        auto number = settings::readInteger(value).value_or(0);
        setAlternateIcon(number ? std::optional<int>(static_cast<int>(number)) : std::nullopt);
        return;
    }
    if (key == "taskSwitcherScreenshotNormalMode" || key == "taskSwitcherScreenshotPrivateMode") {
        platform::UserDefaults::standard().setObject(key, taskSwitcherMode(value, 0));
        return;
    }
    if (key == "standardBrowserId") {
        // An unreadable value becomes position -1. When no browser is found for the position, the
        // current default is used, and with none of either nothing is set.
        auto position = settings::readInteger(value).value_or(-1);
        auto identifier = services.browserId(*m_user, static_cast<int>(position));
        if (!identifier)
            identifier = services.defaultBrowserId(*m_user);
        if (identifier)
            services.setDefaultBrowserId(*m_user, *identifier);
        return;
    }
    if (std::ranges::find(kSchemeColorKeys, key) != kSchemeColorKeys.end()) {
        std::string colorKey(key);
        // These colours are kept per scheme: with colorScheme 2 a "2" is appended to the key,
        // while scheme 0 or no scheme uses the bare key. They return before runSideEffect.
        if (auto scheme = intForKey("colorScheme"); scheme && *scheme >= 1)
            colorKey += std::to_string(*scheme);
        storeValue(colorKey, qualifier, std::move(value));
        return;
    }
    std::string previousLanguage;
    // Read before the new value is stored, since it is what the setting goes back to if the new
    // language fails to load.
    if (key == "uiLanguage")
        previousLanguage = stringForKey("uiLanguage").value_or("system");
    // storeValue takes the value by move, so runSideEffect needs its own copy.
    platform::Value stored = value;
    storeValue(key, qualifier, std::move(value));
    runSideEffect(key, stored, qualifier, previousLanguage);
}

// Must run after the value is stored, because branches such as those for spotlightIndex and
// privateMode read the setting back from the store.
void Settings::runSideEffect(std::string_view key, const platform::Value& value,
    std::optional<std::string_view> qualifier, const std::string& previousLanguage)
{
    auto& services = UserServices::current();
    if (key == "favoritesInWidget" || key == "quickstarterInWidgets" || key == "pagesInWidgets")
        services.scheduleWidgetUpdate(*m_user);
    else if (key == "cookieAccept" || key == "cookieFiltersEnabled")
        services.markCookieFiltersChanged(*m_user);
    else if (key == "readingListService")
        services.syncReadingListWithService(*m_user);
    else if (key == "spotlightIndex") {
        if (spotlightIndex())
            services.indexUser(*m_user);
        else
            services.clearIndex(*m_user);
    }
    else if (key == "downloadsSharing")
        services.migrateDownloadsFolder(*m_user);
    else if (key == kKeyboardCommandsKey)
        m_uiKeyboardCommands.reset();
    else if (key == "deleteLanguage") {
        if (auto* language = value.string())
            LocaleManager::shared().deleteTranslatedLanguage(*language);
    } else if (key == "uiLanguage") {
        std::weak_ptr<Settings*> weakSelf = m_weakAnchor;
        // The qualifier is only a view and may be gone when the language load reports back, so the
        // callback keeps its own text.
        std::optional<std::string> qualifierText;
        if (qualifier)
            qualifierText = std::string(*qualifier);
        auto language = stringForKey("uiLanguage").value_or("system");
        // On failure the previous language is restored through storeValue, not setValue, so going
        // back does not start another load. If "de" fails, "system" returns, unless the setting
        // has become "fr" in the meantime.
        LocaleManager::shared().setLanguage(language, m_user->id(), nullptr,
            [weakSelf, previousLanguage, qualifierText, language](bool success) {
                auto self = weakSelf.lock();
                if (success || !self)
                    return;
                // A language chosen while this one loaded is the person's newer choice: it stays.
                if ((*self)->stringForKey("uiLanguage").value_or("system") != language)
                    return;
                (*self)->storeValue("uiLanguage", qualifierText, previousLanguage);
            });
    } else if (key == "privateMode")
        switchPrivateMode();
}

// Runs after the flag is stored, so boolForKey tells which way the switch goes. Entering backs up
// the histories and cookies and then clears; leaving clears the private data and then restores the
// backup. Each second step waits for the first one's callback: clearing earlier could empty the
// cookies before they were copied, and restoring earlier could lose what was just brought back.
void Settings::switchPrivateMode()
{
    if (m_user->type() == UserType::guest)
        return;
    // Captures nothing, so it can be handed on and still run after this store is gone.
    auto postChange = [] { platform::NotificationCenter::defaultCenter().post(kSettingsHaveChanged); };
    // The steps finish later; they go on only while this store, and so its user, exists.
    std::weak_ptr<Settings*> weakSelf = m_weakAnchor;
    if (boolForKey("privateMode")) {
        // What private mode clears comes back when it ends.
        for (auto store : { UserStore::history, UserStore::tabsHistory, UserStore::searchHistory }) {
            if (auto* history = m_user->collection(store))
                history->makeBackup();
        }
        UserServices::current().backupCookies(*m_user, [weakSelf, postChange] {
            if (auto self = weakSelf.lock())
                (*self)->m_user->clearForPrivateMode(postChange);
        });
        return;
    }
    m_user->clearPrivateModeData([weakSelf, postChange] {
        if (auto self = weakSelf.lock())
            (*self)->m_user->restoreAfterPrivateMode(postChange);
    });
}

// This setter and those below, down to setProxyHost, go through setValue, so redirected keys and
// side effects behave the same whichever is used.
void Settings::setBool(bool value, std::string_view key)
{
    setValue(value, key);
}

void Settings::setIntChoice(std::int64_t value, std::string_view key)
{
    setValue(static_cast<long long>(value), key);
}

void Settings::setTypedValue(platform::Value value, std::string_view key)
{
    setValue(std::move(value), key);
}

void Settings::setDouble(double value, std::string_view key)
{
    setValue(value, key);
}

void Settings::setMilliseconds(double seconds, std::string_view key)
{
    // Fractions of a millisecond are cut toward zero, so 1.2345 seconds stores 1234. A NaN or
    // infinity passes through trunc unchanged and is caught by the check below.
    double thousandths = std::trunc(seconds * 1000);
    // Out-of-range input is not a number of seconds a caller means; store nothing rather than
    // an undefined conversion.
    if (!std::isfinite(thousandths) || std::fabs(thousandths) > 9.0e18)
        return;
    setValue(static_cast<long long>(thousandths), key);
}

void Settings::setProxyHost(std::optional<std::string_view> host)
{
    // No host becomes a null value, which removes the stored entry.
    setValue(host ? platform::Value(*host) : platform::Value(), "proxyHost");
}

// Held in memory only; nothing is saved. A change of the stored commands, an import containing
// them or deleteAndReload drops the list again.
void Settings::setUIKeyboardCommands(std::optional<KeyCommands> commands)
{
    m_uiKeyboardCommands = std::move(commands);
}

} // namespace vu
