/*
 * Keeps one process-wide provider function and asks it for a user's cookie rule source, giving
 * nullptr until a provider has been set.
 */
#include "models/filters/CookieRuleSource.h"

namespace vu {

namespace {

    CookieRuleSource::Provider& installedProvider()
    {
        static CookieRuleSource::Provider s_provider;
        return s_provider;
    }

} // namespace

CookieRuleSource* CookieRuleSource::forUser(User& user)
{
    auto& provider = installedProvider();
    return provider ? provider(user) : nullptr;
}

void CookieRuleSource::setProvider(Provider provider) { installedProvider() = std::move(provider); }

} // namespace vu
