/*
 * Serves a small picture browser over a custom URL scheme, with a downloads folder as its source.
 * A request is either for a toolbar icon, answered without looking at any folder, or for a folder,
 * which must resolve to a place inside the user's downloads. The query then selects a JPEG of one
 * picture, a page showing one picture, or, without a query, the grid page. The pages link back to
 * the same address with other queries, so the names they write must survive the parsing done here.
 * Pictures are encoded on a worker and answered on the main run loop; the rest is answered
 * directly.
 */
#include "models/siterules/ImageBrowserURLSchemeHandler.h"

#include "users/ContainerFilePaths.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileTypes.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/TextReplacement.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "users/User.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

    struct ImageBrowserQuery {
        std::optional<std::string> file;
        std::optional<std::string> image;
        std::optional<std::string> preview;
    };

    // Splits the still encoded query at "&" and decodes each value afterwards, so an encoded "&"
    // stays part of a name: "file=a%26b.png&x=1" gives the file "a&b.png" and ignores x. When a
    // key is repeated, the last one counts.
    ImageBrowserQuery parseImageBrowserQuery(const platform::URL& url)
    {
        ImageBrowserQuery query;
        auto text = url.percentEncodedQuery().value_or("");
        std::string_view rest = text;
        while (!rest.empty()) {
            auto end = rest.find('&');
            auto piece = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            for (auto [prefix, slot] : { std::pair { std::string_view("image="), &query.image },
                     std::pair { std::string_view("file="), &query.file },
                     std::pair { std::string_view("preview="), &query.preview } }) {
                if (piece.starts_with(prefix)) {
                    *slot = platform::percentDecode(piece.substr(prefix.size()));
                    break;
                }
            }
        }
        return query;
    }

    // The 404 is the code of a load error, not an HTTP status: the task fails without having
    // received a response.
    void failImageBrowserTask(platform::URLSchemeTask& task)
    {
        (void)task.didFailWithError(platform::makeError(platform::Bundle::reverseDomainPrefix() + ".pageload.error", 404, {}));
    }

    // The order matters: the response announces type and length, then the data follows in one
    // piece, then the task is finished. Nothing may be sent to the task after that.
    void answerImageBrowserTask(platform::URLSchemeTask& task, const std::string& mimeType, const platform::Data& data)
    {
        (void)task.didReceiveResponse(std::make_shared<platform::URLResponse>(
            task.request().url(), mimeType, static_cast<std::int64_t>(data.size()), std::nullopt));
        (void)task.didReceiveData(data);
        (void)task.didFinish();
    }

    // A name as it goes into a query: percent-encoded, "&" and "=" included.
    std::string encodedPictureName(std::string_view name)
    {
        // Both characters are legal in a query and would stay as they are, cutting a name apart in
        // parseImageBrowserQuery(). With them removed from the set, "a&b.png" is written as
        // "a%26b.png".
        return platform::percentEncode(name, platform::URLCharacterSet::urlQueryAllowed().removing("&="));
    }

    // Tells whether path is folder itself or lies below it. Both are made canonical first, so ".."
    // and symbolic links can't lead out unnoticed, and an error in either step counts as outside.
    bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        std::error_code error;
        auto inner = std::filesystem::weakly_canonical(path, error);
        if (error)
            return false;
        auto outer = std::filesystem::weakly_canonical(folder, error);
        if (error)
            return false;
        // Compares whole path components, not characters: "/u/Downloads2" is not inside
        // "/u/Downloads". A folder written with a trailing slash can end in an empty component,
        // which the second condition lets differ.
        auto [end, innerPart] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return end == outer.end() || (std::next(end) == outer.end() && end->empty());
    }

    // The picture as JPEG at quality 0.7: whole, or fitted into the thumbnail box on white.
    std::optional<platform::Data> encodedPicture(const std::filesystem::path& file, bool thumbnail)
    {
        auto data = platform::readFile(file);
        if (!data)
            return std::nullopt;
        // The thumbnail is already reduced while decoding, so the steps below work on the small
        // bitmap's own pixel size.
        auto decoded = thumbnail ? platform::decodeImage(*data, 1, ImageBrowserURLSchemeHandler::kThumbnailBox)
                                 : platform::decodeImage(*data, 1);
        if (!decoded || !*decoded)
            return std::nullopt;
        std::shared_ptr<platform::Bitmap> picture = *decoded;
        if (thumbnail) {
            // JPEG has no transparency, so the picture is drawn over a white ground; the fill has
            // to come before the drawing. The bitmap has scale 1, which makes the bounds in pixels
            // fit it exactly.
            auto opaque = platform::Bitmap::create(picture->pixelWidth(), picture->pixelHeight(), 1, true);
            if (!opaque)
                return std::nullopt;
            platform::GraphicsContext context(**opaque);
            platform::Rect bounds { 0, 0, static_cast<double>(picture->pixelWidth()), static_cast<double>(picture->pixelHeight()) };
            context.setFillColor(platform::Color::white(1));
            context.fillRect(bounds);
            context.drawBitmap(*picture, bounds);
            picture = std::move(*opaque);
        }
        auto jpeg = platform::encodeJPEG(*picture, 0.7);
        if (!jpeg || jpeg->empty())
            return std::nullopt;
        return std::move(*jpeg);
    }

    // Draws the symbol for the path in white, at the main screen's scale, and gives nothing when
    // no image is found or a rendering step fails. PNG keeps the transparent ground that JPEG
    // would lose.
    std::optional<platform::Data> iconPNG(std::string_view path)
    {
        auto name = ImageBrowserURLSchemeHandler::iconSymbolName(path);
        // The name is tried as a system symbol first, then as an image of the app.
        auto image = platform::Image::systemImage(name);
        if (!image)
            image = platform::Image::named(name);
        if (!image)
            return std::nullopt;
        auto white = platform::Color::white(1);
        auto tinted = image->withTintColor(white);
        auto scale = platform::Screen::mainScale();
        auto size = image->size();
        auto fitted = platform::fittedSize(size, ImageBrowserURLSchemeHandler::kIconBox);
        auto pixels = platform::bitmapForImage(*tinted, scale, white);
        if (!pixels || !*pixels)
            return std::nullopt;
        std::shared_ptr<const platform::Bitmap> bitmap = *pixels;
        // A second drawing is needed only when fitting into the icon box changes the size.
        if (fitted != size) {
            auto smaller = platform::Bitmap::create(fitted, scale, false);
            if (!smaller)
                return std::nullopt;
            platform::GraphicsContext context(**smaller);
            context.drawBitmap(*bitmap, { { 0, 0 }, fitted });
            bitmap = std::move(*smaller);
        }
        auto png = platform::encodePNG(*bitmap);
        if (!png || png->empty())
            return std::nullopt;
        return std::move(*png);
    }

} // namespace

