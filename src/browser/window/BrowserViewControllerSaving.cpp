// The pane's downloads, screenshots and saved pages, PDFs, resources and photos.
#include "browser/window/BrowserViewController.h"

#include "users/ContainerFilePaths.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/DownloadConfirmation.h"
#include "models/loading/PageCookies.h"
#include "models/downloads/PageSaving.h"
#include "models/downloads/PhotoAlbum.h"
#include "screens/share/ShareSheet.h"
#include "models/downloads/WindowFileServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/HTTPFetch.h"
#include "users/WebDAVAccount.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/web/WebView.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <filesystem>
#include <system_error>

namespace vu {

namespace {

constexpr std::string_view kSavedImageTitleKey = "Image";

std::string savedNotificationPrefix()
{
    return AlertController::notificationIdentifierPrefix();
}

} // namespace

// MARK: Downloads

void BrowserViewController::confirmDownload(
    const platform::URL& url, std::optional<std::string> fileName, std::optional<platform::URL> referrer, bool alwaysAsk)
{
    // False is passed on as unset, not as a refusal to ask, so that downloadPrompt can still go by
    // the user's setting.
    confirmDownload(url, std::move(fileName), std::move(referrer), alwaysAsk ? std::optional(true) : std::nullopt, false,
        activeTab());
}

// Starts the download at once or after the person agrees; both ways end in startDownload.
void BrowserViewController::confirmDownload(const platform::URL& url, std::optional<std::string> fileName,
    std::optional<platform::URL> referrer, std::optional<bool> ask, bool skipConfirmation, BrowserTabView* tab)
{
    // skipConfirmation wins over everything else, even a request to ask. Without a user the
    // setting counts as 0.
    auto prompt = skipConfirmation ? DownloadPrompt::none
                                   : downloadPrompt(ask, false, m_user ? m_user->settings().downloadConfirmation() : 0);
    if (prompt == DownloadPrompt::none) {
        startDownload(url, fileName, referrer, tab);
        return;
    }
    auto message = localizedFormat("DownloadConfirmation", downloadShownName(fileName, url));
    // The answer comes later, so the closure keeps copies of the address and names and holds pane
    // and tab weakly. If the tab has closed by then, a null pointer goes to startDownload, which
    // falls back to the active tab.
    AlertController::confirm(localizedString("Download"), message, this,
        [weak = weakPane(), url, fileName, referrer, weakTab = tab ? tab->weakTab() : std::weak_ptr<BrowserTabView>()](
            bool confirmed) {
            auto pane = weak.lock();
            if (confirmed && pane)
                pane->startDownload(url, fileName, referrer, weakTab.lock().get());
        });
}

// Asks for the name before the download. The field starts with the name that would be shown
// anyway, and the text entered replaces the suggested name.
void BrowserViewController::askDownloadName(const platform::URL& url, std::optional<std::string> fileName,
    std::optional<platform::URL> referrer, BrowserTabView* tab)
{
    auto shown = downloadShownName(fileName, url);
    AlertController::askForText(localizedString("Download"), localizedFormat("DownloadConfirmation", shown), shown,
        false, false, this,
        [weak = weakPane(), url, referrer, weakTab = tab ? tab->weakTab() : std::weak_ptr<BrowserTabView>()](
            bool confirmed, std::optional<std::string> name) {
            auto pane = weak.lock();
            if (confirmed && pane)
                pane->startDownload(url, name, referrer, weakTab.lock().get());
        });
}

void BrowserViewController::startDownload(const platform::URL& url, const std::optional<std::string>& fileName,
    const std::optional<platform::URL>& referrer, BrowserTabView* tab)
{
    if (!m_user)
        return;
    // The tab that asked for the download comes first, then the active one. With neither, the
    // download is still handed over, without a web view.
    auto* source = tab ? tab : activeTab();
    WindowFileServices::current().downloadURL(*m_user, url, fileName, referrer, source ? source->webView() : nullptr);
}

void BrowserViewController::getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion)
{
    auto* tab = activeTab();
    // A pane without an active tab still makes the request, with a null web view.
    collectPageCookies(tab ? tab->webView() : nullptr, m_user, std::move(completion));
}

