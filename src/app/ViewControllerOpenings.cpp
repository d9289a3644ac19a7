// The root controller's openings: work that reaches a window from outside (the clipboard, the
// share extension, widget tasks, quick actions, URLs and files of other programs), queued until
// the window has a user.

#include "app/ViewController.h"

#include "foundation/url/AppSchemes.h"
#include "foundation/url/WebURL.h"
#include "app/CallbackURL.h"
#include "app/CallbackURLPerformer.h"
#include "app/ImportFileKinds.h"
#include "app/PageStores.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Pasteboard.h"
#include "models/tabs/store/TabSession.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/LoginViewController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>
#include <system_error>

namespace vu {

namespace {

constexpr double kClipboardCheckDelay = 1.0;
constexpr double kDelayedURLsDelay = 1.0;
constexpr std::string_view kShareExtensionItemsKey = "shareExtensionItems";

// Holds the one importer pointer behind FileImporter::current and setCurrent. It is null until set
// and is not owned, so an importer has to be unset with setCurrent(nullptr) before it is
// destroyed.
ViewController::FileImporter*& installedFileImporter()
{
    static ViewController::FileImporter* importer = nullptr;
    return importer;
}

// Looks the id up by exact, case-sensitive match: "newtab" gives createTab, while "NewTab" gives
// nothing, and performWidgetTasks then skips the task.
std::optional<ToolbarItemType> widgetShortcutCommand(std::string_view id)
{
    static const std::pair<std::string_view, ToolbarItemType> kShortcuts[] {
        { "search", ToolbarItemType::addressButton },
        { "newtab", ToolbarItemType::createTab },
        { "newprivatetab", ToolbarItemType::createPrivateTab },
        { "bookmarks", ToolbarItemType::bookmarks },
        { "modules", ToolbarItemType::modules },
        { "settings", ToolbarItemType::settings },
        { "quickstarter", ToolbarItemType::quickstarter },
        { "qrcode", ToolbarItemType::scanBarcode },
        { "homepage", ToolbarItemType::homepage },
        { "readinglist", ToolbarItemType::readingList },
    };
    for (auto& [name, command] : kShortcuts) {
        if (name == id)
            return command;
    }
    return std::nullopt;
}

// What the system's probable-web-URL pattern finds: a URL on the board, or a text that is one
// web address without blanks.
bool clipboardHoldsProbableWebURL(const platform::Pasteboard& pasteboard)
{
    if (pasteboard.url())
        return true;
    auto text = pasteboard.string();
    if (!text || text->empty() || text->find_first_of(" \t\r\n") != std::string::npos)
        return false;
    auto url = WebURL::create(*text);
    if (url && (url->url().scheme() == "http" || url->url().scheme() == "https"))
        return true;
    // A bare host without a scheme passes when its first dot has text on both sides: "example.com"
    // has its dot at 7 and 8 < 11, while ".com" (dot at 0) and "end." (4 < 4) fail.
    auto dot = text->find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < text->size();
}

// The new tab settings of external addresses.
void applyExternalURLDestination(WebURL& url, Settings& settings)
{
    if (!settings.boolForKey("newTabForExternalURL"))
        return;
    url.setDestination(settings.boolForKey("openTabInBackground") ? URLDestionation::backgroundTab : URLDestionation::newTab);
}

void removeFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

ViewController::FileImporter* ViewController::FileImporter::current()
{
    return installedFileImporter();
}

void ViewController::FileImporter::setCurrent(FileImporter* importer)
{
    installedFileImporter() = importer;
}

// Runs the work on the main run loop after the delay. The timer is stored in m_timers, and the
// callback holds the controller only weakly, so work that comes due after the controller is gone
// does nothing. Timers that are no longer valid are dropped on each call, which keeps the list
// from growing with every foreground.
void ViewController::scheduleAfter(double seconds, std::function<void(ViewController&)> work)
{
    std::erase_if(m_timers, [](auto& timer) { return !timer->isValid(); });
    auto weak = weakSelf();
    m_timers.push_back(platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(seconds), [weak, work = std::move(work)] {
            if (auto self = weak.lock())
                work(*self);
        }));
}

// While a login is on top of a presented navigation controller, nothing is restored and no queue
// is touched, so delayed work waits for a later call. Otherwise restoreTabs is called on the panes
// before performDelayedActions, so that queued openings come after it.
void ViewController::prepareForForeground()
{
    if (auto* presented = presentedViewController()) {
        auto* navigation = dynamic_cast<platform::NavigationController*>(presented);
        if (navigation && dynamic_cast<LoginViewController*>(navigation->topViewController()))
            return;
    }
    for (auto* pane : panes())
        pane->restoreTabs(true);
    scheduleAfter(kClipboardCheckDelay, [](ViewController& self) { self.checkClipboardURL(); });
    performDelayedActions();
}

void ViewController::applyOpenAtLaunch()
{
    for (auto* pane : panes()) {
        auto* user = pane->user();
        if (!user)
            continue;
        // A missing value counts as 0, which saves the pane's tabs under its session; another
        // value removes the saved session instead. Removal needs a session id, while saving is
        // also called without one.
        auto openAtLaunch = user->settings().intForKey("openAtLaunch").value_or(0);
        auto session = pane->sessionId();
        if (openAtLaunch == 0) {
            auto tabs = pane->sessionTabs();
            user->tabSession().saveTabs(session, pane->browserId(), tabs);
        } else if (session)
            user->tabSession().removeSession(session, pane->browserId());
    }
}

void ViewController::checkClipboardURL()
{
    if (!m_user || !m_user->settings().boolForKey("openURLFromClipboard"))
        return;
    auto& settings = m_user->settings();
    auto& pasteboard = platform::Pasteboard::general();
    if (settings.intForKey("openURLFromClipboardHash").value_or(0) == pasteboard.changeCount())
        return;
    // The change count is stored before the content is looked at, so one state of the board is
    // examined once: with 41 stored and a count of 42, 42 is saved and checked, and the next call
    // at 42 returns early, whether or not a URL was found.
    settings.setValue(pasteboard.changeCount(), "openURLFromClipboardHash");
    if (!clipboardHoldsProbableWebURL(pasteboard))
        return;
    AlertController::postLocalNotification(std::nullopt, localizedString("URLinPasteboard"),
        platform::Bundle::reverseDomainPrefix() + std::string(kURLInPasteboardSuffix), true);
}

// Drains the queues in a fixed order: handoff, share item, URLs, widget tasks, shortcut. The share
// item comes before openDelayedURLs because an item with destination 2 joins that same URL queue
// and would otherwise wait for a later call.
void ViewController::performDelayedActions()
{
    if (m_delayedHandOffActivity && m_user) {
        // Moved out and reset before use: if continuing the activity led to delayHandoffActivity
        // again, a reset afterwards would wipe the newly stored one.
        auto activity = std::move(*m_delayedHandOffActivity);
        m_delayedHandOffActivity.reset();
        continueHandoff(activity);
    }
    readShareExtensionItem();
    openDelayedURLs();
    if (m_delayedWidgetTasks) {
        auto tasks = std::move(*m_delayedWidgetTasks);
        m_delayedWidgetTasks.reset();
        performWidgetTasks(tasks);
    }
    if (auto command = m_delayedShortCutAction) {
        m_delayedShortCutAction.reset();
        performCommand(*command);
    }
}

void ViewController::readShareExtensionItem()
{
    // Taken over only by a window with a user: the item would otherwise be removed and lost.
    if (!m_user)
        return;
    auto* suite = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    if (!suite)
        return;
    // Taken in one step: a link shared between a read and a removal would otherwise be lost.
    auto item = suite->takeDictionaryForKey(kShareExtensionItemsKey);
    if (!item)
        return;
    // From here on the item has left the suite, so one without a usable text address is dropped
    // and not seen again.
    auto* address = platform::find(*item, "url");
    if (!address || !address->string())
        return;
    auto url = WebURL::create(*address->string());
    if (!url)
        return;
    std::optional<std::string> title;
    if (auto* text = platform::find(*item, "title"); text && text->string())
        title = *text->string();
    // Destination 0 or a missing one makes a bookmark, 1 a reading list page, 2 opens the address,
    // and another number makes a quickstarter page.
    auto destination = dictionaryInt("destination", *item).value_or(0);
    if (destination == 2) {
        if (!m_delayedOpenURLContexts)
            m_delayedOpenURLContexts.emplace();
        m_delayedOpenURLContexts->push_back({ url->url(), std::nullopt });
        return;
    }
    auto* stores = PageStores::current();
    if (!stores)
        return;
    if (destination == 1)
        stores->addReadingListPage(*m_user, url->absoluteString(), title);
    else if (destination == 0) {
        platform::Dictionary record { { "url", url->absoluteString() } };
        if (title)
            record["title"] = *title;
        stores->addBookmark(*m_user, record);
    } else
        stores->addQuickstarterPage(*m_user, url->url(), title);
}

void ViewController::openDelayedURLs()
{
    if (!m_delayedOpenURLContexts)
        return;
    auto entries = std::move(*m_delayedOpenURLContexts);
    // The queue is emptied before the timer starts, so contexts arriving during the delay form a
    // new batch; processOpenURLContexts joins it to the first if that one is still running.
    m_delayedOpenURLContexts.reset();
    scheduleAfter(kDelayedURLsDelay,
        [entries = std::move(entries)](ViewController& self) mutable { self.processOpenURLContexts(std::move(entries)); });
}

void ViewController::addWidgetTask(std::optional<std::string> address, std::optional<std::string> shortcutId)
{
    if (!m_delayedWidgetTasks)
        m_delayedWidgetTasks.emplace();
    // The task goes through the queue even when a user is present, so earlier tasks run before it,
    // in order of arrival.
    m_delayedWidgetTasks->push_back({ std::move(address), std::move(shortcutId) });
    if (!m_user)
        return;
    auto tasks = std::move(*m_delayedWidgetTasks);
    m_delayedWidgetTasks.reset();
    performWidgetTasks(tasks);
}

void ViewController::performWidgetTasks(const std::vector<WidgetTask>& tasks)
{
    if (!m_user)
        return;
    for (auto& task : tasks) {
        // The address wins when a task has both; an address that makes no URL does not fall back
        // to the shortcut.
        if (task.address) {
            if (auto url = WebURL::create(*task.address))
                openExternalURL(std::move(*url));
        } else if (task.shortcutId) {
            if (auto command = widgetShortcutCommand(*task.shortcutId))
                performCommand(*command);
        }
    }
}

void ViewController::performCommand(
    ToolbarItemType command, std::optional<platform::URL> url, std::optional<URLDestionation> destination)
{
    auto* pane = currentPane();
    if (!pane)
        return;
    performWhenPresentable(*pane, [command, url = std::move(url), destination](ShellPane& target) {
        target.performAction(command, url, destination);
    });
}

// External URLs and files

void ViewController::removeOpenURLCopies()
{
    m_delayedOpenURLContexts.reset();
    auto folder = StorageManager::shared().temporaryLocalFolder();
    if (!folder)
        return;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        auto name = entry.path().filename().string();
        if (!name.starts_with(kOpenURLCopyPrefix))
            continue;
        if (std::ranges::find(m_copiesInUse, entry.path()) != m_copiesInUse.end())
            continue;
        removeFile(entry.path());
    }
}