// Holds the user weakly, so a web view configuration that keeps this handler doesn't keep the user
// alive. Once the user is gone, folderOf() gives nothing and folder requests fail.
ImageBrowserURLSchemeHandler::ImageBrowserURLSchemeHandler(User& user)
    : m_user(user.weakUser())
{
}

// Does nothing without a user or when the scheme already has a handler, so repeated calls on one
// configuration keep the first handler and its user.
void ImageBrowserURLSchemeHandler::registerOn(platform::WebViewConfiguration& configuration, User* user)
{
    if (!user || configuration.urlSchemeHandler(kScheme))
        return;
    (void)configuration.setURLSchemeHandler(std::make_shared<ImageBrowserURLSchemeHandler>(*user), kScheme);
}

// Lists the folder itself, not its subfolders, leaving out names that start with a dot or have no
// extension. The result serves both as the order of the grid and as the list of names a request
// may ask for. An unreadable folder gives an empty list, and an error midway keeps the names found
// so far.
std::vector<std::string> ImageBrowserURLSchemeHandler::pictureNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        auto dot = name.rfind('.');
        if (name.starts_with('.') || dot == std::string::npos)
            continue;
        if (mimeTypeForExtension(std::string_view(name).substr(dot + 1)).find("image") != std::string::npos)
            names.push_back(std::move(name));
    }
    // Directory order is unspecified, and the previous and next links need a stable one. Names
    // compare character by character, so "10.png" comes before "2.png".
    std::ranges::sort(names);
    return names;
}

// Matches the end of the path: "/img_zoomin" gives "plus.magnifyingglass", while "/img_zoomin.png"
// matches no entry and gets "photo".
std::string ImageBrowserURLSchemeHandler::iconSymbolName(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kIconSymbols { {
        { "fwd", "chevron.forward" },
        { "back", "chevron.backward" },
        { "grid", "square.grid.3x3" },
        { "zoomin", "plus.magnifyingglass" },
        { "zoomout", "minus.magnifyingglass" },
    } };
    for (auto [ending, symbol] : kIconSymbols) {
        if (path.ends_with(ending))
            return std::string(symbol);
    }
    return "photo";
}

std::optional<std::filesystem::path> ImageBrowserURLSchemeHandler::folderOf(const platform::URL& url) const
{
    // The anchor stays in scope to the end because the user reference below is taken from it.
    auto anchor = m_user.lock();
    if (!anchor)
        return std::nullopt;
    auto& user = **anchor;
    auto resolved = fileURLForUser(url, &user);
    auto downloads = user.downloadsFolderURL();
    if (!resolved || !downloads)
        return std::nullopt;
    std::filesystem::path folder = resolved->path();
    // Another user's folders, the app's own files and the rest of the disk are not shown.
    if (!isInside(folder, *downloads))
        return std::nullopt;
    return folder;
}

