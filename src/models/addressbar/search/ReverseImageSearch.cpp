/*
 * Builds a form upload that carries JPEG bytes, and a page address that carries a picture's URL,
 * both for the host ServiceHosts names. The upload makes its boundary once and uses it in the body
 * and in the Content-Type header, because the receiver splits the form at the boundary the header
 * announces.
 */
#include "models/addressbar/search/ReverseImageSearch.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/ServiceHosts.h"
#include "platform/foundation/Date.h"

#include <fmt/format.h>

namespace vu {

namespace {

constexpr double kUploadTimeout = 60;

void append(platform::Data& data, std::string_view text)
{
    data.insert(data.end(), text.begin(), text.end());
}

} // namespace

platform::Data multipartImageBody(std::string_view boundary, std::span<const std::uint8_t> jpeg)
{
    platform::Data body;
    // The fixed text around the picture takes 94 bytes, so the spare 128 cover it and the body
    // does not reallocate while it grows.
    body.reserve(jpeg.size() + 2 * boundary.size() + 128);
    append(body, fmt::format("--{}\r\n", boundary));
    append(body, "Content-Disposition: form-data; name=\"encoded_image\"\r\n");
    append(body, "Content-Type: image/jpeg\r\n\r\n");
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    // The line break in front belongs to the delimiter, not to the picture, and the two hyphens
    // behind the boundary close the form.
    append(body, fmt::format("\r\n--{}--\r\n", boundary));
    return body;
}

std::string imageUploadBoundary()
{
    return fmt::format("{}", platform::Date::now().timeIntervalSinceReferenceDate());
}

std::optional<platform::URLRequest> imageUploadRequest(std::span<const std::uint8_t> jpeg)
{
    auto address = platform::URL::create(
        "https://" + ServiceHosts::current().reverseImageSearch + "/v3/upload?ep=gisbubb&re=df&vpw=1080&vph=1013");
    if (!address)
        return std::nullopt;
    platform::URLRequest request(*address, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kUploadTimeout);
    auto boundary = imageUploadBoundary();
    auto body = multipartImageBody(boundary, jpeg);
    request.setHTTPMethod("POST");
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    // The length is taken before the body is moved into the request below.
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(std::move(body));
    return request;
}

std::optional<WebURL> imageSearchURL(const platform::URL* imageURL)
{
    if (!imageURL)
        return std::nullopt;
    return WebURL::create("https://" + ServiceHosts::current().reverseImageSearch
        + "/uploadbyurl?&re=df&ep=gisbubu&url=" + encodedSearchTerm(imageURL->absoluteString()));
}

} // namespace vu
