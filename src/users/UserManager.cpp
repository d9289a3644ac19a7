/*
 * Holds the built-in and custom users in memory and keeps the custom ones in step with a list
 * file. Construction notes whether the users folder exists, makes the three built-in users and
 * then loads the list, recovering it from the user folders when it cannot be read. Adding or
 * removing a user writes the list again. Most queries and bulk actions go through forEachUser(),
 * whose order also decides who becomes the current user, while work on tabs and windows is passed
 * to UserServices.
 */
#include "users/UserManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "users/Settings.h"
#include "users/UserServices.h"

#include <algorithm>
#include <system_error>

namespace vu {

namespace {

    // Returns the pointer itself by reference, so that shared() can fill it and resetShared() can
    // empty it.
    std::unique_ptr<UserManager>& sharedInstance()
    {
        static std::unique_ptr<UserManager> instance;
        return instance;
    }

    // Whether the users folder is already there, asked without creating it.
    bool usersFolderExists()
    {
        // The error_code form answers false on a failed lookup instead of throwing, and a missing
        // documents folder counts as false too.
        auto documents = StorageManager::shared().documentsFolder();
        std::error_code error;
        return documents && std::filesystem::is_directory(*documents / StorageManager::kUsersFolderName, error);
    }

} // namespace

// The pointer is set only once the constructor has returned. Code that the constructor runs must
// not call shared(), as it would still find null and start another construction.
UserManager& UserManager::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<UserManager>();
    return *instance;
}

// Destroys all users with the manager, so references and pointers obtained from it earlier are
// invalid afterwards.
void UserManager::resetShared() { sharedInstance().reset(); }

UserManager::UserManager()
{
    // Must be asked before anything here requests usersFolder(): loadList() relies on the answer
    // to tell a first start from a lost list.
    bool existed = usersFolderExists();
    m_adminUser = std::make_unique<AdminUser>(localizedString("Admin"));
    m_guestUser = std::make_unique<GuestUser>(localizedString("Guest"));
    m_kioskUser = std::make_unique<KioskUser>(localizedString("Kiosk"));
    loadList(existed);
}

// Defined here because the header only declares Timer, and destroying its unique_ptr needs the
// complete type.
UserManager::~UserManager() = default;

// Takes the identifiers from the list if it is readable, else from the user folders if the users
// folder was there before, else starts with no custom users and clears the stored secrets.
void UserManager::loadList(bool usersFolderExisted)
{
    auto users = StorageManager::shared().usersFolder();
    // What saves of the list killed in the middle left behind.
    if (users)
        platform::removeStaleTemporaryFiles(*users);
    auto list = users ? PropertyList::read(*users / kListFileName) : std::nullopt;
    // One entry that is not a string makes the whole list unreadable. An empty array is readable,
    // since all_of holds for no entries, and gives no custom users without starting a recovery.
    bool readable = list && list->isArray()
        && std::ranges::all_of(*list->array(), [](const platform::Value& entry) { return entry.isString(); });

    std::vector<std::string> identifiers;
    if (readable) {
        for (auto& entry : *list->array())
            identifiers.push_back(*entry.string());
    } else if (usersFolderExisted) {
        // A lost or damaged list on a device that has users: their secrets stay, and the
        // list is made again from the folders that hold a user record. A damaged list is kept.
        std::error_code error;
        // Has to happen before saveList() below, which writes to the same path.
        if (users && std::filesystem::exists(*users / kListFileName, error))
            keepUnreadableFileAside(*users / kListFileName, "The user list");
        identifiers = identifiersInUserFolders();
    } else {
        // No list and no earlier folder means no user these secrets could belong to. Running this
        // when the folder existed would take the secrets of users that the branch above can bring
        // back.
        Keychain::shared().deleteAllUserData();
        Keychain::shared().deleteAllCertificates();
    }

    for (auto& identifier : identifiers) {
        // Only a UUID may name a custom user: the text becomes a folder and a keychain key.
        if (identifier == AdminUser::kIdentifier || !User::isValidIdentifier(identifier)
            || identifier == GuestUser::kIdentifier || identifier == KioskUser::kIdentifier)
            continue;
        m_users.push_back(std::make_unique<User>(identifier, true, UserType::custom, localizedString("User")));
    }
    // A readable list is not rewritten, so entries skipped above stay in the file until the next
    // save.
    if (!readable)
        saveList();
}

