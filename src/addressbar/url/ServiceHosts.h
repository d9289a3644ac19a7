#pragma once

#include <array>
#include <string_view>

namespace vu {

// The hosts of the outside services the address field talks to or recognises, in one place.
// Each service keeps the scheme, path and query its requests are built with; only the host
// is chosen here.
struct ServiceHosts {
    // Search suggestions, by the value of the setting "searchSuggestions".
    static constexpr std::string_view duckDuckGoSuggestions = "duckduckgo.com";
    static constexpr std::string_view googleSuggestions = "www.google.com";
    static constexpr std::string_view bingSuggestions = "api.bing.com";
    static constexpr std::string_view baiduSuggestions = "suggestion.baidu.com";

    // Reverse image search, by upload and by image address.
    static constexpr std::string_view reverseImageSearch = "lens.google.com";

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
