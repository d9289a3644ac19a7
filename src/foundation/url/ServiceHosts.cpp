/*
 * Holds one set of service hosts for the whole process, starting with the defaults and replaced
 * whole by setCurrent.
 */
#include "foundation/url/ServiceHosts.h"

namespace vu {

namespace {

ServiceHosts& currentHosts()
{
    static ServiceHosts hosts;
    return hosts;
}

} // namespace

const ServiceHosts& ServiceHosts::current()
{
    return currentHosts();
}

void ServiceHosts::setCurrent(ServiceHosts hosts)
{
    currentHosts() = std::move(hosts);
}

} // namespace vu
