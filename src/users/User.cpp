/*
 * Keeps one user's record, app password, login sessions and private-mode clean-up, and owns the
 * stores that work for the user. The constructor loads the record, and the setters change a field
 * and then write the whole record again through save(). A login notes the session, waits for the
 * website data store, runs the private-mode idle check and then activate(); a full logout goes
 * through deactivate(), the same check, finishLogout() and releaseStores(). Steps that finish
 * later hold a weak anchor instead of the user and test it before they go on. Once m_isDeleted is
 * set, save() and releaseStores() write nothing more.
 */
#include "users/User.h"

#include "commands/ToolbarItemType.h"
#include "users/icloud/iCloudManager.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "users/WebDAVAccount.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/services/Biometrics.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/SplitViewController.h"
#include "users/AppPassword.h"
#include "users/DictionaryReaders.h"
#include "users/FirefoxAccount.h"
#include "users/Settings.h"
#include "users/UserManager.h"
#include "users/UserPrompter.h"
#include "users/UserServices.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <system_error>

namespace vu {

namespace {

    // Seconds counted from the callback of the split view's dismissal, so the logout does not
    // start while that dismissal is still going on.
    constexpr double kLogoutAfterDismissDelay = 1.0;
    constexpr double kBiometricAnswerDelay = 0.1;
    // Backed up when private mode starts and put back when it ends.
    constexpr std::array kPrivateModeHistories { UserStore::history, UserStore::tabsHistory, UserStore::searchHistory };
    // These are accepted beside UUIDs and compared exactly, so "Admin" with a capital letter is
    // refused.
    constexpr std::array kBuiltInIdentifiers { std::string_view("admin"), std::string_view("guest"),
        std::string_view("kiosk") };

    // Login times, deactivation times and the timeouts added to them share this scale in seconds
    // and can be compared directly. A deactivation time of 0 lies far in the past, and the
    // automatic logout reads it as "never left".
    double now() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // A number outside the enumeration becomes "no gesture" instead of an enum value that no code
    // expects. The upper bound is tap5Fingers, so a gesture added behind it is refused until this
    // check is moved too.
    std::optional<ExitGesture> exitGestureFromRawValue(std::int64_t value)
    {
        if (value < 0 || value > static_cast<int>(ExitGesture::tap5Fingers))
            return std::nullopt;
        return static_cast<ExitGesture>(value);
    }

    bool isBiometricMethod(AuthenticationMethod method)
    {
        return method == AuthenticationMethod::biometricOrSystemPassword
            || method == AuthenticationMethod::biometricOrAppPassword;
    }

    // Seconds of the automatic-logout choice that older records kept as an index.
    double secondsForAutoLogoutIndex(std::int64_t index)
    {
        // Subtracting 1 from the smallest 64-bit number would overflow, which is undefined for
        // signed integers. It gets the same answer as the other negative choices: a negative time
        // means no automatic logout.
        if (index == std::numeric_limits<std::int64_t>::min())
            return -1;
        // The index is shifted by one: index 0 gives -1 (never log out) and index 1 gives 0 (log
        // out at the next return). The steps below then grow coarser with n.
        double n = static_cast<double>(index - 1);
        if (n <= 0)
            return n;
        // One-minute steps: index 6 gives n = 5, which is 300 seconds.
        if (n <= 10)
            return n * 60;
        // Five-minute steps from 15 to 30 minutes: n = 12 gives (2 * 5 + 10) * 60 = 1200 seconds.
        if (n <= 14)
            return ((n - 10) * 5 + 10) * 60;
        // Quarter-hour steps: n = 15 gives 45 minutes and n = 16 gives 60 minutes.
        if (n <= 16)
            return ((n - 14) * 15 + 30) * 60;
        // Two-hour steps: n = 17 gives 2 hours and n = 20 gives 8 hours.
        if (n <= 20)
            return (n - 16) * 2 * 3600;
        // Four-hour steps that go on from the 8 hours above: n = 21 gives (1 * 4 + 8) * 3600 =
        // 43200 seconds, or 12 hours.
        return ((n - 20) * 4 + 8) * 3600;
    }

    bool isHexDigit(char character)
    {
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f')
            || (character >= 'A' && character <= 'F');
    }

    // Checks the form alone: 36 characters, hexadecimal digits in either case, and dashes between
    // groups of 8, 4, 4, 4 and 12. The version and variant digits are not looked at.
    bool isUUID(std::string_view text)
    {
        if (text.size() != 36)
            return false;
        for (std::size_t index = 0; index < text.size(); ++index) {
            bool dash = index == 8 || index == 13 || index == 18 || index == 23;
            // A dash position must hold a dash and any other position a digit, so a dash in the
            // wrong place fails as well as a missing one.
            if (dash ? text[index] != '-' : !isHexDigit(text[index]))
                return false;
        }
        return true;
    }

    // Looks at the signature and does not decode the image. The size test comes first, so the
    // comparison cannot read past the end of short data, and it is strict: the eight signature
    // bytes alone are not taken as an image.
    bool isPNG(const platform::Data& data)
    {
        static constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        return data.size() > signature.size() && std::equal(signature.begin(), signature.end(), data.begin());
    }

    // A system symbol wins over a bundled PNG of the same name. The result is null when neither
    // exists or the PNG cannot be read, so callers need a next choice or must accept null.
    std::shared_ptr<platform::Image> imageNamed(std::string_view name)
    {
        if (auto symbol = platform::Image::systemImage(name))
            return symbol;
        if (auto path = platform::Bundle::main().pathForResource(name, "png")) {
            if (auto image = platform::Image::fromFile(*path))
                return *image;
        }
        return nullptr;
    }

    // Callbacks of prompts keep the presenter this way, so they neither hold a closed screen alive
    // nor use a dangling pointer. No presenter gives an empty reference, which later locks to null
    // just like a presenter that has gone.
    std::weak_ptr<platform::Responder> weakPresenter(platform::ViewController* presenter)
    {
        if (!presenter)
            return {};
        return presenter->weak_from_this();
    }

    // The cast is right only for a responder that came from weakPresenter(), which takes view
    // controllers and nothing else. The result is a plain pointer, so the caller must hold the
    // shared pointer for as long as it uses it.
    platform::ViewController* lockPresenter(const std::shared_ptr<platform::Responder>& responder)
    {
        return static_cast<platform::ViewController*>(responder.get());
    }

    // The user's identifier is the object of the notification, so observers can tell users apart
    // without reading the dictionary.
    void postLogout(platform::Dictionary userInfo, std::string_view userID)
    {
        platform::NotificationCenter::defaultCenter().post(
            UserManager::kUserLogoutNotification, std::string(userID), std::move(userInfo));
    }

} // namespace

// The name and the enabled state given here are starting values: load() replaces them when the
// record holds its own. An empty identifier is exchanged before it can be used, because the
// identifier becomes a folder name and a keychain account.
User::User(std::string identifier, bool enabled, UserType type, std::string name)
    : m_id(identifier.empty() ? std::string(kUnknownUserID) : std::move(identifier))
    , m_type(type)
    , m_isEnabled(enabled)
    , m_name(std::move(name))
    , m_anchor(std::make_shared<User*>(this))
{
    load();
}

// A callback that has already locked the anchor finds null in it from here on, and one that locks
// it later gets nothing. That is why the callbacks test both the lock and the pointer inside it.
User::~User() { *m_anchor = nullptr; }

// Makes a random UUID in capital letters, a form that isValidIdentifier() accepts.
std::string User::makeIdentifier()
{
    std::random_device device;
    std::array<std::uint8_t, 16> bytes {};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(device() & 0xff);
    // The upper half of this byte is fixed and the lower half stays random: 0xAB becomes 0x0B |
    // 0x40 = 0x4B.
    bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
    // The two top bits are fixed and six stay random: 0xFF becomes 0x3F | 0x80 = 0xBF.
    bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Two digits come from each byte, so dashes before bytes 4, 6, 8 and 10 land at text
        // positions 8, 13, 18 and 23, the places isUUID() checks.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0f];
    }
    return text;
}

// The identifier is used as a path component under the users folder and the cache folder. Neither
// accepted form contains a path separator or a dot.
bool User::isValidIdentifier(std::string_view identifier)
{
    return std::ranges::find(kBuiltInIdentifiers, identifier) != kBuiltInIdentifiers.end() || isUUID(identifier);
}

std::string User::typeTitle() const { return localizedString("StandardUser"); }

