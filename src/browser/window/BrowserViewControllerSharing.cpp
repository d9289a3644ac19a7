// Sharing a page: the share sheet, mail and messages.
#include "browser/window/BrowserViewController.h"

#include "screens/share/MailSMSShareController.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/ShareContent.h"
#include "screens/share/ShareSheet.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/web/WebView.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vu {

// Gathers what is to be shared and hands it to the share sheet or to mail. Sharing a page with a
// tab runs in up to three steps, each started from the callback of the one before: read the
// selected text, render a PDF if the settings ask for one, then present the sheet. Mail goes its
// own way: the user's template is expanded first, then the settings decide whether a thumbnail is
// taken before the message is passed on. Callbacks hold the pane weakly, so a share whose pane has
// gone ends silently.
void BrowserViewController::sharePage(const platform::URL& url, BrowserTabView* tab, platform::View* source)
{
    auto shared = sharedAddress(m_user, url);
    std::optional<ShareSheetContent> content;
    bool includesPDF = false;
    if (m_user) {
        content = shareSheetContent(m_user->settings().contentForShareSheet());
        includesPDF = m_user->settings().boolForKey("sharingIncludesPDF");
    }
    // The script and the PDF finish later, when the source view may be gone. A weak reference
    // turns a lost view into null instead of a dangling pointer.
    std::weak_ptr<platform::View> weakSource = source ? std::weak_ptr(source->sharedView()) : std::weak_ptr<platform::View>();
    if (!tab) {
        std::vector<ShareSheetItem> items;
        // With no tab there is no title, selection or PDF, so only the address is shared: as a
        // link item for the link setting, as plain text for other settings or without a user.
        if (content == ShareSheetContent::link)
            items.emplace_back(WebActivityItemSource(shared, std::nullopt));
        else
            items.emplace_back(shared.absoluteString());
        presentShareItems(std::move(items), source, std::nullopt);
        return;
    }
    tab->evaluateClientScript("getTextSelection()",
        [weak = weakPane(), weakTab = tab->weakTab(), shared, content, includesPDF, weakSource](
            std::optional<std::string> selection) {
            auto pane = weak.lock();
            auto tab = weakTab.lock();
            if (!pane || !tab)
                return;
            std::vector<ShareSheetItem> items;
            if (content) {
                for (auto& item : shareSheetItems(*content, shared, tab->title(), selection))
                    std::visit([&items](auto& value) { items.emplace_back(value); }, item);
            }
            if (!includesPDF || !tab->webView()) {
                pane->presentShareItems(std::move(items), weakSource.lock().get(), std::nullopt);
                return;
            }
            auto fileName = sanitizedFileName(tab->suggestedFileName() + ".pdf");
            tab->createPDF([weak, items = std::move(items), fileName, weakSource](std::optional<platform::Data> pdf) mutable {
                auto pane = weak.lock();
                if (!pane)
                    return;
                // A failed PDF does not cancel the share: the items gathered earlier are still
                // presented.
                pane->presentShareItems(std::move(items), weakSource.lock().get(),
                    pdf ? std::optional(SharedFile { fileName, std::move(*pdf) }) : std::nullopt);
            });
        });
}

void BrowserViewController::presentShareItems(
    std::vector<ShareSheetItem> items, platform::View* source, std::optional<SharedFile> pdf)
{
    // The PDF lies in the temporary folder while the sheet is up and goes with it.
    std::optional<std::filesystem::path> pdfFile;
    if (pdf && !pdf->fileName.empty()) {
        if (auto folder = StorageManager::shared().temporaryLocalFolder()) {
            auto path = *folder / pdf->fileName;
            // pdfFile is set only after a successful write, so the sheet's callback has nothing to
            // delete when the folder or the write failed. The PDF is still offered from memory
            // then.
            if (platform::writeFileAtomically(path, pdf->data))
                pdfFile = path;
        }
        // This move empties the PDF, so it has to follow the write above.
        items.emplace_back(std::move(*pdf));
    }
    ShareSheet::present(std::move(items), source, *this, m_user, [pdfFile] {
        if (!pdfFile)
            return;
        // Passing an error code keeps remove from throwing inside the callback if the file cannot
        // be deleted.
        std::error_code error;
        std::filesystem::remove(*pdfFile, error);
    });
}

void BrowserViewController::sharePageByMail(const platform::URL& url, BrowserTabView* tab)
{
    if (!m_user)
        return;
    std::optional<std::string> title;
    if (tab)
        title = tab->title();
    auto& settings = m_user->settings();
    auto body = expandShareTemplate(settings.stringForKey("sharingTextMail"), url, title);
    // This setting is tested before the thumbnail one and wins over it: no snapshot is taken on
    // this path.
    if (settings.boolForKey("sharingAlwaysDefaultMailApp")) {
        openMailtoFallback(title, body);
        return;
    }
    if (!tab || !settings.boolForKey("sharingThumbnailMail")) {
        mailPage(title, body, nullptr);
        return;
    }
    // The thumbnail is the top left square of half the tab's shorter side.
    auto size = tab->bounds().size;
    // A tab of 800 by 600 gives 600 / 2 = 300, so the snapshot covers 300 by 300 from the origin.
    double side = std::min(size.width, size.height) / 2;
    tab->takeSnapshot(platform::Rect { { 0, 0 }, { side, side } },
        [weak = weakPane(), title, body](std::shared_ptr<platform::Image> image) {
            if (auto pane = weak.lock())
                pane->mailPage(title, body, image);
        });
}

void BrowserViewController::sharePageByMessage(const platform::URL&, BrowserTabView*)
{
    // No messages can be sent from here; the command is never offered.
}

void BrowserViewController::mailPage(
    const std::optional<std::string>& subject, const std::string& body, const std::shared_ptr<platform::Image>& image)
{
    if (m_user)
        MailSMSShareController::shared().mailPage(*m_user, subject, body, image);
}

} // namespace vu
