/*
 * Fetches an address into a file in the temporary folder and hands the caller the file's URL, or
 * nothing on failure. The request goes out through the given session; its reply is moved to the
 * main queue, reduced to a FetchSummary, checked for a success status and then saved. The naming,
 * summary and saving steps are separate functions, so each can be used without the fetch.
 */
#include "foundation/net/HTTPFetch.h"

#include "foundation/net/SuggestedFileName.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"

namespace vu {

namespace {

    bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

    void fetchIntoFile(const std::optional<platform::URL>& url, std::span<const RequestCookie> cookies,
        const std::optional<platform::URL>& referer, FetchCompletion completion, platform::URLSession& session,
        bool refusesInsecureRedirects)
    {
        if (!url) {
            // Without an address the completion gets nothing at once, on the caller's thread and
            // before this function returns; other outcomes come later on the main queue.
            saveFetchedData(std::nullopt, std::nullopt, std::nullopt, std::move(completion));
            return;
        }
        auto request = makeFetchRequest(*url, "GET", referer, cookies);
        request.setRefusesInsecureRedirects(refusesInsecureRedirects);
        // The address is copied into the callback because the reference parameter may be gone when
        // the reply arrives. The session's error is not read: the outcome is judged by status and
        // body.
        auto task = session.dataTask(std::move(request),
            [url = *url, completion = std::move(completion)](std::optional<platform::Data> body,
                std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error>) mutable {
                deliverOnMainQueue(std::move(body), std::move(response),
                    [url = std::move(url), completion = std::move(completion)](FetchSummary summary) mutable {
                        // An error page is no file the caller asked for.
                        if (!isSuccessStatus(summary.status)) {
                            completion(std::nullopt);
                            return;
                        }
                        saveFetchedData(std::move(summary.body), summary.suggestedName, url, std::move(completion));
                    });
            });
        task->resume();
    }

} // namespace

platform::URLRequest makeFetchRequest(const platform::URL& url, std::string_view method,
    const std::optional<platform::URL>& referer, std::span<const RequestCookie> cookies)
{
    platform::URLRequest request(
        url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kFetchTimeoutInterval);
    request.setHTTPMethod(method);
    if (referer)
        request.setValue(referer->absoluteString(), "Referer");
    // Cookies are chosen for this address and the present time; when none yield a value, no Cookie
    // header is set.
    if (auto cookieHeader = cookieHeaderValue(url, cookies, platform::Date::now()))
        request.setValue(*cookieHeader, "Cookie");
    return request;
}

void fetchURL(const std::optional<platform::URL>& url, std::span<const RequestCookie> cookies,
    const std::optional<platform::URL>& referer, FetchCompletion completion, platform::URLSession& session)
{
    // The last argument makes the request refuse insecure redirects, the one difference from
    // fetchURLForImage.
    fetchIntoFile(url, cookies, referer, std::move(completion), session, true);
}

void fetchURLForImage(const std::optional<platform::URL>& url, std::span<const RequestCookie> cookies,
    const std::optional<platform::URL>& referer, FetchCompletion completion, platform::URLSession& session)
{
    fetchIntoFile(url, cookies, referer, std::move(completion), session, false);
}

void deliverOnMainQueue(
    std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response, FetchStep next)
{
    // The closure owns the body and shares the response, which keeps the raw pointer below valid
    // until the summary is made.
    platform::RunLoop::main().post(
        [body = std::move(body), response = std::move(response), next = std::move(next)]() mutable {
            next(summarizeFetchResponse(response.get(), std::move(body)));
        });
}

FetchSummary summarizeFetchResponse(const platform::URLResponse* response, std::optional<platform::Data> body)
{
    FetchSummary summary { std::move(body), kNoHTTPResponseStatus, std::nullopt };
    if (!response)
        return summary;
    // A response of another kind than HTTP keeps kNoHTTPResponseStatus but can still supply a
    // suggested name.
    if (auto* http = response->httpResponse())
        summary.status = http->statusCode();
    summary.suggestedName = contentDispositionFilename(*response);
    return summary;
}

std::string fetchedFileName(
    const std::optional<std::string>& suggestedName, const std::optional<platform::URL>& requestedURL)
{
    std::string name;
    if (suggestedName)
        name = sanitizedFileName(*suggestedName);
    // A name the server offers that leaves nothing once made safe falls back to the address.
    if (name.empty() && requestedURL)
        name = sanitizedFileName(requestedURL->lastPathComponent());
    // "." and ".." name folders, so they cannot serve as a file name. The default is taken for
    // them directly, without trying the address after a suggested name of this kind.
    if (name.empty() || name == "." || name == "..")
        return std::string(kDefaultFetchedFileName);
    return name;
}

// Calls the completion exactly once on every path, before returning, and on the calling thread.
void saveFetchedData(std::optional<platform::Data> body, const std::optional<std::string>& suggestedName,
    const std::optional<platform::URL>& requestedURL, FetchCompletion completion)
{
    auto name = fetchedFileName(suggestedName, requestedURL);
    // Only a missing body fails; one that is present but empty is still written, as an empty file.
    if (!body) {
        completion(std::nullopt);
        return;
    }
    auto folder = StorageManager::shared().temporaryLocalFolder();
    if (!folder) {
        completion(std::nullopt);
        return;
    }
    // The name must be a plain relative one, since joining an absolute path would replace the
    // folder. Fetches that get the same folder and name write to the same file.
    auto file = *folder / name;
    if (!platform::writeFileAtomically(file, *body)) {
        completion(std::nullopt);
        return;
    }
    completion(platform::URL::fileURLWithPath(file.string()));
}

} // namespace vu