// Collects the page's cookies first and then narrows them to those that belong to the download's
// address. The completion is moved into the closure because the answer may come after this method
// has returned.
void BrowserViewController::cookiesForDownload(
    const platform::URL& url, std::function<void(std::vector<platform::HTTPCookie>)> completion)
{
    getAllCookies([url, completion = std::move(completion)](std::vector<platform::HTTPCookie> cookies) {
        completion(cookiesForURL(cookies, url));
    });
}

// MARK: Commands on a link, picture or video of the page

void BrowserViewController::performLinkAction(ToolbarItemType command, std::optional<platform::URL> link,
    std::optional<platform::URL> image, std::optional<platform::URL> video, std::optional<platform::Point> location,
    std::optional<bool> isPrivate, std::optional<std::string> text)
{
    // Captures by reference, which holds because it is called before this method returns and is
    // not stored.
    auto perform = [&](const platform::URL& address) {
        performAction(nullptr, command, { .address = address, .touchPoint = location, .isPrivate = isPrivate });
    };
    // The order decides when several addresses are present: for a picture inside a link, a command
    // that accepts both acts on the link. If the link is missing, the same command goes on to the
    // picture.
    if (command.acceptsLinkURL() && link)
        return perform(*link);
    if (command.acceptsImageURL() && image)
        return perform(*image);
    // Reached when neither the link nor the picture was used. The commands listed first then take
    // the video's address, and without a video they do nothing.
    switch (command) {
    case ToolbarItemType::download:
    case ToolbarItemType::downloadAs:
    case ToolbarItemType::sharesheet:
    case ToolbarItemType::downloadVideo:
    case ToolbarItemType::downloadVideoAs:
    case ToolbarItemType::openInApp:
    case ToolbarItemType::openInVLC:
        if (video)
            perform(*video);
        return;
    // This command works on a text instead of an address, so it passes none.
    case ToolbarItemType::autoClickButton:
        if (text)
            performAction(nullptr, command, { .text = text });
        return;
    default:
        return;
    }
}

// MARK: Images and screenshots

void BrowserViewController::saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image> image,
    const std::string& fileExtension, ToolbarItemType command, std::shared_ptr<platform::View> source)
{
    // A null picture is how callers report a failed capture: takeScreenshot passes one when there
    // is no web view or the snapshot fails, and the message is shown here for both.
    if (!image) {
        AlertController::showMessage(localizedString("Screenshot"), localizedString("CreatingScreenshotFailed"), this);
        return;
    }
    // Album and clipboard take the picture directly. The other destinations need a file and go on
    // to saveFile below.
    switch (saveDestination(command)) {
    case SaveDestination::album:
        saveImageToAlbum(image, fileExtension);
        return;
    case SaveDestination::clipboard: {
        // The clipboard gets PNG data whatever extension was asked for, because the item is
        // labelled with the PNG type.
        auto png = encodeImage(*image, "png");
        if (png)
            platform::Pasteboard::general().setItems({ { { std::string(platform::kTypePNG), std::move(*png) } } });
        return;
    }
    default:
        break;
    }
    auto data = encodeImage(*image, fileExtension);
    // If encoding fails, the data stays empty and saveFile shows its message instead of writing
    // anything.
    saveFile(page, data ? std::optional(std::move(*data)) : std::nullopt, std::nullopt, fileExtension, command,
        source.get());
}

void BrowserViewController::saveImageToAlbum(const std::shared_ptr<platform::Image>& image, std::string_view fileExtension)
{
    // Any extension other than "png" becomes "jpg", so "webp" is stored as a JPEG picture.
    auto extension = fileExtension == "png" ? "png" : "jpg";
    std::optional<std::string> failure;
    // The failure text stays unset only if both encoding and storing succeed. The data declared in
    // the first condition is still in scope in the second, which stores it.
    if (auto data = encodeImage(*image, extension); !data) {
        failure = data.error().message;
    } else if (auto saved = PhotoAlbum::addImageData(*data, extension); !saved) {
        // The album is the person's Pictures folder; without one the app has no place to put pictures.
        if (saved.error().reason == PhotoAlbum::Failure::Reason::noAlbum) {
            AlertController::postLocalNotification(localizedString(kSavedImageTitleKey),
                localizedString("NoPermissionToSaveInAlbum"), savedNotificationPrefix(), true);
            return;
        }
        failure = saved.error().message;
    }
    // If another screen is presented over the pane, the result is shown from that screen,
    // otherwise from the pane.
    auto* presenter = presentedViewController() ? presentedViewController() : this;
    AlertController::notify(localizedString(kSavedImageTitleKey), localizedString("SavedSuccessfulInAlbum"), failure, presenter);
}