// Returns folder names unchecked; loadList() drops those that are not valid custom identifiers.
std::vector<std::string> UserManager::identifiersInUserFolders() const
{
    std::vector<std::string> identifiers;
    auto users = StorageManager::shared().usersFolder();
    if (!users)
        return identifiers;
    // If the folder cannot be opened, the iterator starts at its end and the result is empty.
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(*users, error)) {
        auto name = entry.path().filename().string();
        std::error_code fileError;
        // A record kept aside as unreadable still marks a user: its folder holds the person's data.
        auto record = entry.path() / User::kRecordFileName;
        auto keptAside = std::filesystem::path(record.string() + std::string(platform::kUnreadableFileSuffix));
        if (entry.is_directory(fileError)
            && (std::filesystem::is_regular_file(record, fileError)
                || std::filesystem::is_regular_file(keptAside, fileError)))
            identifiers.push_back(name);
    }
    // Directory order is unspecified, so sorting makes the recovered order repeatable. The order
    // of the lost list is not restored.
    std::ranges::sort(identifiers);
    return identifiers;
}

// Writes "admin" and the custom users in their current order. Guest and kiosk are left out, as the
// constructor makes them regardless of the file.
void UserManager::saveList() const
{
    platform::Array list { platform::Value(AdminUser::kIdentifier) };
    for (auto& user : m_users)
        list.emplace_back(user->id());
    auto users = StorageManager::shared().usersFolder();
    auto data = PropertyList::data(list);
    if (users && data)
        (void)platform::writeFileAtomically(*users / kListFileName, *data);
}

// The pointer is borrowed: removing the user, or replacing it through addUser(), makes it invalid.
User* UserManager::user(std::string_view identifier)
{
    if (identifier == AdminUser::kIdentifier)
        return m_adminUser.get();
    if (identifier == KioskUser::kIdentifier)
        return m_kioskUser.get();
    if (identifier == GuestUser::kIdentifier)
        return m_guestUser.get();
    auto found = std::ranges::find_if(m_users, [&](auto& user) { return user->id() == identifier; });
    return found == m_users.end() ? nullptr : found->get();
}

// The body must not add or remove custom users, since that would invalidate the running loop over
// m_users.
void UserManager::forEachUser(const std::function<void(User&)>& body)
{
    body(*m_adminUser);
    body(*m_kioskUser);
    body(*m_guestUser);
    for (auto& user : m_users)
        body(*user);
}

namespace {

    // Normalizing makes an accented letter equal to its form with a separate combining accent.
    // Lowercasing covers ASCII only, so "Ä" and "ä" remain different.
    std::string comparableName(std::string_view name)
    {
        return platform::asciiLowercased(platform::normalizedNFC(sanitizedFileName(name)));
    }

} // namespace

// The exception is matched by address, so a user can be checked against all others when renamed.
// With nullptr every user counts, the built-in ones included.
bool UserManager::isNameTaken(std::string_view name, const User* except)
{
    auto wanted = comparableName(name);
    bool taken = false;
    forEachUser([&](User& user) {
        if (&user != except && comparableName(user.name()) == wanted)
            taken = true;
    });
    return taken;
}

std::vector<User*> UserManager::loggedInUsers()
{
    std::vector<User*> users;
    forEachUser([&](User& user) {
        if (user.isLoggedIn())
            users.push_back(&user);
    });
    return users;
}

std::vector<User*> UserManager::otherLoggedInUsers(std::string_view identifier)
{
    auto users = loggedInUsers();
    // Works on a copy of the list; an identifier that matches nobody leaves it complete.
    std::erase_if(users, [&](User* user) { return user->id() == identifier; });
    return users;
}