std::string User::settingsPanelName(bool administratorEdits) const
{
    return administratorEdits ? "UserSettingsAdmin" : "UserSettings";
}

// MARK: - Rights

bool User::hasRight(std::string_view key)
{
    if (type() == UserType::admin)
        return true;
    return settings().hasRight(key);
}

// Adds to the caller's list and removes nothing from it, so a command already there may end up in
// it twice.
void User::excludeCommandsOfMissingBasicRights(std::vector<int>& excluded)
{
    using C = ToolbarItemType;
    // Without the right, the whole group of commands goes together; with it, the list is left as
    // it is.
    auto excludeUnless = [&](std::string_view right, std::initializer_list<int> commands) {
        if (!hasRight(right))
            excluded.insert(excluded.end(), commands);
    };
    excludeUnless("userHasPrintOption", { C::print });
    excludeUnless("userHasDownloadOption",
        { C::download, C::downloads, C::downloadAs, C::downloadVideo, C::downloadVideoAs, C::savePDFDownloads,
            C::savePageDownloads, C::savePhotoDownloads, C::saveScreenshotDownloads });
    excludeUnless("userHasTwinOption",
        { C::twinMenu, C::twinBrowser, C::twinBrowserOn, C::twinBrowserH11, C::twinBrowserH12, C::twinBrowserH21,
            C::twinBrowserOff, C::twinBrowserSwap, C::twinBrowserVertical, C::twinBrowserHorizontal,
            C::focusOtherTwin, C::openInTwinInTab, C::openInTwinInBackgroundTab });
    excludeUnless("userHasShareOption", { C::sharesheet, C::sharesheetPhoto });
}

std::optional<std::vector<int>> User::excludedToolbarItems()
{
    // A desktop-class window on a current system: the administrator loses nothing.
    if (type() == UserType::admin)
        return std::nullopt;

    using C = ToolbarItemType;
    // The rights are asked one by one through hasRight(), which reads this user's settings and
    // builds that store if it does not exist yet. The administrator has already returned without a
    // list, which is different from an empty one.
    std::vector<int> excluded;
    excludeCommandsOfMissingBasicRights(excluded);
    auto excludeUnless = [&](std::string_view right, std::initializer_list<int> commands) {
        if (!hasRight(right))
            excluded.insert(excluded.end(), commands);
    };
    // These two answers are kept because the sharing menu at the end depends on both of them.
    bool mayShare = hasRight("userHasShareOption");
    bool mayMail = hasRight("userHasMailSMSOption");
    if (!mayMail)
        excluded.insert(excluded.end(),
            { C::sharePhotoByMail, C::sharePhotoBySMS, C::shareByMail, C::shareBySMS, C::sendMail });
    excludeUnless("userHasWidgetsOption", { C::addToWidget });
    excludeUnless("userHasAppOpenOption", { C::openInBrowser, C::openInApp });
    excludeUnless("userHasDropboxOption",
        { C::savePageDropbox, C::savePDFDropbox, C::saveScreenshotDropbox, C::savePhotoDropbox });
    excludeUnless("userHasWebDAVOption",
        { C::savePageWebDAV, C::savePDFWebDAV, C::saveScreenshotWebDAV, C::savePhotoWebDAV });
    // The browser-sync right is never granted.
    excluded.insert(excluded.end(), { C::firefoxBookmarks, C::firefoxHistory });
    excludeUnless("userHasAlbumOption", { C::savePhotoAlbum, C::saveScreenshotAlbum });
    // The menu stays while one of the two rights is left, since it then still has something to
    // offer.
    if (!mayShare && !mayMail)
        excluded.push_back(C::sharingMenu);
    return excluded;
}

// Builds one entry in the dictionary form of the "keyboardCommands" setting. The unsigned flags
// are widened to a signed 64-bit number, so a set top bit does not turn the value negative.
platform::Dictionary User::keyboardCommand(int type, std::uint32_t modifiers, std::string_view key)
{
    platform::Dictionary entry;
    entry.emplace("type", platform::Value(type));
    entry.emplace("modifiers", platform::Value(static_cast<long long>(modifiers)));
    entry.emplace("key", platform::Value(key));
    return entry;
}

platform::Array User::standardKeyboardCommands()
{
    using C = ToolbarItemType;
    constexpr auto shift = platform::kKeyModifierShift;
    constexpr auto control = platform::kKeyModifierControl;
    constexpr auto command = platform::kKeyModifierCommand;
    struct Entry {
        int type;
        platform::KeyModifierFlags modifiers;
        std::string_view key;
    };
    // The size must match the list: with too many entries it does not compile, while a missing one
    // would leave a zeroed entry that becomes an empty command. A command may appear twice, as
    // settings does for ";" and ",", but each pair of modifiers and key appears once, so a
    // shortcut has one meaning.
    static constexpr std::array<Entry, 46> entries { {
        { C::addressField, command, "l" },
        { C::reload, command, "r" },
        { C::back, command, platform::kKeyInputLeftArrow },
        { C::forward, command, platform::kKeyInputRightArrow },
        { C::tabs, command | shift, "t" },
        { C::createTab, command, "t" },
        { C::closeTab, command | shift, "w" },
        { C::previousTab, command | shift, "\t" },
        { C::nextTab, command, "\t" },
        { C::focusOtherTwin, control, "\t" },
        { C::searchButton, command, "f" },
        { C::inpageSearch, command | shift, "f" },
        { C::settings, command, ";" },
        { C::settings, command, "," },
        { C::logout, command, "z" },
        { C::action, command, "a" },
        { C::fullscreen, command, "#" },
        { C::print, command, "p" },
        { C::savePDFDownloads, command, "s" },
        { C::fontsizeIncrease, command, "+" },
        { C::fontsizeDecrease, command, "-" },
        { C::fontsizeReset, command, "0" },
        { C::homepage, control, "h" },
        { C::quickstarter, control, "q" },
        { C::addToQuickstarter, control | shift, "q" },
        { C::bookmarks, command, "b" },
        { C::addToBookmarks, command | shift, "b" },
        { C::readingList, command, "j" },
        { C::addToReadinglist, command | shift, "j" },
        { C::readNow, command, "k" },
        { C::createQRCode, command, "y" },
        { C::scanBarcode, command | shift, "y" },
        { C::modules, command | shift, "m" },
        { C::downloads, command | shift, "d" },
        { C::textSelectionSelectAll, control, "a" },
        { C::textSelectionSelectBlock, control, "b" },
        { C::scrollToTop, 0, platform::kKeyInputHome },
        { C::scrollToBottom, 0, platform::kKeyInputEnd },
        { C::scrollToTop, command, platform::kKeyInputUpArrow },
        { C::scrollToBottom, command, platform::kKeyInputDownArrow },
        { C::scrollPageUp, control, " " },
        { C::scrollPageDown, shift, " " },
        { C::scrollPageUp, 0, platform::kKeyInputPageUp },
        { C::scrollPageDown, 0, platform::kKeyInputPageDown },
        { C::scrollLineUp, 0, platform::kKeyInputUpArrow },
        { C::scrollLineDown, 0, platform::kKeyInputDownArrow },
    } };
    platform::Array commands;
    for (auto& entry : entries)
        commands.emplace_back(keyboardCommand(entry.type, entry.modifiers, entry.key));
    return commands;
}

// MARK: - Profile values

void User::setIsEnabled(bool enabled)
{
    m_isEnabled = enabled;
    save();
}

// A negative time switches the automatic logout off. With 0, a window's session ends at its next
// return to the foreground, as soon as any time has passed.
void User::setAutoLogoutTime(double seconds)
{
    m_autoLogoutTime = seconds;
    save();
}

void User::setCanUseBiometricAuthentication(bool allowed)
{
    m_canUseBiometricAuthentication = allowed;
    save();
}

void User::setExitGesture(std::optional<ExitGesture> gesture)
{
    m_exitGesture = gesture;
    save();
}

AuthenticationMethod User::effectiveAuthenticationMethod() const
{
    // The chosen method is returned unchanged when it needs no biometrics or when biometrics may
    // be used.
    if (!isBiometricMethod(m_authenticationMethod) || canUseBiometricAuthentication())
        return m_authenticationMethod;
    // Until the device has said whether it has biometrics, the method stays as it was chosen: a
    // save during the start must not turn a biometric user into an app-password one.
    if (!platform::Biometrics::availability())
        return m_authenticationMethod;
    // Both biometric methods end here, also the one that would have taken the system password,
    // because the app password is what this app can check by itself.
    return AuthenticationMethod::appPassword;
}