// Each path through here either answers the task or fails it, except when the task was stopped
// during encoding. The checks run from icon to folder to picture to page, and "preview" wins over
// "image", which wins over "file".
void ImageBrowserURLSchemeHandler::startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask> task)
{
    const auto& url = task->request().url();
    auto path = url.path();
    // Icons come first because their paths name no folder and would fail in folderOf().
    if (path.starts_with("/img_")) {
        if (auto png = iconPNG(path))
            answerImageBrowserTask(*task, "image/png", *png);
        else
            failImageBrowserTask(*task);
        return;
    }
    auto folder = folderOf(url);
    if (!folder) {
        failImageBrowserTask(*task);
        return;
    }
    auto names = pictureNames(*folder);
    auto query = parseImageBrowserQuery(url);
    // Requested names must appear in the listing, which holds bare file names. A name such as
    // "../other.jpg" is therefore refused before a path is built from it.
    auto isListed = [&names](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
    auto title = escapingHTML(localizedString("ImageBrowser"));

    if (auto picture = query.preview ? query.preview : query.image) {
        if (!isListed(*picture)) {
            failImageBrowserTask(*task);
            return;
        }
        bool thumbnail = query.preview.has_value();
        // Reading and encoding can take long, so they leave the calling thread. The closure owns
        // the task and a complete file path, since the folder and names here are gone by the time
        // it runs.
        platform::WorkerPool::shared().dispatch([task, file = *folder / *picture, thumbnail] {
            auto jpeg = encodedPicture(file, thumbnail);
            platform::RunLoop::main().post([task, jpeg = std::move(jpeg)] {
                // The task may have been stopped while the picture was encoded; the result is then
                // dropped.
                if (task->isStopped())
                    return;
                if (jpeg)
                    answerImageBrowserTask(*task, "image/jpeg", *jpeg);
                else
                    failImageBrowserTask(*task);
            });
        });
        return;
    }

    std::optional<std::string> page;
    if (query.file) {
        auto position = std::ranges::find(names, *query.file);
        auto text = platform::Bundle::main().textOfResource("ImageBrowserImage", "html");
        // This check must come before the neighbours are worked out, as stepping on from end() is
        // not allowed.
        if (position == names.end() || !text) {
            failImageBrowserTask(*task);
            return;
        }
        auto address = url.absoluteString();
        // Cuts off the current query so that links start from the bare folder address; otherwise
        // each step would add another "?file=" to the last.
        auto base = address.substr(0, address.find('?'));
        auto link = [&base](std::string_view key, const std::string& name) {
            // Two layers in this order: the name is encoded for the query, then the finished
            // address is escaped for the HTML it is put into.
            return escapingHTML(base + "?" + std::string(key) + "=" + encodedPictureName(name));
        };
        // The ends of the list don't wrap around. With a.png, b.png and c.png, b.png links to both
        // others, while a.png gets an empty previous link, which turns into "disabled" below.
        auto previous = position == names.begin() ? std::string() : link("file", *std::prev(position));
        auto next = std::next(position) == names.end() ? std::string() : link("file", *std::next(position));
        auto fileAddress = platform::URL::fileURLWithPath((*folder / *query.file).string()).absoluteString();
        replaceAll(*text, "#title#", title);
        replaceAll(*text, "#currentimage#", link("image", *query.file));
        replaceAll(*text, "#previmage#", previous);
        replaceAll(*text, "#nextimage#", next);
        replaceAll(*text, "#imageurl#", escapingHTML(fileAddress));
        replaceAll(*text, "#gridimage#", escapingHTML(base));
        replaceAll(*text, "#prevenabled#", previous.empty() ? "disabled" : "");
        replaceAll(*text, "#nextenabled#", next.empty() ? "disabled" : "");
        page = std::move(text);
    } else {
        auto text = platform::Bundle::main().textOfResource("ImageBrowser", "html");
        if (!text) {
            failImageBrowserTask(*task);
            return;
        }
        auto base = url.absoluteString();
        std::string content;
        for (auto& name : names) {
            auto encoded = encodedPictureName(name);
            content += "<div class='box'><a href='" + escapingHTML(base + "?file=" + encoded) + "'><img src='"
                + escapingHTML(base + "?preview=" + encoded) + "' alt='" + escapingHTML(name) + "'></a></div>";
        }
        // The title goes in before the content, so a picture whose name contains "#title#" keeps
        // that text in its "alt".
        replaceAll(*text, "#title#", title);
        replaceAll(*text, "#content#", content);
        page = std::move(text);
    }
    answerImageBrowserTask(*task, "text/html", platform::Data(page->begin(), page->end()));
}

} // namespace vu