void ViewController::openURLContexts(const std::vector<platform::OpenURLContext>& contexts)
{
    // New contexts join those still waiting (a window without user keeps them all); copies of
    // waiting entries stay until their import.
    if (!m_delayedOpenURLContexts)
        m_delayedOpenURLContexts.emplace();
    auto& storage = StorageManager::shared();
    for (auto& context : contexts) {
        auto url = platform::URL::create(context.url);
        if (!url)
            continue;
        if (!url->isFileURL()) {
            m_delayedOpenURLContexts->push_back({ *url, std::nullopt });
            continue;
        }
        auto folder = storage.temporaryLocalFolder();
        if (!folder)
            continue;
        // A file already in the app's container is queued in place. Another file is copied, and
        // its entry keeps both the handed URL, which supplies the name at import, and the copy
        // that is read.
        if (storage.isInAppContainer(*url)) {
            m_delayedOpenURLContexts->push_back({ *url, std::nullopt });
            continue;
        }
        std::filesystem::path source = url->path();
        // The time to three decimals sets copies of the same file name apart, and the prefix lets
        // removeOpenURLCopies find them: notes.html at 1000.5 becomes the prefix followed by
        // 1000.500.notes.html.
        auto copy = *folder
            / fmt::format("{}{:.3f}.{}", kOpenURLCopyPrefix, platform::Date::now().timeIntervalSinceReferenceDate(),
                source.filename().string());
        std::error_code error;
        if (!std::filesystem::copy_file(source, copy, error) || error)
            continue;
        m_copiesInUse.push_back(copy);
        m_delayedOpenURLContexts->push_back({ *url, std::optional<std::filesystem::path>(copy) });
    }
    if (m_user)
        openDelayedURLs();
}

