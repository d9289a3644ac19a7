#pragma once

#include "foundation/text/CookieHeader.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class URLRequest;
class URLResponse;
class URLSession;
}

namespace vu {

// Fetching one resource outside any web view and the download engine, and reading the answer.

// The status of an answer that is no HTTP answer: a network failure, a timeout, no response,
// a response of another protocol.
inline constexpr int kNoHTTPResponseStatus = 404;
inline constexpr double kFetchTimeoutInterval = 30;
// The file name of a fetched body when neither the server nor the address gives one.
inline constexpr std::string_view kDefaultFetchedFileName = "file";

// What is known of an answer: its body (nothing when none arrived), the HTTP status and the
// file name that "Content-Disposition" suggests.
struct FetchSummary {
    std::optional<platform::Data> body;
    int status { kNoHTTPResponseStatus };
    std::optional<std::string> suggestedName;
};

using FetchCompletion = std::function<void(std::optional<platform::URL> fileURL)>;
using FetchStep = std::function<void(FetchSummary)>;

// GETs the URL, bypassing the local cache, with a 30 s timeout, the "Referer" header when a
// referer is given and the cookies of the list that belong to the URL, and saves the body in
// the temporary local folder. The completion runs on the main loop with the saved file's URL:
// only for a 2xx answer whose body was written whole, otherwise nothing. What it fetches is
// installed (filter lists, modules), so a redirect from https to http fails the fetch.
void fetchURL(const std::optional<platform::URL>&, std::span<const RequestCookie> cookies,
    const std::optional<platform::URL>& referer, FetchCompletion, platform::URLSession&);
// The same for the browser window's image saving; the window's own context travels in the
// completion.
void fetchURLForImage(const std::optional<platform::URL>&, std::span<const RequestCookie> cookies,
    const std::optional<platform::URL>& referer, FetchCompletion, platform::URLSession&);

// The request both kinds of fetch send: the method, the local cache bypassed, a 30 s timeout,
// "Referer" set to the referer's address and a "Cookie" header of the cookies of the list that
// belong to the URL (none when none does).
platform::URLRequest makeFetchRequest(const platform::URL&, std::string_view method,
    const std::optional<platform::URL>& referer, std::span<const RequestCookie> cookies);

// Schedules summarizeFetchResponse on the main loop and calls the next step there.
void deliverOnMainQueue(
    std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse>, FetchStep next);
// Status (404 without an HTTP response) and suggested name of an answer.
FetchSummary summarizeFetchResponse(const platform::URLResponse*, std::optional<platform::Data> body);

// Writes the body atomically into the temporary local folder and completes with the file's URL;
// nothing without a body, without the folder, or when the write fails. The file name is the
// suggested name, else the last path component of the requested URL, made safe with
// sanitizedFileName; "file" when that leaves nothing usable.
void saveFetchedData(std::optional<platform::Data> body, const std::optional<std::string>& suggestedName,
    const std::optional<platform::URL>& requestedURL, FetchCompletion);
// The name saveFetchedData gives the file.
std::string fetchedFileName(
    const std::optional<std::string>& suggestedName, const std::optional<platform::URL>& requestedURL);

} // namespace vu