// When the setting leaves the frame open, it is settled here before takeScreenshot runs. The
// options are read once, and the chosen frame is written into the closure's own copy.
void BrowserViewController::saveScreenshot(const std::optional<platform::URL>& page, ToolbarItemType command)
{
    if (!m_user)
        return;
    auto options = screenshotOptions(m_user->settings());
    if (options.frame != ScreenshotOptions::Frame::askEachTime) {
        if (auto* tab = activeTab())
            takeScreenshot(*tab, options, page, command);
        return;
    }
    AlertController::choose(std::nullopt, std::nullopt, { localizedString("WholePage"), localizedString("VisibleArea") },
        true, this, [weak = weakPane(), options, page, command](std::optional<int> choice) mutable {
            auto pane = weak.lock();
            if (!pane || !choice)
                return;
            // Row 0 is the whole page because the entries above are listed in that order; changing
            // one means changing the other.
            options.frame = *choice == 0 ? ScreenshotOptions::Frame::wholePage : ScreenshotOptions::Frame::visibleArea;
            // The active tab is looked up after the choice, as it may have changed or closed while
            // the question was shown.
            if (auto* tab = pane->activeTab())
                pane->takeScreenshot(*tab, options, page, command);
        });
}

// Turns the chosen frame into a snapshot request. The result arrives later and goes to saveImage,
// which picks the destination from the command.
void BrowserViewController::takeScreenshot(
    BrowserTabView& tab, const ScreenshotOptions& options, const std::optional<platform::URL>& page, ToolbarItemType command)
{
    auto* webView = tab.webView();
    if (!webView)
        return saveImage(page, nullptr, options.fileExtension, command, nullptr);
    auto bounds = webView->frame().size;
    platform::SnapshotConfiguration configuration;
    switch (options.frame) {
    case ScreenshotOptions::Frame::wholePage: {
        // The height never falls below that of the view: a content height of 3000 in a view of 800
        // gives 3000, and one of 500 gives 800. Without a scroll view the view's height is used.
        auto height = tab.scrollView() ? std::max(tab.scrollView()->contentSize().height, bounds.height) : bounds.height;
        configuration.rect = platform::Rect { { 0, 0 }, { bounds.width, height } };
        break;
    }
    case ScreenshotOptions::Frame::topSquare:
        // The view's width serves for both sides, so a view 400 wide gives a 400 by 400 square
        // from the top left corner.
        configuration.rect = platform::Rect { { 0, 0 }, { bounds.width, bounds.width } };
        break;
    case ScreenshotOptions::Frame::visibleArea:
    case ScreenshotOptions::Frame::askEachTime:
        // No rectangle is set for the visible area. Unless full resolution is wanted, the picture
        // is scaled to half the view's width, for example 400 for a view 800 wide.
        if (!options.fullResolution)
            configuration.snapshotWidth = bounds.width / 2;
        break;
    }
    webView->takeSnapshot(configuration,
        [weak = weakPane(), page, command, extension = options.fileExtension](
            platform::Expected<std::shared_ptr<platform::Image>> image) {
            if (auto pane = weak.lock())
                pane->saveImage(page, image ? *image : nullptr, extension, command, nullptr);
        });
}

// MARK: Pages, PDFs and resources

void BrowserViewController::savePage(const std::optional<platform::URL>& page, ToolbarItemType command)
{
    savePageAs(page, command, "webarchive");
}

void BrowserViewController::savePDF(const std::optional<platform::URL>& page, ToolbarItemType command)
{
    savePageAs(page, command, "pdf");
}

