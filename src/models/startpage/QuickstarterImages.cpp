// The tiles' pictures: a snapshot of the page taken in its tab ("<id>.jpg") and the page's
// favicon as the site delivered it ("<id>.fav"), both in the start page's folder.

#include "commands/CommandTab.h"
#include "models/loading/PageCookies.h"
#include "foundation/net/HTTPFetch.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/ui/Image.h"
#include "platform/web/WebView.h"
#include "models/startpage/Quickstarter.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <system_error>

namespace vu {

namespace {

    // The file has to load, not merely exist, so a damaged picture counts as missing.
    bool loadsAsImage(const std::optional<std::filesystem::path>& file)
    {
        return file && platform::Image::fromFile(*file).has_value();
    }

    // The pixels of a snapshot: drawn images carry them, images made from data are decoded.
    std::shared_ptr<const platform::Bitmap> bitmapOf(const platform::Image& image)
    {
        if (image.bitmap())
            return image.bitmap();
        // Null means no pixels, either because there is no data or because decoding failed.
        // takeTileSnapshot then writes no picture.
        if (image.data().empty())
            return nullptr;
        auto decoded = platform::decodeImage(image.data(), image.scale());
        return decoded ? std::shared_ptr<const platform::Bitmap>(*decoded) : nullptr;
    }