// MARK: - Record

void User::load()
{
    // folderURL() only builds the path and creates no folder, so loading leaves nothing behind for
    // a user who was never saved.
    auto file = folderURL(kRecordFileName);
    // What saves of the record, the avatar and the settings killed in the middle left behind.
    if (file)
        platform::removeStaleTemporaryFiles(file->parent_path());
    // A missing file and a damaged one look alike here; recoverUnreadableRecord() tells them
    // apart. The administrator's sessions are set before that call because it may write the record
    // at once.
    auto value = file ? PropertyList::read(*file) : std::nullopt;
    if (!value || !value->isDictionary()) {
        if (m_type == UserType::admin)
            m_loginSessions = { { std::string(kAllSessions), platform::Dictionary {} } };
        if (file)
            recoverUnreadableRecord(*file);
        return;
    }
    auto& record = *value->dictionary();

    // Without a usable name in the record, the name given to the constructor stays.
    if (auto* name = platform::find(record, "name"); name && name->isString())
        m_name = *name->string();

    // The sessions are taken all or none: one entry that is not a dictionary drops the whole list.
    // Code that handles a returning window relies on this and opens the entry without testing its
    // type.
    m_loginSessions.clear();
    if (auto* sessions = platform::find(record, "loginSessions"); sessions && sessions->isDictionary()) {
        auto& entries = *sessions->dictionary();
        if (std::ranges::all_of(entries, [](auto& entry) { return entry.second.isDictionary(); }))
            m_loginSessions = entries;
    }

    // The presence of this key tells a current record from an older one. The number is checked
    // before the cast because the file may hold anything.
    if (auto method = dictionaryInt("authenticationMethod", record)) {
        if (*method >= 0 && *method <= static_cast<int>(AuthenticationMethod::biometricOrAppPassword))
            m_authenticationMethod = static_cast<AuthenticationMethod>(*method);
        else
            // A number we never write: keep the protection the record says it had.
            m_authenticationMethod = dictionaryBool("isPasswordProtected", record) ? AuthenticationMethod::appPassword
                                                                                   : AuthenticationMethod::none;
        // A negative index in a record that has a method switches app authentication off. save()
        // does not write the index, so this stops once the record has been written again.
        if (auto index = dictionaryInt("timeoutForAutoLogoutIndex", record); index && *index < 0)
            changeSettingsWhileLoading([](Settings& store) { store.setValue(false, "appAuthentication"); });
    } else {
        loadOlderRecord(record);
    }

    // Read for older and current records alike, as are the values below. Without the key the
    // permission is not given.
    m_canUseBiometricAuthentication = dictionaryBool("canUseBiometricAuthentication", record, false);
    if (auto gesture = dictionaryInt("exitGesture", record))
        m_exitGesture = exitGestureFromRawValue(*gesture);
    if (auto useProfileImage = dictionaryOptionalBool("useProfileImage", record))
        m_useProfileImage = *useProfileImage;
    // The record stores the opposite of the member, so the value is turned round here and again in
    // save(). Without the key the constructor's value stays.
    if (auto disabled = dictionaryOptionalBool("disabled", record))
        m_isEnabled = !*disabled;
    if (auto* imageName = platform::find(record, "avatarTemplate"); imageName && imageName->isString())
        m_imageName = *imageName->string();

    // Seconds win when both forms are present. The index is converted only for a record that has
    // not been saved with seconds yet.
    if (auto seconds = dictionaryOptionalDouble("timeoutForAutoLogout", record))
        m_autoLogoutTime = *seconds;
    else if (auto index = dictionaryInt("timeoutForAutoLogoutIndex", record))
        m_autoLogoutTime = secondsForAutoLogoutIndex(*index);
    m_deactivationTime = dictionaryDouble("deactivationTime", record, 0);
}

// A damaged record must not hand its user out unprotected: with an app password stored, the
// user keeps asking for it until its owner or an administrator sets the protection again. (Every
// protection falls back to the app password here, so a user without one had none to lose.) A
// record already kept aside, with none written since (a run stopped in between), is the same case.
void User::recoverUnreadableRecord(const std::filesystem::path& file)
{
    // Three cases are told apart. A file that is there but could not be read is put aside; no file
    // but a copy put aside earlier goes on to the recovery; neither means a new user, who is left
    // unprotected and unsaved.
    std::error_code error;
    if (std::filesystem::exists(file, error))
        keepUnreadableFileAside(file, "The user record");
    else if (!std::filesystem::exists(std::filesystem::path(file.string() + std::string(platform::kUnreadableFileSuffix)), error))
        return;
    // A password the keyring holds but cannot give now counts as one.
    if (hasLoginPassword() || Keychain::shared().isUserDataUnreadable(m_id))
        m_authenticationMethod = AuthenticationMethod::appPassword;
    // Written at once, so the next start finds the protection (and the user list's rebuild finds
    // the user) even when nothing else changes in this run.
    save();
}

// Records of the older app generation had flags instead of a method, and kept three of
// today's settings in the record.
void User::loadOlderRecord(const platform::Dictionary& record)
{
    if (m_type == UserType::admin)
        m_loginSessions = { { std::string(kAllSessions), platform::Dictionary {} } };

    auto dontUseTouchID = dictionaryOptionalBool("dontUseTouchID", record);
    auto isPasswordProtected = dictionaryOptionalBool("isPasswordProtected", record);
    bool hasPassword = false;
    // A missing flag counts as "maybe protected", so the keychain is asked. Only a clear false
    // skips the lookup.
    if (!isPasswordProtected || *isPasswordProtected) {
        if (hasLoginPassword()) {
            auto index = dictionaryInt("timeoutForAutoLogoutIndex", record);
            // The older record kept these choices itself, so they move to the settings only when a
            // password really exists. App authentication is switched on for an index above 0 and
            // off for 0, a negative one or none.
            changeSettingsWhileLoading([&](Settings& store) {
                store.setValue(true, "privateTabsAuthentication");
                store.setValue(index && *index > 0, "appAuthentication");
                store.setValue(dictionaryBool("filloutFormsAuthentication", record), "filloutFormsAuthentication");
            });
            hasPassword = true;
        }
    }
    // Biometrics need a clear false in the old flag; a missing flag counts as "do not use". A user
    // with Touch ID allowed but no app password gets the method that falls back to the system
    // password.
    if (!dontUseTouchID || *dontUseTouchID)
        m_authenticationMethod = hasPassword ? AuthenticationMethod::appPassword : AuthenticationMethod::none;
    else
        m_authenticationMethod = hasPassword ? AuthenticationMethod::biometricOrAppPassword
                                             : AuthenticationMethod::biometricOrSystemPassword;
}

// Changes settings while the record is still being read. settings() is avoided because it asks
// whether the user is logged in and resets the guest session, which needs the finished record.
void User::changeSettingsWhileLoading(const std::function<void(Settings&)>& change)
{
    std::unique_ptr<Settings> temporary;
    // During construction there is no store yet, so one is made for this change alone. It reads
    // and writes the same settings file as the later one.
    if (!m_settings)
        temporary = std::make_unique<Settings>(*this);
    Settings& store = m_settings ? *m_settings : *temporary;
    change(store);
    // The settings are normally written two seconds after a change. Flushing here puts the change
    // on disk before the temporary store goes away.
    store.flush();
}

// Writes the whole record from the members, so a value that load() did not take over is not
// carried along. It is const because it changes only the file.
void User::save() const
{
    // Late steps of a logout may still call this after deleteData(), and writing would create the
    // folder again.
    if (m_isDeleted)
        return;
    // The file gets the method that can be used now, while m_authenticationMethod keeps the
    // choice. Where biometrics are known to be unavailable, the next load therefore finds the app
    // password.
    auto method = effectiveAuthenticationMethod();
    platform::Dictionary record {
        { "name", m_name },
        { "authenticationMethod", static_cast<int>(method) },
        { "disabled", !isEnabled() },
        { "timeoutForAutoLogout", autoLogoutTime() },
        { "loginSessions", m_loginSessions },
        { "useProfileImage", m_useProfileImage },
        { "canUseBiometricAuthentication", m_type == UserType::admin || m_canUseBiometricAuthentication },
        { "isPasswordProtected", method != AuthenticationMethod::none },
    };
    // With several sessions each one carries its own deactivation time, so the user's single value
    // is left out and reads as 0 after the next load.
    if (!hasSeveralLoginSessions())
        record.emplace("deactivationTime", m_deactivationTime);
    if (m_imageName)
        record.emplace("avatarTemplate", *m_imageName);
    if (m_exitGesture)
        record.emplace("exitGesture", static_cast<int>(*m_exitGesture));

    // The folder may not exist yet for a user just added; the record must not be lost.
    if (!folder())
        return;
    auto file = folderURL(kRecordFileName);
    auto data = PropertyList::data(record);
    if (file && data)
        (void)platform::writeFileAtomically(*file, *data);
}