// Asks the page for its type first, because a web archive or PDF is made from HTML pages only;
// anything else goes to saveDisplayedResource and is saved as the file it is.
void BrowserViewController::savePageAs(
    const std::optional<platform::URL>& page, ToolbarItemType command, std::string_view fileExtension)
{
    auto* tab = activeTab();
    if (!tab)
        return;
    // The page script answers {mime, isHTML}; the tab reads the type from it (or from the
    // address when the script gave nothing).
    tab->evaluateJavaScript("mimeType()", std::nullopt, platform::ContentWorld::defaultClient(),
        [weak = weakPane(), page, command, extension = std::string(fileExtension)](platform::Expected<platform::Value> outcome) {
            auto pane = weak.lock();
            if (!pane)
                return;
            // The tab is fetched again because the script answers later, when the earlier pointer
            // may no longer be valid and the web view may be gone.
            auto* tab = pane->activeTab();
            // The search is for a part of the type, so "application/xhtml+xml" counts as HTML just
            // like "text/html".
            if (!tab || !tab->webView() || tab->pageMimeType(outcome).find("html") == std::string::npos) {
                pane->saveDisplayedResource(page, command);
                return;
            }
            // The engine's web archive is MHTML; the file keeps the engine's own extension.
            auto saveExtension = extension == "webarchive" ? std::string("mhtml") : extension;
            // Both formats end in this closure. Empty data means the page could not be turned into
            // a file, and saveFile then tells the person.
            auto completion = [weak, page, command, saveExtension](std::optional<platform::Data> data) {
                if (auto pane = weak.lock())
                    pane->saveFile(page, std::move(data), std::nullopt, saveExtension, command, nullptr);
            };
            if (extension == "pdf") {
                // On the user's paper, with the page margins.
                tab->createPDF(std::move(completion));
            } else {
                tab->webView()->createWebArchiveData([completion](platform::Expected<platform::Data> data) {
                    completion(data ? std::optional(std::move(*data)) : std::nullopt);
                });
            }
        });
}

// A local file is read from disk, and another address is fetched again over the network with the
// page's cookies and referrer. Both results end in saveFile, also when there is no data, so that a
// failure is shown.
void BrowserViewController::saveDisplayedResource(const std::optional<platform::URL>& page, ToolbarItemType command)
{
    if (!m_user)
        return;
    if (page && page->isFileURL()) {
        // The address is first mapped to the user's own folder. If that or the reading fails, the
        // data stays empty.
        auto file = fileURLForUser(*page, m_user);
        std::optional<platform::Data> data;
        if (file) {
            if (auto read = platform::readFile(file->path()))
                data = std::move(*read);
        }
        saveFile(page, std::move(data), std::nullopt, page->pathExtension(), command, nullptr);
        return;
    }
    // The cookies must be there before the request is built, since it carries them; a page behind
    // a login could otherwise answer with something else.
    getAllCookies([weak = weakPane(), page, command](std::vector<platform::HTTPCookie> cookies) {
        auto pane = weak.lock();
        if (!pane)
            return;
        // Without an address there is nothing to fetch, and the call with empty data brings up
        // saveFile's message.
        if (!page) {
            pane->saveFile(page, std::nullopt, std::nullopt, "", command, nullptr);
            return;
        }
        std::optional<platform::URL> referrer;
        if (auto* tab = pane->activeTab())
            referrer = tab->url();
        auto requestCookieList = requestCookies(cookies);
        auto request = makeFetchRequest(*page, "GET", referrer, requestCookieList);
        auto task = platform::URLSession::shared()->dataTask(std::move(request),
            [weak, page, command](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response,
                std::optional<platform::Error>) {
                // The type is taken from the response here, because the summary passed to the next
                // closure is not where saveLoadedResource gets it from.
                auto mimeType = response ? response->mimeType() : std::nullopt;
                // The pane is locked only inside this inner closure, so that it is used on the
                // main queue, where its alerts and views belong.
                deliverOnMainQueue(std::move(body), response, [weak, page, command, mimeType](FetchSummary summary) {
                    auto pane = weak.lock();
                    if (!pane)
                        return;
                    pane->saveLoadedResource(page, std::move(summary), mimeType, command);
                });
            });
        task->resume();
    });
}