void ViewController::processOpenURLContexts(std::vector<OpenURLEntry> entries)
{
    // Without a user the batch is given up, and its copies are deleted here because no import
    // completion will run to do it.
    if (!m_user) {
        for (auto& entry : entries) {
            if (entry.localCopy) {
                std::erase(m_copiesInUse, *entry.localCopy);
                removeFile(*entry.localCopy);
            }
        }
        return;
    }
    // Entries that arrive while a chain waits for an import join its end.
    if (m_openingChain) {
        std::ranges::move(entries, std::back_inserter(*m_openingChain));
        return;
    }
    m_openingChain = std::make_shared<std::vector<OpenURLEntry>>(std::move(entries));
    openURLContext(m_openingChain, m_user);
}

// Handles the first entry and passes the rest on through next, so entries open one after another
// and an import holds back those behind it. The list is shared with m_openingChain, which is why
// entries appended by processOpenURLContexts during an import are still reached. Each path that
// consumes an entry has to end in next; otherwise the chain stays set and later entries only pile
// up in it.
void ViewController::openURLContext(std::shared_ptr<std::vector<OpenURLEntry>> remaining, User* user)
{
    if (remaining->empty()) {
        if (m_openingChain == remaining)
            m_openingChain.reset();
        return;
    }
    auto entry = std::move(remaining->front());
    remaining->erase(remaining->begin());
    auto weak = weakSelf();
    auto next = [weak, remaining, user] {
        if (auto self = weak.lock())
            self->openURLContext(remaining, user);
    };
    auto target = entry.localCopy ? platform::URL::fileURLWithPath(entry.localCopy->string()) : entry.url;
    if (target.resourceSpecifier().size() < 3) {
        next();
        return;
    }
    if (target.isFileURL()) {
        auto copy = entry.localCopy;
        // The copy is deleted even when the controller is gone, as only the m_copiesInUse entry
        // needs it. Both happen before next, so the file is no longer listed when the following
        // entry starts.
        importFile(target.path(), entry.url, [weak, copy, next] {
            if (copy) {
                removeFile(*copy);
                if (auto self = weak.lock())
                    std::erase(self->m_copiesInUse, *copy);
            }
            next();
        });
        return;
    }
    if (platform::lowercased(target.host().value_or("")) == "x-callback-url") {
        // Only the app's own command scheme runs commands; another program's scheme with that
        // host opens nothing.
        if (isCallbackURL(target))
            performCallbackURL(target, m_user, currentPane());
        next();
        return;
    }
    if (auto url = WebURL::create(unwrapAppSchemeURL(target).absoluteString()))
        openExternalURL(std::move(*url));
    next();
}

void ViewController::openExternalURL(WebURL url)
{
    if (m_user)
        applyExternalURLDestination(url, m_user->settings());
    if (auto* pane = currentPane())
        pane->openURL(url);
}

void ViewController::importFile(
    const std::filesystem::path& file, const platform::URL& handedURL, std::function<void()> completion)
{
    auto* importer = FileImporter::current();
    // The completion is called here too: it deletes the copy and moves the chain on. An importer
    // takes over the same duty and has to call it when it is done or has failed.
    if (!m_user || !importer) {
        completion();
        return;
    }
    // The name comes from the handed URL, because the copy's own name starts with the prefix and
    // the time.
    auto fileName = handedURL.lastPathComponent();
    if (auto kind = importKindForFile(file, fileName))
        importer->importData(*m_user, *kind, file, fileName, *this, std::move(completion));
    else
        importer->offerImportedFile(*m_user, file, handedURL, fileName, *this, std::move(completion));
}

} // namespace vu