// Creates the folder as a side effect. The error is not reported: the path comes back even when
// the folder could not be made, and nothing is returned only when there is no users folder.
std::optional<std::filesystem::path> User::folder() const
{
    auto users = StorageManager::shared().usersFolder();
    if (!users)
        return std::nullopt;
    auto folder = *users / m_id;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

// Builds the path without touching the disk, so asking for it does not bring back the folder of a
// deleted user. Use folder() before writing.
std::optional<std::filesystem::path> User::folderURL(std::string_view fileName) const
{
    auto users = StorageManager::shared().usersFolder();
    if (!users)
        return std::nullopt;
    return *users / m_id / fileName;
}

bool User::hasFolder() const
{
    auto folder = folderURL("");
    std::error_code error;
    return folder && std::filesystem::is_directory(*folder, error);
}

// An entry for all sessions counts as several as soon as it holds data. So { all: {} } gives
// false, { all: { loginTime } } gives true, one named session gives false, and an empty list gives
// false.
bool User::hasSeveralLoginSessions() const
{
    if (m_loginSessions.size() != 1)
        return m_loginSessions.size() > 1;
    auto& [session, record] = *m_loginSessions.begin();
    return session == kAllSessions && record.size() > 0;
}

// Tries the chosen template image, then the user's own picture file, then the icon of the user's
// kind. A template therefore hides a stored picture.
std::shared_ptr<platform::Image> User::avatarImage() const
{
    if (m_imageName && !m_imageName->empty()) {
        if (auto image = imageNamed(*m_imageName))
            return image;
    }
    if (auto file = folderURL(kAvatarFileName)) {
        if (auto image = platform::Image::fromFile(*file))
            return *image;
    }
    return imageNamed(iconName());
}

void User::setAvatarImage(const std::optional<platform::Data>& png)
{
    auto file = folderURL(kAvatarFileName);
    if (!file)
        return;
    // folder() is asked last and for its side effect: the folder must exist before the write, but
    // it is not made for data that is refused.
    if (png && isPNG(*png) && folder()) {
        (void)platform::writeFileAtomically(*file, *png);
        return;
    }
    // Reached for no data and also for data that is not a PNG, so either one removes the stored
    // picture. A file that is already missing is no problem.
    std::error_code error;
    std::filesystem::remove(*file, error);
}

// MARK: - App password

std::optional<std::string> User::storedLoginPassword() const { return Keychain::shared().loginPassword(m_id); }

// An empty stored value counts as no password.
bool User::hasLoginPassword() const
{
    auto stored = storedLoginPassword();
    return stored && !stored->empty();
}

// What goes to the keychain is the record that AppPassword makes from the password. Reading it
// back does not give the typed text, so entries are compared through loginPasswordMatches().
void User::setLoginPassword(std::string_view password)
{
    Keychain::shared().setUserDataValue(AppPassword::makeRecord(password), kLoginPasswordKey, m_id);
}

// Const for its callers, although a match may rewrite the keychain item. That changes the stored
// form and not the password.
bool User::loginPasswordMatches(std::string_view entry) const
{
    // No password stored is the empty one; one that cannot be read now is matched by nothing.
    auto stored = Keychain::shared().loginPasswordToCompare(m_id);
    if (!stored || !AppPassword::matches(entry, *stored))
        return false;
    // A clear text from older data is replaced by its hashed record at the first match.
    if (!stored->empty() && !AppPassword::isRecord(*stored))
        const_cast<User*>(this)->setLoginPassword(entry);
    return true;
}

bool User::needsAppPassword(AuthenticationMethod method) const
{
    // Every method falls back to the app password when biometrics are unavailable.
    return method != AuthenticationMethod::none && !hasLoginPassword();
}

// Makes sure there is an app password to fall back on before a protection method is chosen. The
// completion gets true when none is needed or one was entered, and false for a cancelled or empty
// entry, a user that is gone or a prompt that could not be shown.
void User::ensureAppPassword(
    AuthenticationMethod method, platform::ViewController* presenter, BoolCompletion completion)
{
    auto finish = [completion](bool ready) {
        if (completion)
            completion(ready);
    };
    if (!needsAppPassword(method))
        return finish(true);
    auto* prompter = UserPrompter::current();
    UserPrompter::TextRequest request { .title = localizedString("NewAppPassword"),
        .message = localizedFormat("NewAppPasswordFor", m_name),
        .initialText = {},
        .isSecure = true,
        .capitalizes = false };
    auto weak = weakUser();
    // The result tells whether the prompt is up. Only when it is not does the code below answer,
    // so the completion is not called twice.
    bool shown = prompter && prompter->askForText(presenter, request, [weak, finish](std::optional<std::string> text) {
        auto user = weak.lock();
        if (!user || !*user || !text || text->empty())
            return finish(false);
        (*user)->setLoginPassword(*text);
        finish(true);
    });
    if (!shown)
        finish(false);
}

// MARK: - Editor values and actions

bool User::boolValue(std::string_view key) const
{
    if (key == "enabled")
        return isEnabled();
    if (key == "useProfileImage")
        return m_useProfileImage;
    if (key == "canUseBiometricAuthentication")
        return canUseBiometricAuthentication();
    return false;
}

std::int64_t User::intValue(std::string_view key) const
{
    if (key == "protected")
        return static_cast<int>(effectiveAuthenticationMethod());
    // Four methods can be chosen where biometrics may be used; otherwise the two biometric ones
    // drop out and two are left.
    if (key == "protectedCount")
        return canUseBiometricAuthentication() ? 4 : 2;
    if (key == "exitGesture") {
        auto gesture = exitGesture();
        return gesture ? static_cast<int>(*gesture) : 0;
    }
    return 0;
}

std::optional<std::string> User::stringValue(std::string_view key) const
{
    if (key == "name")
        return m_name;
    // The password itself never reaches the editor: it gets a fixed mask when one is stored and an
    // empty text when not.
    if (key == "password")
        return std::string(hasLoginPassword() ? kStoredPasswordMask : std::string_view());
    return std::nullopt;
}

void User::setValue(const platform::Value& value, std::string_view key)
{
    // The value is read in all four forms before the key is looked at. A value of the wrong type
    // becomes false, 0 or an empty text instead of an error, and a key not listed below changes
    // nothing.
    auto flag = value.isBoolean() && value.boolValue();
    auto integer = value.isInteger() ? value.integerValue() : 0;
    auto text = value.isString() ? *value.string() : std::string();
    auto seconds = value.isNumber() ? optionalDoubleFromValue(value).value_or(0) : 0.0;

    if (key == "enabled")
        return setIsEnabled(flag);
    if (key == "useProfileImage") {
        m_useProfileImage = flag;
        return save();
    }
    if (key == "canUseBiometricAuthentication")
        return setCanUseBiometricAuthentication(flag);
    if (key == "protected") {
        if (integer < 0 || integer > static_cast<int>(AuthenticationMethod::biometricOrAppPassword))
            return;
        auto method = static_cast<AuthenticationMethod>(integer);
        // Protection without a password would either never unlock or unlock for anyone;
        // ensureAppPassword asks for one first.
        if (needsAppPassword(method))
            return;
        // The member changes only after both refusals above, so a refused choice leaves the record
        // and the password as they were.
        m_authenticationMethod = method;
        save();
        // The record is saved without protection first and the password is cleared afterwards. If
        // the app stops in between, an unneeded password is left over, not a protected user
        // without one.
        if (method == AuthenticationMethod::none)
            setLoginPassword({});
        return;
    }
    if (key == "exitGesture")
        return setExitGesture(exitGestureFromRawValue(integer));
    if (key == "name")
        return setName(text);
    if (key == "password") {
        // Clearing the password of a protected user would lock the user out.
        if (text.empty() && m_authenticationMethod != AuthenticationMethod::none)
            return;
        return setLoginPassword(text);
    }
    if (key == "logoutAfterLeavingApp")
        return setAutoLogoutTime(seconds);
    // This timeout belongs to the settings and not to the record, so it goes through their delayed
    // save.
    if (key == "appAuthenticationTimeout")
        return settings().setValue(seconds, key);
}

void User::setName(const std::string& name)
{
    // An unchanged name stops here, so the iCloud files are not touched and the record is not
    // written for nothing.
    if (name.empty() || name == m_name)
        return;
    // Another user's iCloud file prefix would then select this user's files.
    if (UserManager::shared().isNameTaken(name, this))
        return;
    if (m_type != UserType::admin && settings().iCloudEnabled()) {
        // The user's iCloud files carry its name: rename them through a logged-in user.
        User* manager = isLoggedIn() ? this : nullptr;
        // The user's own manager is used when the user is logged in, otherwise the administrator's
        // if that one is. With neither logged in, only the name in the record changes.
        if (!manager) {
            auto& admin = UserManager::shared().adminUser();
            if (admin.isLoggedIn())
                manager = &admin;
        }
        // The interface returned by icloudManager() does not offer the renaming, hence the cast.
        // It must run while m_name still holds the old name, since the files are found by it.
        if (auto* icloud = manager ? dynamic_cast<iCloudManager*>(manager->icloudManager()) : nullptr)
            icloud->renameUserFiles(m_name, name);
    }
    m_name = name;
    save();
}

// Runs an action of the user editor by its name. An unknown name answers false, so a caller
// waiting for the completion still gets its answer.
void User::performAction(std::string_view action, std::optional<std::string> session,
    platform::ViewController* presenter, BoolCompletion completion)
{
    auto finish = [completion](bool happened) {
        if (completion)
            completion(happened);
    };
    auto weak = weakUser();
    auto* prompter = UserPrompter::current();

    if (action == "logout") {
        auto presenterRef = weakPresenter(presenter);
        bool shown = prompter
            && prompter->confirm(presenter, localizedString("Logout"), localizedString("LogoutConfirmation"),
                [weak, session, presenterRef, finish](bool confirmed) {
                    auto responder = presenterRef.lock();
                    auto* split = responder ? lockPresenter(responder)->splitViewController() : nullptr;
                    // Without a split view to close there is no logout either, and the answer is
                    // false, the same as for a refused confirmation.
                    if (!confirmed || !split)
                        return finish(false);
                    // The logout waits for the dismissal and then for the timer. The timer is held
                    // by the user, and both callbacks check that the user still exists.
                    split->dismiss(true, [weak, session] {
                        auto user = weak.lock();
                        if (!user || !*user)
                            return;
                        (*user)->m_pendingLogoutTimer = platform::RunLoop::main().scheduleTimer(
                            platform::RunLoop::Duration(kLogoutAfterDismissDelay), [weak, session] {
                                if (auto user = weak.lock(); user && *user)
                                    (*user)->logout(session);
                            });
                    });
                    // The completion hears true once the logout is confirmed and under way; the
                    // sessions end later.
                    finish(true);
                });
        if (!shown)
            finish(false);
        return;
    }
    if (action == "addUser") {
        UserPrompter::TextRequest request { .title = localizedString("NewUser"),
            .message = localizedString("NewUserMessage"),
            .initialText = {},
            .isSecure = false,
            .capitalizes = true };
        bool shown = prompter && prompter->askForText(presenter, request, [finish](std::optional<std::string> text) {
            if (!text || text->empty())
                return finish(false);
            // Names must be unique because the iCloud files of a user are found by name.
            if (UserManager::shared().isNameTaken(*text))
                return finish(false);
            // The constructor finds no record for the fresh identifier, so the new user starts
            // with the values given here.
            UserManager::shared().addUser(std::make_unique<User>(makeIdentifier(), true, UserType::custom, *text));
            finish(true);
        });
        if (!shown)
            finish(false);
        return;
    }
    if (action == "importBookmarks" || action == "importQuickstarter") {
        auto kind = action == "importBookmarks" ? "bookmarks" : "quickstarter";
        // The import takes over the completion, so finish is not called on this way.
        UserServices::current().importData(*this, kind, "cloud", presenter, std::move(completion));
        return;
    }
    finish(false);
}

// The returned pointer belongs to the user. The Firefox and WebDAV accounts are released by
// dropStores(), so do not keep their pointers beyond a logout.
AccountObject* User::account(std::string_view name)
{
    if (name == "ffsync")
        return &firefoxAccount();
    if (name == WebDAVAccount::kIdentifier)
        return &webdavAccount();
    // The other services' accounts come with the accounts subsystem, made on first use.
    if (auto found = m_serviceAccounts.find(name); found != m_serviceAccounts.end())
        return found->second.get();
    // Only an account that was really made is remembered; an unknown name is asked for again next
    // time.
    auto made = UserServices::current().account(*this, name);
    if (!made)
        return nullptr;
    return m_serviceAccounts.emplace(std::string(name), std::move(made)).first->second.get();
}

// Gives 0 for the user's private folder, 1 for the shared folder and 2 for the app group's folder.
// A stored number other than 0 and 2 counts as 1.
int User::downloadsSharingMode()
{
    auto value = settings().valueForKey("downloadsSharing");
    auto sharing = value.isInteger() ? value.integerValue() : 0;
    if (!sharing)
        return 0;
    int mode = sharing == 2 ? 2 : 1;
    // Alone, a user gets the folder that was chosen. With two or more logged in, the recorded
    // owner keeps it and the others fall back to their private folders: if A is recorded for mode
    // 1, B gets 0 although B's setting says 1.
    if (UserManager::shared().loggedInUsers().size() < 2)
        return mode;
    return ownsDownloadsFolder(mode == 1 ? "downloadsUserID" : "downloadsGroupsUserID") ? mode : 0;
}

std::optional<std::filesystem::path> User::downloadsFolderURL()
{
    auto& storage = StorageManager::shared();
    switch (downloadsSharingMode()) {
    case 1:
        return storage.sharedDownloadsFolder();
    case 2:
        return storage.appGroupDownloadsFolder();
    default:
        return storage.privateDownloadsFolder(m_id);
    }
}

bool User::ownsDownloadsFolder(std::string_view userDefaultsKey) const
{
    auto owner = platform::UserDefaults::standard().stringForKey(userDefaultsKey);
    // While no owner is recorded, the folder is open to whoever asks.
    return !owner || *owner == m_id;
}

// MARK: - Login sessions

void User::loginExclusively(std::optional<std::string> session)
{
    if (!session)
        return;
    // Every user has a website data store and credentials of its own, so users are
    // logged in side by side and nobody else is logged out first.
    login(*session);
}

void User::login(const std::string& session)
{
    platform::Dictionary record;
    // An existing session record is continued, so a repeated login renews the login time but keeps
    // the deactivation time the session already had.
    if (auto* existing = platform::find(m_loginSessions, session); existing && existing->isDictionary())
        record = *existing->dictionary();
    record.insert_or_assign("loginTime", now());
    // A new session starts from the user's last deactivation time, so its timeouts count from when
    // the user was last active.
    if (!platform::find(record, "deactivationTime"))
        record.emplace("deactivationTime", m_deactivationTime);
    m_loginSessions.insert_or_assign(session, std::move(record));
    platform::UserDefaults::standard().setObject(UserManager::kCurrentUserIDKey, m_id);

    auto weak = weakUser();
    // The idle check and activate() wait for the website data store, because the check may have to
    // delete website data. The login itself is saved without waiting for it.
    UserServices::current().prepareWebsiteDataStore(*this, [weak] {
        if (auto user = weak.lock(); user && *user)
            (*user)->privateModeIdleCheckAfterResume();
    });
    save();
}

// activate() is handed over as the completion of the check, so expired private-mode data is gone
// before downloads, iCloud and the index start working with this user.
void User::privateModeIdleCheckAfterResume()
{
    auto weak = weakUser();
    checkPrivateModeIdleTimeout(
        [weak] {
            if (auto user = weak.lock(); user && *user)
                (*user)->activate();
        },
        m_deactivationTime);
}

void User::activate()
{
    auto& services = UserServices::current();
    settings().resetGuestSession();
    services.activateDownloads(*this);
    startICloudQuery();
    UserManager::shared().scheduleWindowAppearance();
    services.indexUser(*this);
    services.switchStoredCredentialsToUser(*this);
    // A user without a language of its own follows the system.
    LocaleManager::shared().setLanguage(settings().stringForKey("uiLanguage").value_or("system"), m_id);
    services.scheduleWidgetUpdate(*this);
    // deactivate() tests the same two conditions to let the device sleep again, so a change here
    // has to be made there too.
    if (m_type == UserType::kiosk && boolFromValue(settings().valueForKey("preventSleepMode")))
        services.setIdleTimerDisabled(true);
}

// Ends one session or the whole login. With sessions A and B, logging out A leaves the user in B
// and keeps the stores; logging out the last session, passing none or passing one that is not
// listed ends everything.
void User::logout(std::optional<std::string> session, Completion completion)
{
    platform::Dictionary notification { { "user", m_id } };
    bool partial = false;
    if (session) {
        if (auto entry = m_loginSessions.find(*session); entry != m_loginSessions.end()) {
            m_loginSessions.erase(entry);
            // Another window still shows this user: only this window's session ends.
            partial = !m_loginSessions.empty();
        }
    }
    if (partial)
        notification.emplace("sessionId", *session);
    else
        m_loginSessions.clear();
    // With 0 as the last active time, needsAppAuthentication() sees its timeout as long over and
    // asks for the password at the next login.
    m_deactivationTime = 0;
    save();
    // Observers are told while the stores still exist. The notification carries "sessionId" only
    // when other sessions go on.
    postLogout(std::move(notification), m_id);

    if (partial) {
        if (completion)
            completion();
        return;
    }
    auto& defaults = platform::UserDefaults::standard();
    // The current user is cleared only if it is this one, so logging out one of several users
    // leaves the mark of another. A missing entry counts as the administrator.
    if (defaults.stringForKey(UserManager::kCurrentUserIDKey).value_or("admin") == m_id)
        defaults.setObject(UserManager::kCurrentUserIDKey, "");
    UserServices::current().clearWidgetData(*this);
    deactivate(std::move(completion));
}

void User::deactivate(Completion completion)
{
    auto& services = UserServices::current();
    // The credentials are exported before the idle check below, which may empty the credential
    // stores.
    services.exportStoredCredentials(*this);
    if (m_type == UserType::kiosk && boolFromValue(settings().valueForKey("preventSleepMode")))
        services.setIdleTimerDisabled(false);
    services.deactivateDownloads(*this);
    stopICloudQuery();
    auto weak = weakUser();
    // The moment of the logout is passed as the last active time. With a private-mode timeout of 0
    // the data is cleared right now, while with 300 seconds the check finds time left and goes
    // straight on to finishLogout().
    checkPrivateModeIdleTimeout(
        [weak, completion = std::move(completion)] {
            auto user = weak.lock();
            if (!user || !*user)
                return;
            (*user)->finishLogout(completion);
        },
        now());
}

void User::finishLogout(Completion completion)
{
    UserServices::current().suspendWebsiteData(*this);
    releaseStores(std::move(completion));
}

void User::releaseStores(Completion completion)
{
    // For a deleted user nothing is flushed, since the folder the stores would write to is being
    // removed. The completion is called in both cases.
    if (!m_isDeleted) {
        // A change whose save still waits for its timer would be lost with the store.
        flushStores();
        if (m_settings)
            m_settings->resetGuestSession();
    }
    // After this, a call such as settings() makes a new store from the files, so references taken
    // earlier must no longer be used.
    dropStores();
    if (completion)
        completion();
}

void User::flushStores()
{
    // A store that was never made has nothing waiting and is null here. A new store with delayed
    // saves must be added to this list, or its last change is lost at logout.
    for (auto* store : { m_textSizes.get(), m_textMarkers.get(), m_autoClick.get(), m_motionManager.get(),
             m_captureManager.get(), m_tabSession.get(), m_tabsHistory.get(), m_bookmarks.get(), m_readingList.get(),
             m_quickstarter.get(), m_history.get(), m_searchHistory.get(), m_searchEngines.get(), m_universalLinkManager.get(),
             m_widgets.get(), m_downloadManager.get(), m_filters.get(), m_modules.get(), m_forms.get(),
             m_serverTrusts.get(), m_scripts.get(), m_darkModes.get(), m_hideElements.get(), m_cookieFilters.get(),
             m_urlRewrites.get() }) {
        if (store)
            store->flushStore();
    }
    UserServices::current().flushLoadingStores(*this);
    // The settings are not in the list because they have their own flush().
    if (m_settings)
        m_settings->flush();
}

void User::dropStores()
{
    // The manager's passes use the stores: it goes first.
    m_icloudManager.reset();
    m_downloadManager.reset();
    m_tabSession.reset();
    m_tabsHistory.reset();
    m_bookmarks.reset();
    m_readingList.reset();
    m_quickstarter.reset();
    m_history.reset();
    m_searchHistory.reset();
    m_searchEngines.reset();
    m_universalLinkManager.reset();
    m_widgets.reset();
    m_cookieFilters.reset();
    m_urlRewrites.reset();
    m_filters.reset();
    m_modules.reset();
    m_forms.reset();
    m_serverTrusts.reset();
    m_scripts.reset();
    m_darkModes.reset();
    m_hideElements.reset();
    m_textSizes.reset();
    m_textMarkers.reset();
    m_autoClick.reset();
    m_motionManager.reset();
    m_captureManager.reset();
    m_webdavAccount.reset();
    m_firefoxAccount.reset();
    // The settings go after the stores above. A store that asks for them while it is being
    // released still gets the existing ones instead of causing a new store to be made.
    m_settings.reset();
    m_credentialStorage.reset();
}

// A single entry for all sessions covers any window; otherwise the window needs an entry of its
// own.
bool User::isLoggedInForSession(std::string_view session) const
{
    if (m_loginSessions.size() == 1 && m_loginSessions.begin()->first == kAllSessions)
        return true;
    return platform::find(m_loginSessions, session) != nullptr;
}

void User::sceneDidEnterBackground(std::string_view session)
{
    auto entry = m_loginSessions.find(session);
    // isLoggedInForSession() is also true for an entry that covers all sessions, but the time
    // below needs a record for this very window. Without one there is nothing to note.
    if (!isLoggedInForSession(session) || entry == m_loginSessions.end() || !entry->second.isDictionary())
        return;
    UserServices::current().suspendWebsiteData(*this);
    auto time = now();
    // The time is kept twice: the user's value serves the app password check, and the session's
    // value decides the automatic logout of this window.
    m_deactivationTime = time;
    entry->second.dictionary()->insert_or_assign("deactivationTime", time);
    // Measured from this very moment, so only a timeout that leaves no time, such as 0, clears
    // private data on leaving the app. Longer ones are checked on the way back.
    checkPrivateModeIdleTimeout({}, time);
    UserServices::current().saveTabSession(*this);
    save();
}

void User::sceneWillEnterForeground(std::string_view session)
{
    auto* record = platform::find(m_loginSessions, session);
    if (!isLoggedInForSession(session) || !record)
        return;
    // The entry is opened without a type test because load() accepts and login() stores
    // dictionaries only.
    auto* stored = platform::find(*record->dictionary(), "deactivationTime");
    // A session without a usable time of its own falls back to the user's.
    double deactivation = stored && stored->isReal() ? stored->realValue() : m_deactivationTime;
    UserServices::current().prepareWebsiteDataStore(*this, [] {});
    checkPrivateModeIdleTimeout({}, deactivation);
    auto timeout = autoLogoutTime();
    // A session that was never left (0) and a negative timeout both rule the logout out. With a
    // timeout of 300 and a window left at 1000, a return at 1200 stays logged in and one at 1301
    // logs out.
    if (deactivation > 0 && timeout >= 0 && now() > deactivation + timeout) {
        // The identifier is copied because the view might refer to the key in the session list
        // that logout() erases, and it is needed again afterwards.
        std::string sessionID(session);
        logout(sessionID);
        postLogout({ { "user", m_id }, { "session", sessionID } }, m_id);
    }
}

bool User::needsAppAuthentication()
{
    if (!isPasswordProtected())
        return false;
    if (!boolFromValue(settings().valueForKey("appAuthentication")))
        return false;
    // A negative timeout is raised to 0, which means asking every time.
    auto timeout = std::max(0.0, doubleFromValue(settings().valueForKey("appAuthenticationTimeout"), 0));
    // authenticate() uses the exact opposite comparison for "app". Both must change together, or
    // one would ask where the other lets the user pass.
    return now() >= m_deactivationTime + timeout;
}

// Removes the user from the disk, the keychain and the index. The services come first because they
// work with the user's settings and stores, and the files go last so that nothing written on the
// way out survives.
void User::deleteData()
{
    auto& services = UserServices::current();
    services.suspendWebsiteData(*this);
    services.removeWebsiteDataStore(*this);
    services.releaseSharedDownloadFolders(*this, false);
    services.removeSharedTabs(*this);
    // This runs before the deleted mark is set, so the normal logout steps still find the stores.
    // If its last step comes later, it sees the mark and writes nothing.
    deactivate({});

    // From here on nothing of the user may be written again: late steps of the logout
    // would otherwise bring back the folder or the keychain items just removed.
    m_isDeleted = true;
    dropStores();

    auto& storage = StorageManager::shared();
    std::error_code error;
    // An empty identifier would make this path the users folder itself; the constructor has
    // replaced an empty one.
    if (auto users = storage.usersFolder())
        std::filesystem::remove_all(*users / m_id, error);
    if (auto caches = storage.cacheFolder())
        std::filesystem::remove_all(*caches / m_id, error);
    // The user's values and the saved web credentials are separate keychain items, so each needs
    // its own deletion.
    Keychain::shared().deleteUserData(m_id);
    (void)platform::Keychain::standard().deleteMatching({ .itemClass = platform::KeychainItemClass::GenericPassword,
        .service = std::string(platform::URLCredentialStorage::kKeychainService),
        .account = credentialStorageAccount(),
        .label = std::nullopt });
    services.clearIndex(*this);
}

// MARK: - Private mode

void User::checkPrivateModeIdleTimeout(Completion completion, double deactivationTime)
{
    // The completion is captured by reference, so this may be called only inside this method and
    // before the completion is moved on at the end.
    auto finish = [&completion] {
        if (completion)
            completion();
    };
    // Outside private mode nothing is cleared and the caller goes on at once. Login and logout
    // depend on this answer to continue.
    if (!boolFromValue(settings().valueForKey("privateMode")))
        return finish();
    auto timeout = doubleFromValue(settings().valueForKey("privateModeIdleTimeout"), 0);
    // With a timeout of 600 and a last active time of 1000, nothing happens at 1500 and the data
    // is cleared from 1600 on. A last active time of 0 counts as expired.
    if (deactivationTime + timeout > now())
        return finish();
    // 1 closes the private tabs and 2 closes all tabs; any other number leaves the tabs open.
    auto clearSession = intFromValue(settings().valueForKey("privateModeClearSession")).value_or(0);
    if (clearSession == 1)
        UserServices::current().closePrivateTabs(*this);
    else if (clearSession == 2)
        UserServices::current().closeAllTabs(*this);
    clearPrivateModeData(std::move(completion));
}

// Clears what the user's private-mode switches name. The histories are emptied right away, while
// website data is deleted in the background and decides when the completion is called.
void User::clearPrivateModeData(Completion completion)
{
    auto& services = UserServices::current();
    // Each switch is read when its turn comes; one that is not set counts as off.
    auto isOn = [this](std::string_view key) { return boolFromValue(settings().valueForKey(key)); };
    if (isOn("privateModeClearHistory"))
        clearStore(UserStore::history);
    if (isOn("privateModeClearTabsHistory"))
        clearStore(UserStore::tabsHistory);
    if (isOn("privateModeClearSearchHistory"))
        clearStore(UserStore::searchHistory);
    if (m_type != UserType::admin && isOn("privateModeClearDownloads"))
        services.releaseSharedDownloadFolders(*this, true);
    if (isOn("privateModeClearHTTPAuth")) {
        // The user's own store: other users' credentials are not touched.
        auto& storage = credentialStorage();
        for (auto& [space, credentials] : storage.allCredentials()) {
            for (auto& credential : credentials)
                storage.removeCredential(credential, space);
        }
        // The shared one holds another user's passwords too while several are logged in.
        if (UserManager::shared().loggedInUsers().size() == 1)
            services.removeAllStoredCredentials();
    }

    std::vector<WebsiteDataDeletion> kinds;
    if (isOn("privateModeClearCookies"))
        kinds.push_back(WebsiteDataDeletion::cookiesExceptKept);
    if (isOn("privateModeClearStorage"))
        kinds.push_back(WebsiteDataDeletion::localStorage);
    if (isOn("privateModeClearCache"))
        kinds.push_back(WebsiteDataDeletion::caches);
    // With no kind to delete no report would ever arrive, so the completion is called directly.
    if (kinds.empty()) {
        if (completion)
            completion();
        return;
    }
    // The callbacks share this counter and keep it alive. With cookies and caches switched on it
    // waits for two reports, in whatever order they come, and then calls the completion once.
    auto handler = std::make_shared<MultiCompletionHandler>(static_cast<int>(kinds.size()), [completion] {
        if (completion)
            completion();
    });
    for (auto kind : kinds)
        services.deleteWebsiteData(*this, kind, [handler] { handler->operationCompleted(); });
}

void User::clearForPrivateMode(Completion completion)
{
    if (auto user = weakUser().lock(); user && *user)
        (*user)->clearPrivateModeData(std::move(completion));
}

void User::restoreAfterPrivateMode(Completion completion)
{
    // Brings back the three histories that were backed up when private mode began. A store this
    // user does not have is passed over.
    for (auto store : kPrivateModeHistories) {
        if (auto* history = collection(store))
            history->restoreBackup();
    }
    auto weak = weakUser();
    // The cookies come back later than the histories, so the completion waits for them and is
    // called only while the user still exists.
    UserServices::current().restoreCookies(*this, [weak, completion = std::move(completion)] {
        auto user = weak.lock();
        if (user && *user && completion)
            completion();
    });
}

// MARK: - Authentication

void User::authenticate(
    platform::ViewController* presenter, std::string_view purpose, AuthenticationCompletion continuation)
{
    if (!isPasswordProtected())
        return continuation(AuthenticationResult::authenticated);
    // The purpose names its switch: "app" is governed by "appAuthentication" and "privateTabs" by
    // "privateTabsAuthentication". An empty purpose has no switch, so a protected user is then
    // always asked.
    std::string guardKey = std::string(purpose) + "Authentication";
    if (!purpose.empty() && !boolFromValue(settings().valueForKey(guardKey)))
        return continuation(AuthenticationResult::authenticated);
    if (purpose == "app") {
        // Only opening the app has a grace period: with a timeout of 60, a return within 60
        // seconds of leaving passes without a question.
        auto timeout = std::max(0.0, doubleFromValue(settings().valueForKey("appAuthenticationTimeout"), 0));
        if (now() < m_deactivationTime + timeout)
            return continuation(AuthenticationResult::authenticated);
    }
    auto message = localizedFormat("EnterPasswordFor", m_name);

    // The chosen method is taken here and not the effective one, because the cases "unavailable"
    // and "not known yet" are told apart below.
    auto method = m_authenticationMethod;
    if (!isBiometricMethod(method))
        return askForAppPassword(presenter, std::move(continuation), message);
    // The answer has three states: yes, no and not known yet. Only a known answer is acted on
    // here.
    if (auto available = platform::Biometrics::availability()) {
        if (!*available || !canUseBiometricAuthentication())
            return askForAppPassword(presenter, std::move(continuation), message);
        return evaluateBiometrics(presenter, std::move(continuation), message, method);
    }
    // The device's answer is still on its way (a moment at start, the fingerprint service's bound
    // at most): the check waits for it, and an unavailable device means the app password.
    m_isAuthenticating = true;
    auto weak = weakUser();
    auto presenterRef = weakPresenter(presenter);
    platform::Biometrics::whenAvailabilityKnown(
        [weak, presenterRef, continuation = std::move(continuation), message, method](bool available) mutable {
            auto user = weak.lock();
            if (!user || !*user)
                return;
            User& self = **user;
            auto responder = presenterRef.lock();
            auto* presenter = responder ? lockPresenter(responder) : nullptr;
            // The wait is over. Both ways that follow set the flag again for their own prompt.
            self.m_isAuthenticating = false;
            if (!available || !self.canUseBiometricAuthentication())
                return self.askForAppPassword(presenter, std::move(continuation), message);
            self.evaluateBiometrics(presenter, std::move(continuation), message, method);
        });
}

void User::evaluateBiometrics(platform::ViewController* presenter, AuthenticationCompletion continuation,
    const std::string& message, AuthenticationMethod method)
{
    auto& biometrics = platform::Biometrics::shared();
    m_isAuthenticating = true;
    // The system itself may offer the device passcode for the first policy. For the second it may
    // not, so that a failed attempt can lead to the app's own password.
    auto policy = method == AuthenticationMethod::biometricOrSystemPassword
        ? platform::Biometrics::Policy::biometricsOrDevicePasscode
        : platform::Biometrics::Policy::biometricsOnly;
    auto weak = weakUser();
    auto presenterRef = weakPresenter(presenter);
    auto handleAnswer = [weak, presenterRef, continuation, message, method](platform::Biometrics::Outcome outcome) {
        auto user = weak.lock();
        if (!user || !*user)
            return;
        User& self = **user;
        self.m_isAuthenticating = false;
        using Outcome = platform::Biometrics::Outcome;
        if (outcome == Outcome::success)
            return continuation(AuthenticationResult::authenticated);
        // A failure leads to the app password only for the method that promises it. A cancelled
        // check, or a failure under the system password method, ends as cancelled.
        if (outcome == Outcome::failed && method == AuthenticationMethod::biometricOrAppPassword) {
            auto responder = presenterRef.lock();
            return self.askForAppPassword(responder ? lockPresenter(responder) : nullptr, continuation, message);
        }
        continuation(AuthenticationResult::cancelled);
    };
    // The answer may come on any thread; it is looked at on the main loop a moment later.
    biometrics.evaluate(policy, message, [weak, handleAnswer](platform::Biometrics::Outcome outcome) {
        // The user object is touched on the main loop only, so even the test whether it still
        // exists is made there.
        platform::RunLoop::main().post([weak, handleAnswer, outcome] {
            auto user = weak.lock();
            if (!user || !*user)
                return;
            User& self = **user;
            // Timers that have fired are cleared out when the next answer comes. The list holds
            // the pending ones, so they go away together with the user.
            std::erase_if(self.m_biometricAnswerTimers, [](auto& timer) { return !timer->isValid(); });
            self.m_biometricAnswerTimers.push_back(
                platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kBiometricAnswerDelay),
                    [handleAnswer, outcome] { handleAnswer(outcome); }));
        });
    });
}