// Settles the extension and the name of a fetched file before saveFile. A status such as 404 drops
// the body, which makes saveFile report a failure; 200 to 299 keep it.
void BrowserViewController::saveLoadedResource(const std::optional<platform::URL>& page, FetchSummary summary,
    const std::optional<std::string>& mimeType, ToolbarItemType command)
{
    // An error page where a file was expected is no saved file.
    if (summary.status < 200 || summary.status > 299)
        summary.body.reset();
    std::optional<std::string> kind;
    if (mimeType)
        kind = fileKindForMIMEType(*mimeType);
    // The kind known for the response's type wins over the address. A picture served from an
    // address ending in ".php" thus gets the picture's extension, and "php" remains only if the
    // type is missing or has no known kind.
    auto extension = kind.value_or(page ? page->pathExtension() : std::string());
    std::optional<std::string> name;
    // Without a name from the server this stays unset, and saveFile works the name out from the
    // tab, the extension and the source.
    if (summary.suggestedName)
        name = fetchedFileName(summary.suggestedName, page);
    saveFile(page, std::move(summary.body), name, extension, command, nullptr);
}

// The common end of saved pages, PDFs, resources and photo files. Data, a user and an active tab
// are all required, and a missing one leads to the same message, so callers pass empty data to
// report a failure.
void BrowserViewController::saveFile(const std::optional<platform::URL>& source, std::optional<platform::Data> data,
    std::optional<std::string> fileName, const std::string& fileExtension, ToolbarItemType command,
    platform::View* anchor)
{
    auto* tab = activeTab();
    if (!data || !m_user || !tab) {
        AlertController::showMessage(localizedString("File"), localizedString("FileCouldNotBeSaved"), this);
        return;
    }
    // The name is worked out once, before the destination is chosen, so that an upload, an import
    // and a share use the same one.
    auto name = savedFileName(fileName, tab->suggestedFileName(), fileExtension, command, source);
    switch (saveDestination(command)) {
    case SaveDestination::webDAV:
        // The data is moved away here, which is sound because this case returns and no other one
        // reads it.
        m_user->webdavAccount().uploadPageFile(std::move(*data), name, this,
            [weak = weakPane()](bool success, std::optional<std::string> errorText) {
                // An account without a usable server has said so itself: nothing was sent.
                if (!success && !errorText)
                    return;
                if (auto pane = weak.lock())
                    pane->notifyExportResult("WebDAV", std::move(errorText));
            });
        return;
    case SaveDestination::dropbox:
        WindowFileServices::current().uploadToDropbox(*m_user, *data, name, [weak = weakPane()](std::optional<std::string> errorText) {
            if (auto pane = weak.lock())
                pane->notifyExportResult("Dropbox", std::move(errorText));
        });
        return;
    case SaveDestination::downloads:
        // The import may finish after the pane is gone. The error message then gets a null
        // presenter, while success is told by a notification that needs no pane.
        WindowFileServices::current().importFile(*m_user, *data, source, name, [weak = weakPane()](std::optional<std::string> errorText) {
            auto pane = weak.lock();
            if (errorText) {
                AlertController::showMessage(localizedString("File"), *errorText, pane.get());
                return;
            }
            AlertController::postLocalNotification(
                localizedString("File"), localizedString("SavedSuccessfulInDownloads"), savedNotificationPrefix(), true);
        });
        return;
    case SaveDestination::shareSheet:
        // Without an anchor the sheet points at the tab, which the check at the top has shown to
        // exist.
        ShareSheet::present({ SharedFile { name, std::move(*data) } }, anchor ? anchor : tab, *this, m_user, nullptr);
        return;
    // Nothing is written for these. Pictures meant for the clipboard or the album are dealt with
    // in saveImage and do not get this far from there.
    case SaveDestination::clipboard:
    case SaveDestination::album:
    case SaveDestination::none:
        return;
    }
}

// Takes the outcome of an upload: an unset error text means success.
void BrowserViewController::notifyExportResult(std::string_view title, std::optional<std::string> errorText)
{
    AlertController::notify(std::string(title), localizedString("ExportSuccessful"), std::move(errorText), this);
}

// MARK: Photos of the page

