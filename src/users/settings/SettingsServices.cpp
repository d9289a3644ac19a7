/*
 * Keeps one borrowed services pointer, which shared() reads on each call and replaces with a
 * neutral base object while it is null, and passes the iCloud query on to UserServices.
 */
#include "users/settings/SettingsServices.h"

#include "users/UserServices.h"

namespace vu {

namespace {

SettingsServices*& installedServices()
{
    static SettingsServices* services = nullptr;
    return services;
}

} // namespace

SettingsServices& SettingsServices::shared()
{
    static SettingsServices neutral;
    auto* services = installedServices();
    return services ? *services : neutral;
}

void SettingsServices::setShared(SettingsServices* services)
{
    installedServices() = services;
}

void SettingsServices::startICloudQuery(User& user) { UserServices::current().startICloudQuery(user); }

} // namespace vu
