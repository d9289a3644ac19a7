#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vu {

// The hosts of the outside services the address field asks or recognises, in one place. A
// service keeps the scheme, path and query its requests are built with; only its host is
// chosen here. The hosts that are asked can be pointed elsewhere (a test's local server,
// with its port); those that are only recognised are fixed.
struct ServiceHosts {
    // Search suggestions, by the value of the setting "searchSuggestions".
    std::string duckDuckGoSuggestions { "duckduckgo.com" };
    std::string googleSuggestions { "www.google.com" };
    std::string bingSuggestions { "api.bing.com" };
    std::string baiduSuggestions { "suggestion.baidu.com" };
    // Reverse image search, by upload and by image address.
    std::string reverseImageSearch { "lens.google.com" };

    // The hosts asked now; setCurrent with the defaults ({}) puts the real ones back.
    static const ServiceHosts& current();
    static void setCurrent(ServiceHosts);

    // The Adblock Plus page that subscribes a filter list from its "location=" parameter.
    static constexpr std::string_view filterSubscriptionPage = "https://subscribe.adblockplus.org";

    // The App Store's web hosts: its short domain, its older domain, its current web host,
    // and its older web host with that host's media server.
    static constexpr std::array<std::string_view, 2> appStoreShortDomains { "appsto.re", "www.appsto.re" };
    static constexpr std::array<std::string_view, 2> appStoreDomains { "appstore.com", "www.appstore.com" };
    static constexpr std::string_view appStoreWebHost = "apps.apple.com";
    static constexpr std::array<std::string_view, 2> appStoreOlderHosts { "itunes.apple.com", "phobos.apple.com" };
};

} // namespace vu