void User::askForAppPassword(
    platform::ViewController* presenter, AuthenticationCompletion continuation, const std::string& message)
{
    auto* prompter = UserPrompter::current();
    m_isAuthenticating = true;
    UserPrompter::TextRequest request {
        .title = localizedString("Password"), .message = message, .initialText = {}, .isSecure = true, .capitalizes = true,
        // Nothing of the window is the person's before the password: no sheet stands over it.
        .keepsInFront = true
    };
    auto weak = weakUser();
    auto presenterRef = weakPresenter(presenter);
    bool shown = prompter
        && prompter->askForText(
            presenter, request, [weak, presenterRef, continuation](std::optional<std::string> entry) {
                auto user = weak.lock();
                if (!user || !*user)
                    return;
                User& self = **user;
                // The flag is cleared before the continuation runs, so that one may start another
                // check.
                self.m_isAuthenticating = false;
                // No text means the prompt was cancelled. An empty text is an answer and is
                // compared like any other.
                if (!entry)
                    return continuation(AuthenticationResult::cancelled);
                if (self.loginPasswordMatches(*entry))
                    return continuation(AuthenticationResult::authenticated);
                auto responder = presenterRef.lock();
                auto* prompter = UserPrompter::current();
                // The continuation hears about the wrong password after the message is closed, or
                // at once when no message can be shown, so the caller is not left waiting.
                bool shown = prompter
                    && prompter->showMessage(responder ? lockPresenter(responder) : nullptr, localizedString("Password"),
                        localizedString("PasswordInvalid"),
                        [continuation] { continuation(AuthenticationResult::wrongPassword); });
                if (!shown)
                    continuation(AuthenticationResult::wrongPassword);
            });
    if (!shown)
        m_isAuthenticating = false;
}