void BrowserViewController::fetchPhotoWithCookies(const platform::URL& imageURL, ToolbarItemType command, platform::View* anchor)
{
    // The anchor is held weakly across two waits, the cookies and the fetch. If the view has gone
    // by then, a null anchor is passed on.
    std::weak_ptr<platform::View> weakAnchor = anchor ? std::weak_ptr(anchor->sharedView()) : std::weak_ptr<platform::View>();
    getAllCookies([weak = weakPane(), imageURL, command, weakAnchor](std::vector<platform::HTTPCookie> cookies) {
        auto pane = weak.lock();
        if (!pane)
            return;
        std::optional<platform::URL> referrer;
        if (auto* tab = pane->activeTab())
            referrer = tab->url();
        auto list = requestCookies(cookies);
        fetchURLForImage(imageURL, list, referrer,
            [weak, imageURL, command, weakAnchor](std::optional<platform::URL> fileURL) {
                // Whoever receives the fetched file must delete it. savePhotoFile does so for a
                // living pane; if the pane has closed, the closure removes the file itself, as
                // nobody else would.
                if (auto pane = weak.lock())
                    pane->savePhotoFile(fileURL, command, imageURL, weakAnchor.lock().get());
                else if (fileURL) {
                    std::error_code error;
                    // The form with an error code does not throw, so a file that is already gone
                    // does no harm.
                    std::filesystem::remove(fileURL->path(), error);
                }
            },
            *platform::URLSession::shared());
    });
}

// Reads the fetched file into memory and deletes it before acting on the command. Nothing after
// that point may use the file's path.
void BrowserViewController::savePhotoFile(
    const std::optional<platform::URL>& fileURL, ToolbarItemType command, const platform::URL& imageURL, platform::View* anchor)
{
    std::shared_ptr<platform::Image> image;
    std::optional<platform::Data> bytes;
    if (fileURL) {
        // The bytes must look like a picture before they are decoded, so an error page sent in
        // place of the photo leaves the picture empty.
        if (auto read = platform::readFile(fileURL->path()); read && platform::sniffImageFormat(*read)) {
            if (auto loaded = platform::Image::fromData(*read))
                image = *loaded;
            // The original bytes are kept for destinations that store a file, which saves the
            // photo without encoding it again. The move has to come after decoding, which still
            // reads them.
            if (image && saveDestination(command) != SaveDestination::clipboard && saveDestination(command) != SaveDestination::album)
                bytes = std::move(*read);
        }
        std::error_code error;
        std::filesystem::remove(fileURL->path(), error);
    }
    // This check must stand before the general one below, which would end a scan with the message
    // about saving.
    if (!image && command == ToolbarItemType::scanPhoto) {
        // A picture that does not decode holds no code the scanner could read, and it says so.
        openQRCodeScanner(anchor, platform::Image::drawn({ 1, 1 }));
        return;
    }
    if (!image) {
        AlertController::showMessage(localizedString("Error"), localizedString("PhotoSaveError"), this);
        return;
    }
    switch (command) {
    case ToolbarItemType::savePhotoDownloads:
    case ToolbarItemType::savePhotoDropbox:
    case ToolbarItemType::savePhotoWebDAV:
        // The extension comes from the photo's address, and the untouched bytes go with it.
        saveFile(imageURL, std::move(bytes), std::nullopt, std::string(photoFileExtension(imageURL)), command, nullptr);
        return;
    case ToolbarItemType::savePhotoClipboard:
    case ToolbarItemType::savePhotoAlbum:
        // Here the decoded picture is encoded anew: as JPEG for the album and, by saveImage's own
        // rule, as PNG for the clipboard.
        saveImage(imageURL, image, "jpg", command, anchor ? anchor->sharedView() : nullptr);
        return;
    case ToolbarItemType::sharesheetPhoto:
        // The share sheet needs a view to point at; if the anchor has gone during the fetch,
        // nothing is shown.
        if (anchor)
            ShareSheet::present({ image }, anchor, *this, m_user, nullptr);
        return;
    case ToolbarItemType::sharePhotoByMail:
        mailPage(std::nullopt, imageURL.absoluteString(), image);
        return;
    case ToolbarItemType::scanPhoto:
        openQRCodeScanner(anchor, image);
        return;
    default:
        return;
    }
}

} // namespace vu
