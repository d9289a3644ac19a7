// The page in other forms: snapshots (visible area, rectangle, square thumbnail, whole page),
// PDF, the page's type, and its favicon.

#include "browser/tab/BrowserTabView.h"
#include "browser/tab/PageCapture.h"
#include "ui/shell/TabServices.h"
#include "foundation/text/FileTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebViewBackend.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vu {

namespace {

// Seconds between setting a scroll offset and taking the snapshot there. Sliced whole-page
// captures wait this long for each slice, so ten slices take at least two seconds; a landscape
// thumbnail waits twice.
constexpr double kScrollSettleDelay = 0.2;
constexpr double kThumbnailMaximumWidth = 380;
constexpr double kFavIconRefreshAge = 3600;
constexpr double kFavIconTimeout = 60;
// Paper sizes in points, 72 to the inch: US Letter is 8.5 by 11 inches, hence 612 by 792.
constexpr platform::Size kA4 { 595, 842 };
constexpr platform::Size kUSLetter { 612, 792 };
// The blank border of every page of a PDF made from a page.
constexpr double kPDFPageMargin = 16;

// The largest scale at which a picture of the size fits in one bitmap.
double fittingScale(platform::Size size, double wanted)
{
    // The longer side decides. Were the limit 1000, a 400 by 5000 canvas wanted at scale 2 would
    // get 1000 / 5000 = 0.2. The 1.0 in the maximum keeps an empty size from dividing by zero.
    return std::min(wanted, platform::Bitmap::kMaximumSide / std::max({ size.width, size.height, 1.0 }));
}

// Bytes of memory, or 0 when the system cannot tell. sysconf reports failure as -1, so both values
// are checked before the casts, which would turn -1 into a huge number.
std::uint64_t physicalMemory()
{
    auto pages = sysconf(_SC_PHYS_PAGES);
    auto pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

// One picture for compose, with its target rectangle in canvas points. compose sets a clip and
// does not lift it afterwards, so a picture with a clip belongs after those that are to be drawn
// whole.
struct Placed {
    std::shared_ptr<platform::Image> image;
    platform::Rect into;
    std::optional<platform::Rect> clip;
};

// An opaque image of the canvas with the pictures drawn in order; nothing when it cannot be made.
std::shared_ptr<platform::Image> compose(platform::Size canvas, double scale, const std::vector<Placed>& pictures)
{
    if (canvas.width <= 0 || canvas.height <= 0)
        return nullptr;
    // A bitmap has a largest side: a very tall page is drawn at a lower scale.
    scale = fittingScale(canvas, scale);
    auto bitmap = platform::Bitmap::create(canvas, scale, true);
    if (!bitmap)
        return nullptr;
    {
        // The inner block ends the context's life before the bitmap it draws into is moved into
        // the result.
        platform::GraphicsContext context(**bitmap);
        // Whatever the pictures do not cover stays white, including the place of one whose pixels
        // cannot be had and which the loop skips.
        context.setFillColor(platform::Color::whiteColor());
        context.fillRect({ {}, canvas });
        for (const auto& picture : pictures) {
            auto pixels = platform::bitmapForImage(*picture.image, scale);
            if (!pixels)
                continue;
            if (picture.clip)
                context.clip(*picture.clip);
            context.drawBitmap(**pixels, picture.into);
        }
    }
    std::shared_ptr<const platform::Bitmap> result = std::move(*bitmap);
    return platform::imageFromBitmap(std::move(result));
}

// The scroll view's offset and insets, put back when a capture that scrolled is done.
struct ScrollState {
    platform::Point offset;
    platform::EdgeInsets inset;

    static ScrollState of(const platform::ScrollView& scroll) { return { scroll.contentOffset(), scroll.contentInset() }; }
    void restore(platform::ScrollView& scroll) const
    {
        // The offset is set last, so that it has the final word even if changing the inset moves
        // the content.
        scroll.setContentInset(inset);
        scroll.setContentOffset(offset);
    }
};

} // namespace

// The common end of the snapshot paths: it clears the active flag and posts the completion to the
// main run loop instead of calling it. A caller of takeSnapshot is thus not called back from
// inside its own call, even when there is no web view. A null image means failure, and an empty
// completion is allowed.
void BrowserTabView::finishSnapshot(const ImageCompletion& completion, std::shared_ptr<platform::Image> image)
{
    m_screenShotTaskIsActive = false;
    platform::RunLoop::main().post([completion, image = std::move(image)] {
        if (completion)
            completion(image);
    });
}

// Kind 1 is the whole page and kind 3 the square thumbnail; any other value takes the visible
// area, or rect if given. Only that last case uses rect, and the thumbnail ignores fullResolution.
// The active flag set here is cleared by finishSnapshot, so every new way out must end there. If
// the tab goes away meanwhile, the completion is not called.
void BrowserTabView::takeSnapshot(int kind, std::optional<platform::Rect> rect, bool fullResolution, ImageCompletion completion)
{
    m_screenShotTaskIsActive = true;
    if (!m_webView) {
        finishSnapshot(completion, nullptr);
        return;
    }
    if (kind == 1) {
        captureWholePage(fullResolution, std::move(completion));
        return;
    }
    if (kind == 3) {
        captureThumbnail(std::move(completion));
        return;
    }
    platform::SnapshotConfiguration configuration;
    configuration.afterScreenUpdates = true;
    // The reduced picture is half as wide as the view: a view 800 wide gives 400. At full
    // resolution the width stays unset.
    if (!fullResolution)
        configuration.snapshotWidth = m_webView->bounds().width() * 0.5;
    configuration.rect = rect;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_webView->takeSnapshot(configuration, [weak, completion](platform::Expected<std::shared_ptr<platform::Image>> image) {
        auto tab = weak.lock();
        if (!tab)
            return;
        tab->finishSnapshot(completion, image && *image ? renderImage(*image) : nullptr);
    });
}

void BrowserTabView::showStoredSnapshot()
{
    // Taking the old view down first means two are never stacked, and that none is left over when
    // the tab is private or has no stored picture.
    hideStoredSnapshot();
    auto* owner = user();
    if (!owner || m_isPrivate)
        return;
    auto picture = owner->tabSession().tabSnapshot(id());
    if (!picture)
        return;
    // The picture is the top left of the page as it was last saved: it goes back where it was
    // taken, at its own size.
    m_storedSnapshotView = std::make_shared<platform::ImageView>(picture);
    m_storedSnapshotView->setFrame({ {}, picture->size() });
    addSubview(m_storedSnapshotView);
}

void BrowserTabView::hideStoredSnapshot()
{
    // The member is emptied before the view is removed, so calling this with nothing shown, or
    // twice, does nothing.
    if (auto view = std::exchange(m_storedSnapshotView, nullptr))
        view->removeFromSuperview();
}

// Needs a web view; takeSnapshot has checked for one. An engine that can draw the whole document
// is asked once. Otherwise a chain of steps scrolls, waits, takes a slice and moves to the next
// offset, then stitches the slices together and puts the scroll position back.
void BrowserTabView::captureWholePage(bool fullResolution, ImageCompletion completion)
{
    auto& scroll = m_webView->scrollView();
    auto saved = ScrollState::of(scroll);
    auto content = scroll.contentSize();
    auto view = m_webView->bounds().size;
    auto plan = planWholePage(content, view.width, fullResolution, physicalMemory());
    std::weak_ptr<BrowserTabView> weak = weakTab();

    // An engine that draws the whole document at once needs no scrolling.
    if (m_webView->backend().snapshotsWholeDocument()) {
        platform::SnapshotConfiguration configuration;
        configuration.rect = platform::Rect { {}, content };
        // The engine's picture must fit in one bitmap too.
        configuration.snapshotWidth = plan.canvas.width * fittingScale(plan.canvas, 1);
        m_webView->takeSnapshot(configuration, [weak, completion, plan](platform::Expected<std::shared_ptr<platform::Image>> image) {
            auto tab = weak.lock();
            if (!tab)
                return;
            std::shared_ptr<platform::Image> stitched;
            if (image && *image && (*image)->bitmap()) {
                // The engine's pixels are the page at the canvas's proportions: they only get the
                // canvas's size in points, without a copy.
                const auto& pixels = (*image)->bitmap();
                // The scale follows from the pixels received: 800 pixels across a canvas 400
                // points wide give scale 2.
                stitched = platform::Image::withBitmap(pixels, plan.canvas, pixels->pixelWidth() / plan.canvas.width);
            } else if (image && *image) {
                // A picture without a bitmap of its own has to be drawn onto the canvas instead.
                stitched = compose(plan.canvas, plan.outputScale, { { *image, { {}, plan.canvas }, std::nullopt } });
            }
            tab->finishSnapshot(completion, std::move(stitched));
        });
        return;
    }

    platform::SnapshotConfiguration configuration;
    // The plan decides here, not the caller's argument, since planWholePage also weighs the page
    // size and the memory.
    if (!plan.fullResolution) {
        configuration.afterScreenUpdates = true;
        configuration.snapshotWidth = plan.snapshotWidth;
    }
    scroll.setContentInset({});
    scroll.setContentOffset({ 0, 0 });
    auto offsets = sliceOffsets(content.height, view.height);
    // Slices and step are shared because the chain outlives this call: each slice arrives in a
    // later callback.
    auto slices = std::make_shared<std::vector<std::shared_ptr<platform::Image>>>();
    auto step = std::make_shared<std::function<void(BrowserTabView&, std::size_t)>>();
    // The chain holds the tab weakly (through the delayed work); a tab that goes stops it.
    *step = [configuration, offsets, slices, plan, saved, completion, weakStep = std::weak_ptr(step)](BrowserTabView& tab, std::size_t index) {
        // The function holds itself only weakly, as a strong reference would be a cycle that never
        // frees it. This lock keeps it alive while it runs: the last step resets m_captureChain
        // and still uses the captured completion afterwards.
        auto next = weakStep.lock();
        if (!next)
            return;
        // Past the last offset the capture is complete. With no offsets at all this happens on the
        // first call.
        if (index >= offsets.size()) {
            std::vector<double> heights;
            for (const auto& slice : *slices)
                heights.push_back(slice->size().height);
            // Positions are worked out from the heights of the slices that came back, not from the
            // scroll offsets, so the two lists match index for index even when a slice was left
            // out.
            auto positions = slicePositions(heights);
            std::vector<Placed> pictures;
            for (std::size_t i = 0; i < slices->size(); ++i) {
                auto size = (*slices)[i]->size();
                pictures.push_back({ (*slices)[i], { { 0, positions[i] }, size }, std::nullopt });
            }
            auto stitched = compose(plan.canvas, plan.outputScale, pictures);
            saved.restore(tab.m_webView->scrollView());
            tab.m_captureChain.reset();
            tab.finishSnapshot(completion, std::move(stitched));
            return;
        }
        tab.m_webView->scrollView().setContentOffset({ 0, offsets[index] });
        // The next step starts only from this slice's callback, so slices are taken one at a time
        // and lie in the vector in page order.
        tab.scheduleAfterDelay(kScrollSettleDelay, [configuration, slices, index, weakStep](BrowserTabView& later) {
            std::weak_ptr<BrowserTabView> weakTab = later.weakTab();
            later.m_webView->takeSnapshot(configuration,
                [weakTab, slices, index, weakStep](platform::Expected<std::shared_ptr<platform::Image>> image) {
                    auto tab = weakTab.lock();
                    auto next = weakStep.lock();
                    if (!tab || !next)
                        return;
                    // A slice the engine cannot make is left out; the capture goes on.
                    if (image && *image)
                        slices->push_back(*image);
                    (*next)(*tab, index + 1);
                });
        });
    };
    // This member is the chain's lasting owner. Without it the function would die with the local
    // pointer when this method returns, and the next lock would fail. Replacing or resetting it
    // stops a running chain the same way.
    m_captureChain = step;
    (*step)(*this, 0);
}

// Makes a square picture. A view at least as high as it is wide needs one snapshot of its top
// square; a wider one is scrolled to two offsets, and the two pictures fill the upper and lower
// halves. Needs a web view, as captureWholePage does.
void BrowserTabView::captureThumbnail(ImageCompletion completion)
{
    auto view = m_webView->bounds().size;
    // A view 800 wide gives a side of 380, one 320 wide a side of 320.
    double side = std::min(view.width, kThumbnailMaximumWidth);
    platform::SnapshotConfiguration configuration;
    configuration.afterScreenUpdates = true;
    configuration.snapshotWidth = side;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    if (view.width <= view.height) {
        // A view of 400 by 700 is cut to its top 400 by 400.
        configuration.rect = platform::Rect { 0, 0, view.width, view.width };
        m_webView->takeSnapshot(configuration, [weak, completion](platform::Expected<std::shared_ptr<platform::Image>> image) {
            if (auto tab = weak.lock())
                tab->finishSnapshot(completion, image ? *image : nullptr);
        });
        return;
    }
    auto& scroll = m_webView->scrollView();
    auto saved = ScrollState::of(scroll);
    auto [first, second] = thumbnailOffsets(scroll.contentSize().height, view.width, view.height, saved.offset.y);
    configuration.rect = platform::Rect { 0, 0, view.width, view.height };
    // Both failures and the success end here, so the scroll position is put back in each case.
    auto finish = [saved, completion](BrowserTabView& tab, std::shared_ptr<platform::Image> image) {
        saved.restore(tab.m_webView->scrollView());
        tab.finishSnapshot(completion, std::move(image));
    };
    // Scrolls to the offset and takes a snapshot once the page has settled there.
    auto shoot = [configuration](BrowserTabView& tab, double y, std::function<void(BrowserTabView&, std::shared_ptr<platform::Image>)> then) {
        tab.m_webView->scrollView().setContentOffset({ tab.m_webView->scrollView().contentOffset().x, y });
        tab.scheduleAfterDelay(kScrollSettleDelay, [configuration, then](BrowserTabView& later) {
            std::weak_ptr<BrowserTabView> weakTab = later.weakTab();
            later.m_webView->takeSnapshot(configuration, [weakTab, then](platform::Expected<std::shared_ptr<platform::Image>> image) {
                if (auto tab = weakTab.lock())
                    then(*tab, image ? *image : nullptr);
            });
        });
    };
    // The second shot starts only after the first has arrived, because both move the same scroll
    // view.
    shoot(*this, first, [shoot, second, side, finish](BrowserTabView& tab, std::shared_ptr<platform::Image> top) {
        if (!top) {
            finish(tab, nullptr);
            return;
        }
        shoot(tab, second, [top, side, finish](BrowserTabView& later, std::shared_ptr<platform::Image> bottom) {
            if (!bottom) {
                finish(later, nullptr);
                return;
            }
            // The bottom picture is aligned to the lower edge and clipped to the lower half. With
            // side 380 and pictures 228 high, the top one covers 0 to 228 and the bottom one 152
            // to 380; the clip lets the latter show only from 190, which puts the seam in the
            // middle.
            platform::Rect lowerHalf { 0, side / 2, side, side / 2 };
            auto composed = compose({ side, side }, 2,
                { { top, { {}, top->size() }, std::nullopt },
                    { bottom, { { 0, side - bottom->size().height }, bottom->size() }, lowerHalf } });
            finish(later, std::move(composed));
        });
    });
}

// The completion must be callable, as it is not checked. It gets nothing on failure, and without a
// web view it is called before this method returns.
void BrowserTabView::createPDF(std::function<void(std::optional<platform::Data>)> completion)
{
    platform::PDFConfiguration configuration;
    configuration.margins = { kPDFPageMargin, kPDFPageMargin, kPDFPageMargin, kPDFPageMargin };
    // Setting 0 leaves the paper size unset, 1 means A4, and any other value US Letter.
    if (auto* owner = user(); owner && owner->settings().savePDFFormat() != 0)
        configuration.paperSize = owner->settings().savePDFFormat() == 1 ? kA4 : kUSLetter;
    if (!m_webView)
        return completion(std::nullopt);
    m_webView->createPDF(configuration, [completion = std::move(completion)](platform::Expected<platform::Data> data) {
        completion(data ? std::optional<platform::Data>(std::move(*data)) : std::nullopt);
    });
}

// A dictionary in the outcome settles the type without a look at the address: first a "mime"
// string, then a true "isHTML", else the type for no extension. The address's extension counts
// only when the outcome failed or holds no dictionary.
std::string BrowserTabView::pageMimeType(const platform::Expected<platform::Value>& outcome) const
{
    if (outcome && outcome->dictionary()) {
        const auto& dictionary = *outcome->dictionary();
        if (auto found = dictionary.find("mime"); found != dictionary.end() && found->second.string())
            return *found->second.string();
        if (auto found = dictionary.find("isHTML");
            found != dictionary.end() && found->second.type() == platform::Value::Type::Boolean && found->second.boolValue())
            return "text/html";
        return mimeTypeForExtension("");
    }
    auto address = url();
    if (!address)
        return mimeTypeForExtension("");
    auto path = address->path();
    auto slash = path.rfind('/');
    // Cutting at the last slash first keeps a dot in a folder name out: "/v1.2/readme" has no
    // extension, while "/files/report.v2.pdf" gives "pdf".
    auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return mimeTypeForExtension(dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1));
}

