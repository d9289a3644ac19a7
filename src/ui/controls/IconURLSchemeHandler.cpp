/*
 * Turns the name list of an icon address into one PNG. The names are tried in order, and one that
 * is not usable, has no image or cannot be encoded gives way to the next. The first that works is
 * sent as response, data and finish, in that order; if none does, the task fails once at the end.
 */
#include "ui/controls/IconURLSchemeHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/ui/Image.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"

#include <optional>
#include <ranges>
#include <string_view>

namespace vu {

namespace {

// A name that could lead anywhere but to a symbol or a resource of that name is no name.
bool isImageName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos
        && name.find('\\') == std::string_view::npos;
}

std::shared_ptr<platform::Image> imageNamed(std::string_view name)
{
    if (auto symbol = platform::Image::systemImage(name))
        return symbol;
    return platform::Image::named(name);
}

std::optional<platform::Data> tintedPNG(const platform::Image& image, const platform::Color& tint)
{
    // Drawn at scale 1, so one point of the image becomes one pixel of the PNG. The tint has to be
    // drawn in here, because the page receives finished pixels and cannot tint them as a view
    // would.
    auto pixels = platform::bitmapForImage(*image.withTintColor(tint), 1, tint);
    if (!pixels)
        return std::nullopt;
    auto png = platform::encodePNG(**pixels);
    if (!png || png->empty())
        return std::nullopt;
    return std::move(*png);
}

void fail(platform::URLSchemeTask& task)
{
    (void)task.didFailWithError(platform::makeError(platform::Bundle::reverseDomainPrefix() + ".pageload.error", 404, {}));
}

} // namespace

void IconURLSchemeHandler::startURLSchemeTask(platform::WebView& webView, std::shared_ptr<platform::URLSchemeTask> task)
{
    auto& url = task->request().url();
    // Decoding comes before splitting and checking, so an encoded slash is seen by isImageName as
    // a slash, and an encoded comma separates names like a plain one.
    auto names = platform::percentDecode(url.resourceSpecifier());
    if (!names) {
        fail(*task);
        return;
    }
    for (auto part : std::views::split(*names, ',')) {
        std::string_view name(part.begin(), part.end());
        if (!isImageName(name))
            continue;
        auto image = imageNamed(name);
        if (!image)
            continue;
        // The tint is read for each request, so a PNG has the web view's colour at the time it was
        // asked for.
        auto png = tintedPNG(*image, webView.tintColor());
        if (!png)
            continue;
        (void)task->didReceiveResponse(std::make_shared<platform::URLResponse>(
            url, std::string("image/png"), static_cast<std::int64_t>(png->size()), std::nullopt));
        (void)task->didReceiveData(*png);
        (void)task->didFinish();
        // The task is finished here; going on would send a second image or the failure below to a
        // completed task.
        return;
    }
    fail(*task);
}

} // namespace vu
