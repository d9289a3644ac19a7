#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {
class HTTPHeaderFields;
class URL;
class URLSession;
}

namespace vu {

// The privacy facts of a site for the page information sheet: whether it declares Global
// Privacy Control ("gpc", from "/.well-known/gpc.json"), publishes an app-site association
// for universal links ("ulink"), says it does not track ("dnt", from the page's "Tk" header
// or the tracking-status resource it names), and the page's response headers ("headers").
class SiteInfoLookup {
public:
    using Completion = std::function<void(std::optional<platform::Dictionary>)>;

    // Fetches the site's resources in parallel and completes once on the main loop, with
    // nothing when no fact was found. A page that is not on http(s) with a host is not looked
    // up and the completion never runs.
    static void fetch(const platform::URL& pageURL, const std::optional<platform::HTTPHeaderFields>& pageHeaders,
        platform::URLSession&, Completion);

    // One resource below "/.well-known/" and the fact it gives.
    struct Lookup {
        std::string path;
        std::string key;
        // The JSON value must be this text; without it the value is read as a flag.
        std::optional<std::string> expected;
        // Without a JSON key any non-empty 2xx answer makes the fact true.
        std::optional<std::string> jsonKey;
    };
    // The fact an answer gives: nothing for a failed, empty or non-2xx answer and for a body
    // that is no JSON object where one is read.
    static std::optional<bool> factFromAnswer(const Lookup&, const std::optional<platform::Data>& body, int status);
};

} // namespace vu