// Shows the stored icon at once, or none, and then downloads if there is no stored icon or it is
// old.
void BrowserTabView::updateFavIcon(const std::string& address)
{
    // The prefix covers https as well. For other addresses the present icon and its address stay
    // as they are.
    if (!address.starts_with("http"))
        return;
    m_favIconUrl = platform::URL::create(address);
    auto* owner = user();
    if (!owner || !owner->settings().boolForKey("showFavIcon", true))
        return;
    auto& services = TabServices::current();
    m_favIcon = m_favIconUrl ? services.favIcon(*owner, *m_favIconUrl) : nullptr;
    favIconChanged();
    if (m_favIcon) {
        // A stored icon is fetched again once it is an hour old.
        auto age = services.favIconAge(*owner, *m_favIconUrl);
        // An icon of unknown age counts as fresh. At 600 seconds it is kept; from 3600 on it is
        // fetched again while the stored one stays visible.
        if (!age || *age < kFavIconRefreshAge)
            return;
        downloadFavIcon(true);
        return;
    }
    if (!url() || !m_favIconUrl) {
        m_favIcon = nullptr;
        favIconChanged();
        return;
    }
    downloadFavIcon(false);
}

void BrowserTabView::pageReportedFavIcon(const std::string& address)
{
    // The icon script both answers and posts the page's icon: it is looked up once.
    if (m_favIconUrl && m_favIconUrl->absoluteString() == address)
        return;
    updateFavIcon(address);
}

