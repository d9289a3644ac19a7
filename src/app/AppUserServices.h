#pragma once

#include "users/UserServices.h"

namespace vu {

// The app's answers to what the users and their settings ask of the subsystems above them:
// the one place where those subsystems are wired to the users, installed once at start.
// Each subsystem answers its group of UserServices here when it lands; until then that group
// answers as the base does, as a device without it would.
class AppUserServices : public UserServices {
public:
    // The command set.
    std::vector<std::string> commandTitles(int rawValue) const override;
    std::vector<std::string> commandIconNames(int rawValue) const override;

    // The tab stores: the closed tabs are the user's collection of them; the open tabs are
    // written, closed and unshared through the user's tab session.
    ItemsCollection* collection(User&, UserStore) override;
    void saveTabSession(User&) override;
    void closeAllTabs(User&) override;
    void closePrivateTabs(User&) override;
    // This device's document of shared tabs leaves iCloud Drive with the user.
    void removeSharedTabs(User&) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