// The pointer must not be null. A replacement keeps the old position in the list but destroys the
// previous object.
User& UserManager::addUser(std::unique_ptr<User> user)
{
    auto found = std::ranges::find_if(m_users, [&](auto& existing) { return existing->id() == user->id(); });
    // Taken before the move; the object stays at its address when ownership passes to m_users.
    User& added = *user;
    if (found != m_users.end())
        *found = std::move(user);
    else
        m_users.push_back(std::move(user));
    // The list names only the identifier: without its record a new user would come back
    // under the default name at the next start.
    added.save();
    saveList();
    return added;
}

// The index counts custom users only, so 0 is the first of them and a built-in user cannot be
// removed.
void UserManager::removeUser(int index)
{
    if (index < 0 || index >= static_cast<int>(m_users.size()))
        return;
    // Taken out of the list first, so lookups during logout and deletion no longer find the user.
    // The local pointer keeps the object alive until its identifier has been posted.
    auto user = std::move(m_users[index]);
    m_users.erase(m_users.begin() + index);
    if (user->isLoggedIn())
        user->logout();
    user->deleteData();
    saveList();
    platform::NotificationCenter::defaultCenter().post(kUserDeletedNotification, user->id());
}

void UserManager::logoutAllUsers()
{
    forEachUser([](User& user) {
        if (user.isLoggedIn())
            user.logout();
    });
    // Comes last so that it overwrites anything a logout may have stored under this key.
    platform::UserDefaults::standard().setObject(kCurrentUserIDKey, "");
}

// Keeps the current user if logged in for this session, else picks the first such user in
// forEachUser() order. With guest current and both kiosk and guest logged in, kiosk is noted
// first, but guest then matches and nothing is written.
void UserManager::refreshCurrentUserID(std::string_view session)
{
    auto& defaults = platform::UserDefaults::standard();
    auto current = defaults.stringForKey(kCurrentUserIDKey).value_or(std::string(AdminUser::kIdentifier));
    std::optional<std::string> first;
    bool keepsCurrent = false;
    forEachUser([&](User& user) {
        // forEachUser() cannot be stopped early, so the flag skips the remaining users.
        if (keepsCurrent || !user.isLoggedInForSession(session))
            return;
        if (user.id() == current)
            keepsCurrent = true;
        else if (!first)
            first = user.id();
    });
    if (!keepsCurrent)
        defaults.setObject(kCurrentUserIDKey, first.value_or(""));
}

std::vector<User*> UserManager::copyTargetUsers(const User& owner)
{
    std::vector<User*> targets;
    forEachUser([&](User& user) {
        // Leaves out guest and kiosk, whoever the owner is.
        bool kindMayShare = user.type() == UserType::admin || user.type() == UserType::custom;
        if (kindMayShare && user.id() != owner.id())
            targets.push_back(&user);
    });
    return targets;
}

bool UserManager::hasStandardUserProfiles() const
{
    return std::ranges::any_of(m_users, [](auto& user) { return user->type() == UserType::custom; });
}

void UserManager::resetAllSessions()
{
    forEachUser([](User& user) { UserServices::current().closeAllTabs(user); });
}

void UserManager::resetCurrentSessions()
{
    forEachUser([](User& user) {
        if (user.isLoggedIn())
            UserServices::current().closeAllTabs(user);
    });
}

void UserManager::resetAllSettings()
{
    forEachUser([](User& user) { user.settings().deleteAndReload(); });
}

void UserManager::resetCurrentSettings()
{
    forEachUser([](User& user) {
        if (user.isLoggedIn())
            user.settings().deleteAndReload();
    });
}

// The delay runs from the first request and is not restarted. Requests at 0 and 0.1 seconds are
// both served by the one timer due at 0.2 seconds.
void UserManager::scheduleWindowAppearance()
{
    if (m_windowAppearanceTimer && m_windowAppearanceTimer->isValid())
        return;
    // The callback captures nothing and looks up the services when it fires, so it uses those
    // installed at that moment.
    m_windowAppearanceTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kWindowAppearanceDelay), [] { UserServices::current().applyWindowAppearance(); });
}

} // namespace vu