// checkAddress marks the refresh of an icon already on show. Such an answer is dropped if the page
// has named another icon in the meantime.
void BrowserTabView::downloadFavIcon(bool checkAddress)
{
    auto address = url();
    if (!address || !m_favIconUrl) {
        // Without a page there is nothing to ask for: as if the download had found nothing.
        if (checkAddress) {
            m_favIcon = nullptr;
            favIconChanged();
        }
        return;
    }
    auto iconAddress = *m_favIconUrl;
    // Caches are bypassed, since a refresh answered from one could bring back the same old icon.
    platform::URLRequest request(iconAddress, platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kFavIconTimeout);
    request.setMainDocumentURL(address);
    bool keep = !m_isPrivate;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    // The user may be gone before the answer comes, so it is held weakly too. The weak pointer
    // leads to a pointer, hence the double dereference below.
    auto weakUser = user() ? user()->weakUser() : std::weak_ptr<User*>();
    // The tab's own session: a private tab's carries no cookies, and its icons are never stored.
    auto task = urlSession().dataTask(std::move(request),
        [weak, weakUser, iconAddress, checkAddress, keep](std::optional<platform::Data> data, std::shared_ptr<const platform::URLResponse>,
            std::optional<platform::Error> error) {
            // Stays null when the download fails or the data is no image, and is passed on to the
            // store and the tab like that.
            std::shared_ptr<platform::Image> icon;
            if (data && !error) {
                if (auto image = platform::Image::fromData(std::move(*data)))
                    icon = *image;
            }
            // The store and the tab are touched only on the main run loop. Storing comes before
            // the check for the tab, so an icon is kept for the user even if the tab has closed.
            platform::RunLoop::main().post([weak, weakUser, iconAddress, checkAddress, keep, icon] {
                if (auto owner = weakUser.lock(); owner && keep)
                    TabServices::current().storeFavIcon(**owner, iconAddress, icon);
                auto tab = weak.lock();
                if (!tab)
                    return;
                // A page that has moved on to another icon keeps it.
                if (checkAddress && tab->m_favIconUrl != std::optional<platform::URL>(iconAddress))
                    return;
                tab->m_favIcon = icon;
                tab->favIconChanged();
            });
        });
    task->resume();
}

// To be called after each change of m_favIcon, so that the handler and the tab button follow. The
// handler gets null when there is no icon.
void BrowserTabView::favIconChanged()
{
    if (m_handlers.favIconUpdated)
        m_handlers.favIconUpdated(m_favIcon);
    updateTabButton();
}

} // namespace vu