// MARK: - Stores

Settings& User::settings()
{
    if (m_settings)
        return *m_settings;
    // The member is set before the two steps below, so if they come back to settings() they get
    // this store and do not build a second one.
    m_settings = std::make_unique<Settings>(*this);
    // A user who is not logged in has no toolbar to complete, so reading such a user's settings
    // does not change them.
    if (isLoggedIn())
        CommandLists(*m_settings).ensureRequiredToolbarItems();
    m_settings->resetGuestSession();
    return *m_settings;
}

FirefoxAccount& User::firefoxAccount()
{
    if (!m_firefoxAccount)
        m_firefoxAccount = std::make_unique<FirefoxAccount>(*this);
    return *m_firefoxAccount;
}

iCloudFileWriter* User::icloudManager()
{
    if (!m_icloudManager) {
        // The provider below captures this user as a plain pointer. That holds because the user
        // owns the manager, and dropStores() releases it before the stores the provider reads.
        auto manager = std::make_unique<iCloudManager>(*this);
        // The synced stores that exist so far, in pass order; asking makes the missing ones.
        manager->setSyncStoresProvider([this]() -> std::vector<iCloudSyncProtocol*> {
            // The text sizes, the bookmarks, the reading list, the start page and the universal-link
            // rules keep copies there whether or not anything asked for them yet.
            UserServices::current().makeSyncedStores(*this);
            // A store that does not exist or has no synced side is left out, so the list contains
            // no null. The settings are always in it.
            std::vector<iCloudSyncProtocol*> stores;
            if (auto* synced = m_textSizes ? m_textSizes->syncedStore() : nullptr)
                stores.push_back(synced);
            stores.push_back(&settings());
            for (auto* store : { m_bookmarks.get(), m_readingList.get(), m_quickstarter.get() }) {
                if (auto* synced = store ? store->syncedStore() : nullptr)
                    stores.push_back(synced);
            }
            // The tab session shares the open tabs between the user's devices.
            if (auto* synced = m_tabSession ? m_tabSession->syncedStore() : nullptr)
                stores.push_back(synced);
            for (auto* store : { m_searchEngines.get(), m_filters.get(), m_cookieFilters.get(), m_urlRewrites.get(),
                     m_modules.get(), m_scripts.get(), m_darkModes.get(), m_universalLinkManager.get() }) {
                if (auto* synced = store ? store->syncedStore() : nullptr)
                    stores.push_back(synced);
            }
            return stores;
        });
        m_icloudManager = std::move(manager);
    }
    return m_icloudManager.get();
}

