// Filter lists and modules that pages offer through links: asked for, fetched, installed.

#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AppSchemes.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/HTTPFetch.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLSession.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

namespace vu {

namespace {

    // Gives null for a tab that has gone or has no browser controller, so callbacks can pass on
    // whatever their weak reference yields.
    platform::ViewController* presenterOf(const std::shared_ptr<BrowserTabView>& tab)
    {
        auto controller = tab ? tab->browserController() : nullptr;
        return controller ? controller->presentingViewController() : nullptr;
    }

    void announceImport(const std::string& title, std::string_view suffix)
    {
        AlertController::postLocalNotification(
            title, localizedString("ImportSuccessful"), platform::Bundle::reverseDomainPrefix() + std::string(suffix), true);
    }

    // The detail goes on a line of its own below the general message; a missing or empty one adds
    // nothing.
    void reportFailedImport(const std::string& title, const std::shared_ptr<BrowserTabView>& tab, std::optional<std::string> detail = {})
    {
        auto message = localizedString("ImportFailed");
        if (detail && !detail->empty())
            message += "\n" + *detail;
        AlertController::showMessage(title, message, presenterOf(tab));
    }

} // namespace

// True says only that the link describes a subscription and the question was asked, not that the
// user agreed or that a list was added. False leaves the link to the caller.
bool BrowserTabView::startFilterSubscription(const platform::URL& link)
{
    auto subscription = filterSubscriptionInfo(link);
    if (!subscription)
        return false;
    AlertController::confirm(localizedString("Filters"), localizedString("InstallFiltersRequest"), presenterOf(weakTab().lock()),
        [weak = weakTab(), subscription = *subscription](bool confirmed) {
            // The tab may be closed while the question is open; without it there is no user to
            // install for, and the answer is dropped.
            auto tab = weak.lock();
            auto* owner = tab ? tab->user() : nullptr;
            if (!confirmed || !owner)
                return;
            TabServices::current().downloadFilterList(*owner, subscription.listURL, subscription.title, presenterOf(tab),
                [](bool added) {
                    // Only success is announced from here; a list that was not added passes
                    // without a message.
                    if (added)
                        announceImport({}, ".import");
                });
        });
    return true;
}

// Returns true once the link is taken as an install, before anything has been downloaded. Later
// failures reach the user as messages, not through this result.
bool BrowserTabView::startFileInstall(const platform::URL& link, bool isModule)
{
    // The checks below must look at the file inside the app's own link, not at the wrapper, whose
    // scheme would say nothing about the connection.
    auto file = unwrapAppSchemeURL(link);
    auto* owner = user();
    if (!browserController() || !owner)
        return false;
    auto fileName = file.lastPathComponent();
    if (isModule) {
        // A module runs in every page it matches: it comes only over a connection that proves
        // where it is from.
        if (!platform::asciiLowercased(fileName).ends_with("vantumodule") || file.scheme() != "https")
            return false;
    } else if (!TabServices::current().isFilterListFile(file))
        return false;

    auto title = localizedString(isModule ? "Modules" : "Filters");
    if (isModule) {
        // The module's own confirmation says what it is once it has been read: nothing is asked
        // before the download.
        installModuleFile(file);
        return true;
    }
    // Host and file name stand on separate lines, so the user can see where the list comes from
    // before agreeing.
    auto message = localizedString("InstallFiltersRequest") + "\n\n" + file.host().value_or("") + "\n" + fileName;
    AlertController::confirm(title, message, presenterOf(weakTab().lock()), [weak = weakTab(), file, fileName, title](bool confirmed) {
        if (!confirmed)
            return;
        auto tab = weak.lock();
        // If the tab closed while the question was open, the download falls back to the shared
        // session.
        auto& session = tab ? tab->urlSession() : *platform::URLSession::shared();
        fetchURL(file, {}, std::nullopt, [weak, fileName, title](std::optional<platform::URL> local) {
            auto tab = weak.lock();
            if (!local) {
                reportFailedImport(title, tab);
                return;
            }
            // The import belongs to a user, reached only through the tab; if the tab closed during
            // the download, the fetched file is left unused.
            auto* owner = tab ? tab->user() : nullptr;
            if (!owner)
                return;
            auto contents = platform::readFile(local->path());
            if (!contents) {
                reportFailedImport(title, tab);
                return;
            }
            // No error text means success here; any text is shown below the failure message.
            TabServices::current().importFilters(*owner, *contents, fileName, [weak, title](std::optional<std::string> error) {
                if (!error)
                    announceImport(title, ".notification");
                else
                    reportFailedImport(title, weak.lock(), error);
            });
        }, session);
    });
    return true;
}

// Downloads the module and passes on both the local copy and its source address. The outcome comes
// back later, so the tab is held weakly throughout.
void BrowserTabView::installModuleFile(const platform::URL& file)
{
    auto title = localizedString("Modules");
    fetchURL(file, {}, std::nullopt, [weak = weakTab(), file, title](std::optional<platform::URL> local) {
        auto tab = weak.lock();
        auto* owner = tab ? tab->user() : nullptr;
        // A failed download and a tab or user that has gone are reported alike, before either
        // pointer is used.
        if (!local || !owner) {
            reportFailedImport(title, tab);
            return;
        }
        TabServices::current().installModule(*owner, *local, file, presenterOf(tab), [weak, title](ModuleInstallOutcome outcome) {
            switch (outcome) {
            case ModuleInstallOutcome::installed:
                announceImport(title, ".notification");
                return;
            case ModuleInstallOutcome::failed:
                reportFailedImport(title, weak.lock());
                return;
            // The user ended the install, so neither success nor failure is announced.
            case ModuleInstallOutcome::cancelled:
                return;
            }
        });
    }, urlSession());
}

} // namespace vu
