#pragma once

#include "users/AdminUser.h"
#include "users/GuestUser.h"
#include "users/KioskUser.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {
class Timer;
}

namespace vu {

// The users of this device: the built-in administrator, guest and kiosk profile, which
// always exist, and the custom users listed in "Users.plist" in the users folder ("admin"
// first, then the custom users in order). Keeps the standard default "currentUserID" in
// step with the window scenes. Runs on the main loop.
class UserManager {
public:
    static constexpr std::string_view kListFileName = "Users.plist";
    static constexpr std::string_view kCurrentUserIDKey = "currentUserID";
    static constexpr std::string_view kUserDeletedNotification = "userDeleted";
    // Posted with the user's identifier as object and {"user", "sessionId" or "session"}
    // as user info.
    static constexpr std::string_view kUserLogoutNotification = "userLogout";
    static constexpr double kWindowAppearanceDelay = 0.2;

    // Made on first use from the current storage folders and keychain.
    static UserManager& shared();
    // Drops the process-wide instance; the next shared() loads again (tests).
    static void resetShared();

    UserManager();
    ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    AdminUser& adminUser() { return *m_adminUser; }
    GuestUser& guestUser() { return *m_guestUser; }
    KioskUser& kioskUser() { return *m_kioskUser; }
    // The custom users in list order.
    const std::vector<std::unique_ptr<User>>& users() const { return m_users; }

    // The built-in users by their identifiers, else the first custom user with it.
    User* user(std::string_view identifier);
    // Administrator, kiosk, guest, then the custom users.
    void forEachUser(const std::function<void(User&)>&);
    std::vector<User*> loggedInUsers();
    // Whether at least one custom user exists.
    bool hasStandardUserProfiles() const;
    std::vector<User*> otherLoggedInUsers(std::string_view identifier);

    // Replaces the custom user with the same identifier, or appends it; saves the list.
    User& addUser(std::unique_ptr<User>);
    // Whether a user other than `except` has this name. Names are compared as the file-name
    // part of the user's iCloud prefix, without regard to (ASCII) case, so that no user's
    // prefix can select another user's files.
    bool isNameTaken(std::string_view name, const User* except = nullptr);
    // Removes a custom user with all its data; an index out of range does nothing.
    void removeUser(int index);
    void logoutAllUsers();
    void refreshCurrentUserID(std::string_view session);
    // The users whose data may be copied into `owner`: the administrator and the custom
    // users other than the owner.
    std::vector<User*> copyTargetUsers(const User& owner);

    // The resets the system Settings app can ask for.
    void resetAllSessions();
    void resetCurrentSessions();
    void resetAllSettings();
    void resetCurrentSettings();

    // Applies the current user's window appearance once, a moment after the last request.
    void scheduleWindowAppearance();

private:
    void loadList(bool usersFolderExisted);
    std::vector<std::string> identifiersInUserFolders() const;
    void saveList() const;

    std::vector<std::unique_ptr<User>> m_users;
    std::unique_ptr<AdminUser> m_adminUser;
    std::unique_ptr<GuestUser> m_guestUser;
    std::unique_ptr<KioskUser> m_kioskUser;
    std::unique_ptr<platform::Timer> m_windowAppearanceTimer;
};

} // namespace vu