    // Only pictures the app decodes itself count: an error page served for a favicon does not.
    bool isImageData(const platform::Data& data)
    {
        // The format test comes first, so data that is not recognized as a picture is never handed
        // to the decoder.
        return platform::sniffImageFormat(data) && platform::decodeImage(data).has_value();
    }

} // namespace

std::optional<std::filesystem::path> Quickstarter::imageFileURL(ImageKind kind, std::string_view id) const
{
    // Without a folder there are no picture files. Callers test for this, so reading finds no
    // image and deleting or writing does nothing.
    if (!m_quickstarterFolder)
        return std::nullopt;
    // The id is the whole file name: "12" gives "12.jpg" and "12.fav". A tile that changes its id
    // therefore loses sight of its pictures.
    return *m_quickstarterFolder / (std::string(id) + (kind == ImageKind::snapshot ? ".jpg" : ".fav"));
}

std::vector<Quickstarter::ImageKind> Quickstarter::preferredImageKinds() const
{
    // This is an order of preference, not a choice: tileWithImage moves on to the second kind if
    // the first does not load. Without a user the snapshot comes first.
    auto* owner = user();
    if (owner && owner->settings().quickstarterIconType())
        return { ImageKind::favicon, ImageKind::snapshot };
    return { ImageKind::snapshot, ImageKind::favicon };
}

Quickstarter::TileImage Quickstarter::tileWithImage(int tileIndex, int groupIndex) const
{
    auto tiles = tilesOfGroup(groupIndex);
    // A bad group or tile index gives an empty result. A valid tile without a picture still
    // returns its record, with a null image.
    if (!tiles || tileIndex < 0 || tileIndex >= std::ssize(*tiles))
        return {};
    auto* tile = (*tiles)[static_cast<std::size_t>(tileIndex)].dictionary();
    if (!tile)
        return {};
    TileImage result { *tile, nullptr };
    for (auto kind : preferredImageKinds()) {
        auto file = imageFileURL(kind, recordText(*tile, "id"));
        if (!file)
            continue;
        // Both the load result and the pointer inside it are tested before the search stops, so a
        // failed first kind leads on to the second.
        if (auto image = platform::Image::fromFile(*file); image && *image) {
            result.image = *image;
            break;
        }
    }
    return result;
}

bool Quickstarter::hasLoadableImage(std::string_view id) const
{
    return loadsAsImage(imageFileURL(ImageKind::favicon, id)) || loadsAsImage(imageFileURL(ImageKind::snapshot, id));
}

void Quickstarter::deleteTileImages(std::string_view id)
{
    for (auto kind : { ImageKind::snapshot, ImageKind::favicon }) {
        // The error code form of remove does not throw on a file system error, so a picture that
        // cannot be deleted does not stop the caller's loop over the tiles.
        std::error_code ignored;
        if (auto file = imageFileURL(kind, id))
            std::filesystem::remove(*file, ignored);
    }
}

void Quickstarter::updateTileSnapshot(CommandTab& tab)
{
    auto* webView = tab.webView();
    // A page still loading would be pictured half drawn, and a purged tab is passed over too.
    if ((webView && webView->isLoading()) || tab.isPurged())
        return;
    auto url = tab.pageAddress();
    // Only a page whose address belongs to a tile is pictured; for the others the work ends here.
    auto found = url ? findTile(url->absoluteString()) : std::nullopt;
    if (!found)
        return;
    auto* modified = platform::find(found->tile, "modified");
    // A missing stamp, or one that is not a real number, counts as 0, the reference date. This is
    // the case for tiles that came in through an import.
    double stamp = modified && modified->isReal() ? modified->realValue() : 0;
    if (platform::Date::now().timeIntervalSinceReferenceDate() > stamp + kUpdateInterval)
        takeTileSnapshot(tab, std::move(found->tile), found->groupIndex, false);
}

void Quickstarter::takeTileSnapshot(CommandTab& tab, platform::Dictionary tile, int groupIndex, bool backup)
{
    if (tab.isPurged())
        return;
    // The icon address and frame size are read now, because the snapshot arrives later, when the
    // tab may show something else.
    auto favIcon = tab.favIconUrl();
    auto size = tab.frameSize();
    // The picture is a square from the top left corner, half the shorter side long: a frame of 400
    // by 800 gives 200 by 200.
    auto side = std::min(size.width, size.height) / 2;
    // The callback holds a bare "this", which does not keep the object alive. The anchor tells
    // whether it still exists and has to be tested before any member is used.
    auto anchor = weakAnchor();
    tab.takeSnapshot(0, platform::Rect { { 0, 0 }, { side, side } }, false,
        [this, anchor, favIcon, tile = std::move(tile), groupIndex, backup](std::shared_ptr<platform::Image> image) mutable {
            if (!image && !favIcon)
                return;
            if (anchor.expired())
                return;
            // The stamp is set even if only the favicon address was found, so a page that yields
            // no snapshot is not tried again until the interval has passed.
            tile.insert_or_assign("modified", platform::Value(platform::Date::now().timeIntervalSinceReferenceDate()));
            auto id = std::string(recordText(tile, "id"));
            if (favIcon) {
                tile.insert_or_assign("favIcon", platform::Value(favIcon->absoluteString()));
                fetchFavicon(*favIcon, id);
            }
            auto bitmap = image ? bitmapOf(*image) : nullptr;
            // A missing bitmap is turned into an error value, so that one test of the result below
            // covers both a missing picture and failed encoding.
            auto jpeg = bitmap ? platform::encodeJPEG(*bitmap, kSnapshotQuality) : std::unexpected(platform::Error {});
            if (auto file = imageFileURL(ImageKind::snapshot, id); jpeg && file)
                (void)platform::writeFileAtomically(*file, *jpeg);
            // The record is updated whether or not the picture could be written, and without
            // waiting for the favicon, which arrives on its own.
            updateTile(std::move(tile), groupIndex, backup);
        });
}

void Quickstarter::fetchFavicon(const platform::URL& url, std::string_view id)
{
    // Only the site's own addresses: a stored address of another kind reads no local file.
    if (url.scheme() != "http" && url.scheme() != "https")
        return;
    auto anchor = weakAnchor();
    // A session set on this object takes the place of the shared one.
    auto* session = m_urlSession ? m_urlSession : platform::URLSession::shared().get();
    // The id is copied into the callback, since the caller's text may be gone by the time the
    // cookies are there. They are then narrowed to those that fit the icon's address.
    collectPageCookies(nullptr, user(), [this, anchor, url, id = std::string(id), session](std::vector<platform::HTTPCookie> cookies) {
        if (anchor.expired())
            return;
        auto cookieList = requestCookies(cookiesForURL(cookies, url));
        auto task = session->dataTask(makeFetchRequest(url, "GET", std::nullopt, cookieList),
            [this, anchor, id](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error>) {
                // The anchor test and the file write both happen on the main queue, after the
                // response has been handed over.
                deliverOnMainQueue(std::move(body), std::move(response), [this, anchor, id](FetchSummary summary) {
                    // Whatever the status: only a picture is kept, so an error page leaves no file.
                    if (anchor.expired() || !summary.body || !isImageData(*summary.body))
                        return;
                    if (auto file = imageFileURL(ImageKind::favicon, id))
                        (void)platform::writeFileAtomically(*file, *summary.body);
                });
            });
        // A data task is created suspended, so nothing is sent before this call.
        task->resume();
    });
}

void Quickstarter::ensureFavicon(const platform::Dictionary& tile)
{
    auto id = recordText(tile, "id");
    auto file = imageFileURL(ImageKind::favicon, id);
    std::error_code ignored;
    // Existence is enough here, unlike in hasLoadableImage: fetchFavicon writes only data that
    // decoded as a picture.
    if (file && std::filesystem::exists(*file, ignored))
        return;
    // An address that does not parse ends here. One that parses still has to pass the scheme test
    // in fetchFavicon.
    if (auto url = platform::URL::create(recordText(tile, "favIcon"), platform::URL::InvalidCharacters::Reject))
        fetchFavicon(*url, id);
}

} // namespace vu
