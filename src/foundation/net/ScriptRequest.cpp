/*
 * Sends a script's request through the session and routes the answer back to its tab. Both entry
 * points share performScriptRequest, which turns away the page's world, decides about cookies,
 * builds the request with makeFetchRequest, then adds headers, body and referer in that order. The
 * header lines come before the body because they decide whether it is percent-decoded. The answer
 * passes through deliverOnMainQueue to answer(), with the tab held weakly all the way.
 */
#include "foundation/net/ScriptRequest.h"

#include "foundation/net/HTTPFetch.h"
#include "foundation/net/ScriptRequestTab.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/web/RegistrableDomain.h"

#include <algorithm>
#include <string_view>

namespace vu {

namespace {

    bool isTokenCharacter(char character)
    {
        if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9'))
            return true;
        return std::string_view("!#$%&'*+-.^_`|~").find(character) != std::string_view::npos;
    }

    // A line that would not stay one header line on the wire is no header.
    bool isValidHeader(std::string_view name, std::string_view value)
    {
        // The explicit length 3 keeps the NUL in the searched set; without it the literal would
        // end after "\n".
        return !name.empty() && std::ranges::all_of(name, isTokenCharacter)
            && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    }

    // Adds the "Name=Value" lines of the header text; tells whether the body is JSON (the last
    // "Content-Type" line decides).
    bool addHeaderLines(platform::URLRequest& request, std::string_view headerText)
    {
        bool isJSON = false;
        while (!headerText.empty()) {
            // A last line without "\n" gives npos, cut down to the remaining size. For "A=1\nB=2"
            // the first pass takes 3 characters and drops 4, the second takes "B=2" and leaves
            // nothing, which ends the loop.
            auto lineEnd = std::min(headerText.find('\n'), headerText.size());
            std::string_view line = headerText.substr(0, lineEnd);
            headerText.remove_prefix(std::min(lineEnd + 1, headerText.size()));
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            // Split at the first "=" only, so values such as "text/html;q=0.9" survive.
            auto separator = line.find('=');
            if (separator == std::string_view::npos)
                continue;
            auto name = line.substr(0, separator);
            auto value = line.substr(separator + 1);
            if (!isValidHeader(name, value))
                continue;
            request.addValue(value, name);
            // Reassigned at each such line: "application/json; charset=utf-8" gives true,
            // "application/ld+json" gives false because no slash stands right before "json".
            if (platform::asciiLowercased(name) == "content-type")
                isJSON = platform::asciiLowercased(value).find("/json") != std::string::npos;
        }
        return isJSON;
    }

    // False unless both addresses have a host, so a request with no page address gets no cookies.
    bool isSameSite(const platform::URL& url, const std::optional<platform::URL>& pageURL)
    {
        auto host = url.host();
        auto pageHost = pageURL ? pageURL->host() : std::nullopt;
        return host && pageHost && platform::registrableDomain(*host) == platform::registrableDomain(*pageHost);
    }

    void answer(const std::weak_ptr<ScriptRequestTab>& tab, const std::optional<std::string>& callbackID,
        const std::optional<platform::Data>& body, int status)
    {
        if (!callbackID)
            return;
        if (auto requester = tab.lock())
            requester->sendScriptRequestResult(*callbackID, body, status);
    }

    void performScriptRequest(ScriptRequest script, platform::URLSession& session, std::weak_ptr<ScriptRequestTab> tab)
    {
        if (script.world.isPage())
            return;
        if (!script.url) {
            // Answered synchronously, so the tab can be called before this function returns.
            answer(tab, script.callbackID, std::nullopt, kNoHTTPResponseStatus);
            return;
        }
        bool sendsCookies = isSameSite(*script.url, script.pageURL);
        auto cookies = sendsCookies ? std::span<const RequestCookie>(script.cookies) : std::span<const RequestCookie>();
        auto request = makeFetchRequest(*script.url, script.method, std::nullopt, cookies);
        // An empty cookie list alone would still let the session add cookies from its own store.
        request.setHTTPShouldHandleCookies(sendsCookies);
        bool isJSON = script.headerText && addHeaderLines(request, *script.headerText);
        if (script.body) {
            std::string text = *script.body;
            // Text that does not decode is sent as it is.
            if (isJSON)
                text = platform::percentDecode(text).value_or(text);
            request.setHTTPBody(platform::Data(text.begin(), text.end()));
        }
        // Set after the header lines so that it replaces a "Referer" line among them.
        if (script.referer)
            request.setValue(script.referer->absoluteString(), "Referer");

        // The error is ignored: a failure without an HTTP response reaches the script as status
        // 404.
        auto task = session.dataTask(std::move(request),
            [tab = std::move(tab), callbackID = std::move(script.callbackID)](std::optional<platform::Data> body,
                std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error>) mutable {
                deliverOnMainQueue(std::move(body), std::move(response),
                    [tab = std::move(tab), callbackID = std::move(callbackID)](
                        FetchSummary summary) { answer(tab, callbackID, summary.body, summary.status); });
            });
        task->resume();
    }

} // namespace

// The HTTP method comes from the request, not from which entry point is called.
void performScriptGetRequest(ScriptRequest request, platform::URLSession& session, std::weak_ptr<ScriptRequestTab> tab)
{
    performScriptRequest(std::move(request), session, std::move(tab));
}

void performScriptPostRequest(ScriptRequest request, platform::URLSession& session, std::weak_ptr<ScriptRequestTab> tab)
{
    performScriptRequest(std::move(request), session, std::move(tab));
}

} // namespace vu
