#include "users/UserServices.h"

#include "foundation/icloud/iCloudManager.h"
#include "users/User.h"

namespace vu {

namespace {

    UserServices* s_current = nullptr;

    // The user's manager, made on first request; nothing while a stand-in writer is installed.
    iCloudManager* queryManager(User& user) { return dynamic_cast<iCloudManager*>(user.icloudManager()); }

} // namespace

UserServices& UserServices::current()
{
    static UserServices shipped;
    return s_current ? *s_current : shipped;
}

void UserServices::setCurrent(UserServices* services) { s_current = services; }

void UserServices::startICloudQuery(User& user)
{
    if (auto* manager = queryManager(user))
        manager->startQuery();
}

void UserServices::stopICloudQuery(User& user)
{
    if (!user.hasICloudManager())
        return;
    if (auto* manager = queryManager(user))
        manager->stopQuery();
}

void UserServices::renameICloudFiles(User& manager, std::string_view oldName, std::string_view newName)
{
    if (auto* icloud = queryManager(manager))
        icloud->renameUserFiles(oldName, newName);
}

} // namespace vu
