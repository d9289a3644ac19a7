// The downloads that web views run: the manager is their delegate, gives each an entry of the
// root folder, chooses its file's destination and follows its progress.

#include "models/downloads/DownloadManager.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "foundation/net/SuggestedFileName.h"
#include "foundation/text/FileNames.h"
#include "models/loading/AuthenticationManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/web/Download.h"
#include "platform/web/DownloadDelegate.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"

namespace vu {

namespace {

    // Where prompts of a transfer show: on top of the key window's screens.
    platform::ViewController* transferPromptPresenter()
    {
        // There may be no key window, or one without a root controller; the result is then null,
        // and callers must pass it on as such.
        auto* window = platform::Application::shared().keyWindow();
        auto* root = window ? window->rootViewController() : nullptr;
        return root ? &topmostViewController(*root) : nullptr;
    }

} // namespace

// Passes the callbacks of web transfers on to the manager. It holds only a weak reference to the
// manager's anchor, so it neither keeps the manager alive nor reaches for it once the anchor is
// gone; each callback therefore asks for the manager anew.
class DownloadManager::WebDownloadDelegate final : public platform::DownloadDelegate {
public:
    explicit WebDownloadDelegate(std::weak_ptr<DownloadManager*> manager)
        : m_manager(std::move(manager))
    {
    }

    void decideDestination(platform::Download& download, const platform::URLResponse& response,
        const std::string& suggestedFilename,
        std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        // The transfer waits for an answer, so the completion is called on this path as well, with
        // no destination.
        auto* manager = this->manager();
        if (!manager) {
            completion(std::nullopt);
            return;
        }
        auto root = manager->rootFolder();
        // The root folder supplies a name that is unique among its own. Without a root the
        // suggestion is only made fit for the file system.
        auto name = root ? root->uniqueFileName(suggestedFilename, true) : fileSystemName(suggestedFilename);
        auto location = manager->user().downloadsFolderURL();
        // The suggested name is kept as the server's only when the response's Content-Disposition
        // header names a file; a suggestion can also be derived from the address.
        std::optional<std::string> serverName;
        if (hasContentDispositionFilename(response))
            serverName = suggestedFilename;
        // The entry gets the same name that the destination is built from, and gets it before the
        // completion lets the transfer go on, so entry and file agree.
        if (auto entry = manager->webDownloadEntry(download))
            entry->applyResponse(name, response.mimeType(), serverName);
        // Without a downloads folder there is no destination to give, though the entry has already
        // taken the response's details.
        completion(location ? std::optional(*location / name) : std::nullopt);
        manager->updateLiveActivity();
    }

    void didReceiveAuthenticationChallenge(platform::Download&, const platform::URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        // A challenge is handled even when the manager is gone, then without a user, so the
        // completion is still handed to someone who can answer it.
        auto* manager = this->manager();
        AuthenticationManager::shared().handleChallenge(
            AuthenticationManager::Context(manager ? &manager->user() : nullptr, transferPromptPresenter()), challenge,
            std::move(completion));
    }

    void downloadDidFinish(platform::Download& download) override
    {
        if (auto* manager = this->manager())
            manager->webDownloadDidFinish(download);
    }

    void didFailWithError(platform::Download& download, const platform::Error& error,
        const std::optional<platform::Data>& resumeData) override
    {
        if (auto* manager = this->manager())
            manager->webDownloadDidFail(download, error.message, resumeData);
    }

private:
    // Null once the anchor has been released. The lock lasts only for this call, so the pointer is
    // meant for use within the callback and not for keeping.
    DownloadManager* manager() const
    {
        auto anchor = m_manager.lock();
        return anchor ? *anchor : nullptr;
    }

    std::weak_ptr<DownloadManager*> m_manager;
};

std::shared_ptr<platform::DownloadDelegate> DownloadManager::makeWebDownloadDelegate()
{
    return std::make_shared<WebDownloadDelegate>(m_anchor);
}

// Finds the entry by the transfer object's identity, not by its address or name. It reads the root
// folder member as it stands and gives null while there is none.
std::shared_ptr<Download> DownloadManager::webDownloadEntry(const platform::Download& download) const
{
    return m_rootFolder ? m_rootFolder->entryForTransfer(&download) : nullptr;
}

void DownloadManager::addWebDownload(const std::shared_ptr<platform::Download>& download)
{
    // The delegate is set first, and even when there is no root folder, so the transfer's
    // callbacks have a receiver either way.
    download->setDelegate(m_webDownloads);
    if (auto root = rootFolder()) {
        // A transfer that already has an entry is only observed again; adding it anew would list
        // the same download twice.
        if (auto entry = webDownloadEntry(*download))
            entry->addWebDownloadObserver();
        else
            root->addDownload(
                Download::makeWithWebDownload(*root, download, std::nullopt, std::nullopt, std::nullopt), true);
    }
    updateLiveActivity();
}

void DownloadManager::webDownloadProgressDidChange(platform::Download& download)
{
    if (auto entry = webDownloadEntry(download))
        entry->updateProgress(download.completedUnitCount(), download.totalUnitCount());
    updateLiveActivity();
}

void DownloadManager::webDownloadDidFinish(platform::Download& download)
{
    // Looked up and held before the folder handles the finish, so the observer can be removed
    // whatever the folder then does with the entry or its tie to the transfer.
    auto entry = webDownloadEntry(download);
    if (m_rootFolder)
        m_rootFolder->webDownloadDidFinish(download);
    if (entry)
        entry->removeWebDownloadObserver();
    updateLiveActivity();
}

void DownloadManager::webDownloadDidFail(
    platform::Download& download, const std::string& error, const std::optional<platform::Data>& resumeData)
{
    if (auto entry = webDownloadEntry(download)) {
        // Observation ends before the entry is finished with the error, so no late progress change
        // reaches a failed entry through it. The resume data goes along for the entry to keep.
        entry->removeWebDownloadObserver();
        entry->finish(error, resumeData, std::nullopt, std::nullopt, std::nullopt);
        // The folder is not null here, because the entry was found through it. It is marked as
        // modified only when no save is waiting already.
        if (!m_rootFolder->hasPendingSave())
            m_rootFolder->markModified(false, false);
    }
    updateLiveActivity();
}

} // namespace vu
