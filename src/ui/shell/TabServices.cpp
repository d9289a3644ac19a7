/*
 * Keeps one borrowed services pointer for the process; while it is null, current() hands out a
 * shared default object with TabServices' own answers.
 */
#include "ui/shell/TabServices.h"

namespace vu {

namespace {

    TabServices*& installedServices()
    {
        static TabServices* services = nullptr;
        return services;
    }

} // namespace

TabServices& TabServices::current()
{
    static TabServices absent;
    auto* services = installedServices();
    return services ? *services : absent;
}

void TabServices::setCurrent(TabServices* services) { installedServices() = services; }

} // namespace vu
