/*
 * Collects a site's privacy facts by combining what the page's response headers already tell with
 * small requests below the site's well-known path. fetch first builds the list of lookups, then
 * starts one task for each; factFromAnswer turns an answer into true, false or nothing. The
 * callbacks share one result dictionary and one counter, which hands the result to the completion
 * after the last answer.
 */
#include "browser/tab/SiteInfoLookup.h"

#include "foundation/storage/MultiCompletionHandler.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "users/DictionaryReaders.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace vu {

namespace {

    constexpr double kLookupTimeout = 60;

    platform::Dictionary headersDictionary(const platform::HTTPHeaderFields& headers)
    {
        platform::Dictionary dictionary;
        for (const auto& [name, value] : headers.fields())
            dictionary.insert_or_assign(name, platform::Value(*headers.value(name)));
        return dictionary;
    }

    // A flag as the well-known files write it: a JSON boolean, a number or a text.
    std::optional<bool> jsonFlag(const nlohmann::json& value)
    {
        // The value goes through a one-entry dictionary so that dictionaryOptionalBool decides
        // what counts as true. A null, array or object leaves the holder empty.
        platform::Dictionary holder;
        if (value.is_boolean())
            holder.insert_or_assign("v", platform::Value(value.get<bool>()));
        else if (value.is_number_integer())
            holder.insert_or_assign("v", platform::Value(value.get<std::int64_t>()));
        else if (value.is_number())
            holder.insert_or_assign("v", platform::Value(value.get<double>()));
        else if (value.is_string())
            holder.insert_or_assign("v", platform::Value(value.get<std::string>()));
        return dictionaryOptionalBool("v", holder);
    }

} // namespace

std::optional<bool> SiteInfoLookup::factFromAnswer(const Lookup& lookup, const std::optional<platform::Data>& body, int status)
{
    if (!body || body->empty() || status < 200 || status > 299)
        return std::nullopt;
    if (!lookup.jsonKey)
        return true;
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto json = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto member = json.find(*lookup.jsonKey);
    // Once the body is a JSON object, a missing or different member is a definite false, not
    // nothing: with "N" expected, a "tracking" value of "T" gives false.
    if (lookup.expected)
        return member != json.end() && member->is_string() && member->get<std::string>() == *lookup.expected;
    return member != json.end() && jsonFlag(*member).value_or(false);
}

void SiteInfoLookup::fetch(const platform::URL& pageURL, const std::optional<platform::HTTPHeaderFields>& pageHeaders,
    platform::URLSession& session, Completion completion)
{
    auto host = pageURL.host();
    if (!host || !pageURL.scheme() || !pageURL.scheme()->starts_with("http"))
        return;
    // The site's own port too: a site served on another port keeps its files there.
    auto base = platform::URL::create(*pageURL.scheme() + "://" + *pageURL.hostWithPort() + "/.well-known/");
    if (!base)
        return;

    auto result = std::make_shared<platform::Dictionary>();
    std::vector<Lookup> lookups { { "gpc.json", "gpc", std::nullopt, "gpc" },
        { "apple-app-site-association", "ulink", std::nullopt, std::nullopt } };
    if (pageHeaders && !pageHeaders->empty()) {
        // The first letter can settle "dnt" without a request: "T", "C", "P" and "D" give false,
        // "N" gives true.
        if (auto tk = pageHeaders->value("Tk"); tk && !tk->empty()) {
            if (std::string_view("TCPD").contains(tk->front()))
                result->insert_or_assign("dnt", platform::Value(false));
            else if (tk->front() == 'N')
                result->insert_or_assign("dnt", platform::Value(true));
            else if (auto separator = tk->find(';'); separator != std::string::npos)
                lookups.push_back({ tk->substr(separator + 1), "dnt", "N", "tracking" });
        }
    }
    // Given page headers, this entry stays whatever the lookups answer, so the result is then not
    // empty.
    if (pageHeaders)
        result->insert_or_assign("headers", platform::Value(headersDictionary(*pageHeaders)));

    // The count, two or three, must be taken after the last lookup is added, since each task
    // reports to the counter once.
    auto counter = std::make_shared<MultiCompletionHandler>(static_cast<int>(lookups.size()), [result, completion] {
        completion(result->empty() ? std::nullopt : std::optional(*result));
    });
    for (auto& lookup : lookups) {
        platform::URLRequest request(base->appendingPathComponent(lookup.path),
            platform::URLRequestCachePolicy::UseProtocolCachePolicy, kLookupTimeout);
        // The lookup is captured by copy because the list is gone once fetch returns.
        auto task = session.dataTask(std::move(request),
            [lookup, result, counter](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response,
                std::optional<platform::Error>) {
                auto* http = response ? response->httpResponse() : nullptr;
                // No response, or one that is not HTTP, counts as status 0 and so gives no fact.
                auto fact = factFromAnswer(lookup, body, http ? http->statusCode() : 0);
                if (fact)
                    result->insert_or_assign(lookup.key, platform::Value(*fact));
                else
                    result->erase(lookup.key);
                // This comes after the result is updated, because the last call runs the
                // completion that reads it.
                counter->operationCompleted();
            });
        task->resume();
    }
}

} // namespace vu
