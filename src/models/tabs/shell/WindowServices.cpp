/*
 * Holds one process-wide pointer to the installed services; setting it to nullptr brings back the
 * default object, whose answers are empty.
 */
#include "models/tabs/shell/WindowServices.h"

namespace vu {

namespace {

WindowServices*& installedWindowServices()
{
    static WindowServices* services = nullptr;
    return services;
}

} // namespace

WindowServices& WindowServices::current()
{
    static WindowServices alone;
    auto* installed = installedWindowServices();
    return installed ? *installed : alone;
}

void WindowServices::setCurrent(WindowServices* services) { installedWindowServices() = services; }

} // namespace vu