WebDAVAccount& User::webdavAccount()
{
    if (!m_webdavAccount)
        m_webdavAccount = std::make_unique<WebDAVAccount>(*this);
    return *m_webdavAccount;
}

// Three kinds are not item collections and give null, so callers must test the result before using
// it.
ItemsCollection* User::collection(UserStore store)
{
    switch (store) {
    case UserStore::browserIds:
    case UserStore::filters:
    case UserStore::cookieFilters:
        return nullptr;
    default:
        return UserServices::current().collection(*this, store);
    }
}

// No value means there is no such collection, which is different from a collection with 0 items.
std::optional<int> User::itemCount(UserStore store)
{
    auto* items = collection(store);
    return items ? std::optional<int>(items->count()) : std::nullopt;
}

void User::clearStore(UserStore store)
{
    if (auto* items = collection(store))
        items->removeAllItems();
}

void User::startICloudQuery()
{
    if (auto* manager = dynamic_cast<iCloudManager*>(icloudManager()))
        manager->startQuery();
}

void User::stopICloudQuery()
{
    // Nothing can be running without a manager, and asking icloudManager() would make one just to
    // stop it.
    if (!m_icloudManager)
        return;
    if (auto* manager = dynamic_cast<iCloudManager*>(m_icloudManager.get()))
        manager->stopQuery();
}

std::string User::credentialStorageAccount() const { return Keychain::account(m_id); }

// The storage is tied to this user's keychain account, so the private-mode clean-up can empty it
// without touching the passwords of others.
platform::URLCredentialStorage& User::credentialStorage()
{
    if (!m_credentialStorage)
        m_credentialStorage = std::make_unique<platform::URLCredentialStorage>(
            platform::Keychain::standard(), credentialStorageAccount());
    return *m_credentialStorage;
}

} // namespace vu
