/*
 * Translates the stored proxy settings into a list of none or one platform proxy, with defaults
 * for a missing or unusable port.
 */
#include "browser/tab/TabProxy.h"

#include "users/Settings.h"

namespace vu {

namespace {

    constexpr int kHTTPSPort = 443;
    constexpr int kSOCKSPort = 1080;
    constexpr int kHighestPort = 65535;

    // A value that is no list gives an empty one, and entries that are empty or no text are
    // skipped.
    std::vector<std::string> textList(const platform::Value& value)
    {
        std::vector<std::string> texts;
        if (const auto* array = value.array()) {
            for (const auto& entry : *array) {
                if (const auto* text = entry.string(); text && !text->empty())
                    texts.push_back(*text);
            }
        }
        return texts;
    }

} // namespace

std::vector<platform::ProxyConfiguration> proxyConfigurations(const Settings& settings)
{
    auto type = settings.intForKey("proxyType").value_or(0);
    auto host = settings.stringForKey("proxyHost");
    if ((type != 1 && type != 2) || !host || host->empty())
        return {};

    platform::ProxyConfiguration proxy;
    proxy.kind
        = type == 2 ? platform::ProxyConfiguration::Kind::SOCKSv5 : platform::ProxyConfiguration::Kind::HTTPConnect;
    proxy.host = *host;
    // A missing port becomes 0 and so takes the standard port too: with type 2, 70000 or no value
    // gives 1080, while 8080 stays 8080.
    auto port = settings.intForKey("proxyPort").value_or(0);
    // No endpoint takes a port beyond 65535: such a setting falls back to the standard port.
    proxy.port = port >= 1 && port <= kHighestPort ? static_cast<int>(port) : (type == 2 ? kSOCKSPort : kHTTPSPort);
    auto exceptions = textList(settings.valueForKey("proxyExceptions"));
    // The list goes to one side only; without a stored exception type it names the domains to
    // match.
    if (settings.intForKey("proxyExceptionType").value_or(0) == 1)
        proxy.excludedDomains = std::move(exceptions);
    else
        proxy.matchDomains = std::move(exceptions);
    return { std::move(proxy) };
}

} // namespace vu
