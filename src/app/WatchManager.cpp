/*
 * Links the browser to a companion watch app in two directions. Outward, updateApplicationContext
 * writes the state of a tab into m_appContext, and a delayed send bundles the changes. Inward, a
 * message is moved to the main loop, where handleMessage takes the key window's pane and its user,
 * then runs a command, opens a page or passes a request to handleRequest. Bookmark lists travel as
 * a transferred file, and the reply only tells what happened. A context is sent only once the
 * session is activated and the watch app installed; updates and messages are ignored unless the
 * user's setting is on.
 */
#include "app/WatchManager.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/WebURL.h"
#include "app/PageStores.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/tabs/shell/ShellTab.h"
#include "users/collections/ItemsCollection.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <system_error>

namespace vu {

namespace {

    const platform::Array* arrayEntry(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isArray() ? value->array() : nullptr;
    }

    // A missing key and a value that is not text give the same empty result, so callers treat a
    // malformed message field as absent.
    std::optional<std::string> watchTextEntry(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        if (!value || !value->isString())
            return std::nullopt;
        return std::string(value->stringValue());
    }

    bool isWatchEnabled(User& user) { return user.settings().boolForKey("watchAppEnabled"); }

    ItemsCollection* userCollection(User& user, UserStore store)
    {
        return UserServices::current().collection(user, store);
    }

    // A missing collection counts as modified at 0, so a known date of 0 or later is current for
    // it.
    double lastModificationOf(ItemsCollection* collection) { return collection ? collection->lastModification() : 0; }

    bool hasItems(ItemsCollection* collection) { return collection && collection->count() > 0; }

    // The children of a folder as the watch lists them: separators left out, sub-folders empty and
    // without their bookkeeping entries.
    platform::Array folderChildrenForWatch(const std::optional<platform::Dictionary>& folder)
    {
        platform::Array children;
        const auto* childs = folder ? arrayEntry(*folder, "childs") : nullptr;
        for (const auto& value : childs ? *childs : platform::Array {}) {
            if (!value.isDictionary())
                continue;
            auto child = *value.dictionary();
            // An entry is a separator only when title and url are both "-"; a page merely titled
            // "-" stays in the list.
            if (watchTextEntry(child, "title") == "-" && watchTextEntry(child, "url") == "-")
                continue;
            // The emptied childs list still marks the entry as a folder; its content can be
            // fetched with a further rcBookmarks request that names the folder's id.
            if (arrayEntry(child, "childs")) {
                child.insert_or_assign("childs", platform::Array {});
                for (auto key : { "accessed", "date", "tags", "label" })
                    child.erase(key);
            }
            children.emplace_back(std::move(child));
        }
        return children;
    }

    bool isListOfTextDictionaries(const platform::Value& value)
    {
        if (!value.isArray())
            return false;
        // An empty list passes, while one entry with a non-text value, such as a title of 5,
        // rejects the whole list; answerLinks then sends an empty one.
        return std::ranges::all_of(*value.array(), [](const platform::Value& entry) {
            return entry.isDictionary()
                && std::ranges::all_of(*entry.dictionary(), [](const auto& pair) { return pair.second.isString(); });
        });
    }

} // namespace

WatchManager& WatchManager::shared()
{
    static WatchManager manager(platform::WatchSession::defaultSession());
    return manager;
}

// Without session support the manager stays inert: m_isSupported remains false and sending stops
// at it. The delegate is set before activation so that the activation report has a receiver.
WatchManager::WatchManager(platform::WatchSession& session)
    : m_session(session)
    , m_anchor(std::make_shared<WatchManager*>(this))
{
    if (!m_session.isSupported())
        return;
    m_session.setDelegate(this);
    m_session.activate();
    m_isSupported = true;
}

// The session is held by reference and can outlive the manager, so it must not keep a pointer to
// it.
WatchManager::~WatchManager()
{
    if (m_isSupported)
        m_session.setDelegate(nullptr);
}

ShellTab* WatchManager::activeTab()
{
    auto* pane = keyWindowPane();
    return pane ? activeShellTab(*pane) : nullptr;
}

// Bundles updates: a pending timer makes further calls return, and the send reads m_appContext
// when it fires. Updates at 0, 0.3 and 0.8 seconds give one send at about 1 second with the values
// of the last.
void WatchManager::sendContextSoon()
{
    if (!m_isSupported || m_session.activationState() != platform::WatchSession::ActivationState::activated
        || !m_session.isWatchAppInstalled() || m_appContext.empty() || m_appContextTimer)
        return;
    m_appContextTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kContextDelay), [this] { sendContext(); });
}

void WatchManager::sendContext()
{
    // Cleared first, since a non-null timer means a send is pending and would block the next one.
    m_appContextTimer.reset();
    // Errors are not retried: the next update sends again.
    (void)m_session.updateApplicationContext(m_appContext);
    // The address goes out once per update: a send started by an activation report, without a new
    // update, then carries the state flags but no old address.
    m_appContext.erase("url");
}

void WatchManager::updateApplicationContext(ShellTab* tab)
{
    if (!m_isSupported || m_session.activationState() != platform::WatchSession::ActivationState::activated
        || !m_session.isWatchAppInstalled() || !tab)
        return;
    auto* pane = tab->shellPane();
    auto* user = pane ? pane->user() : nullptr;
    if (!user || !isWatchEnabled(*user))
        return;

    auto address = tab->url();
    // The watch shows what it is told on its own screen: a private page's address stays here.
    if (address && !tab->isPrivate())
        m_appContext.insert_or_assign("url", address->absoluteString());
    else
        m_appContext.erase("url");
    auto set = [&](const char* key, bool value) { m_appContext.insert_or_assign(key, value); };
    set("canGoBack", tab->canGoBack());
    set("canGoForward", tab->canGoForward());
    set("canReload", !tab->isLoading());
    set("canZoomIn", tab->zoomState(ToolbarItemType::zoomIn));
    set("canZoomOut", tab->zoomState(ToolbarItemType::zoomOut));
    set("canScrollLeft", tab->scrollState(ToolbarItemType::scrollLeft));
    set("canScrollRight", tab->scrollState(ToolbarItemType::scrollRight));
    set("canScrollUp", tab->scrollState(ToolbarItemType::scrollPageUp));
    set("canScrollDown", tab->scrollState(ToolbarItemType::scrollPageDown));
    set("isFullscreen", pane->isFullscreenMode());
    set("hasBookmarks", hasItems(userCollection(*user, UserStore::bookmarks)));
    set("hasHomepage", !user->settings().homePage().empty());
    set("hasQuickstarter", hasItems(userCollection(*user, UserStore::quickstarter)));
    set("canOpenTab", true);
    set("canCloseTab", pane->shellTabs().size() > 1);
    set("hasLinks", true);
    sendContextSoon();
}

void WatchManager::activationDidComplete(platform::WatchSession::ActivationState)
{
    // Posted because the report can arrive off the main loop. The weak anchor expires with the
    // manager, so a task that runs later does nothing. The state argument is ignored, as
    // sendContextSoon asks the session itself.
    platform::RunLoop::main().post([anchor = std::weak_ptr(m_anchor)] {
        if (auto manager = anchor.lock())
            (*manager)->sendContextSoon();
    });
}

void WatchManager::reachabilityDidChange()
{
    activationDidComplete(platform::WatchSession::ActivationState::activated);
}

void WatchManager::didReceiveMessage(platform::Dictionary message, ReplyHandler reply)
{
    // If the manager is gone by the time this runs, an empty reply is still given, so the watch is
    // not left waiting.
    platform::RunLoop::main().post([anchor = std::weak_ptr(m_anchor), message = std::move(message), reply]() mutable {
        if (auto manager = anchor.lock())
            (*manager)->handleMessage(message, std::move(reply));
        else
            reply({});
    });
}

// Fields are tried in the order command, get, open, tab, set, and the first that fits decides.
// Each path ends in one reply or hands the reply to handleRequest.
void WatchManager::handleMessage(const platform::Dictionary& message, ReplyHandler reply)
{
    auto* pane = keyWindowPane();
    auto* user = pane ? pane->user() : nullptr;
    if (!user || !isWatchEnabled(*user))
        return reply({});

    if (auto* command = platform::find(message, "command"); command && command->isInteger()) {
        auto code = command->integerValue();
        // The number is an index into kCommands, so 0 is back and 17 is closeTab. A number outside
        // 0 to 17 is not an error: the other fields are still tried. Reordering kCommands would
        // change what the watch's numbers do.
        if (code >= 0 && code < static_cast<std::int64_t>(kCommands.size())) {
            pane->performAction(kCommands[code], std::nullopt, std::nullopt);
            return reply({});
        }
    }
    if (auto request = watchTextEntry(message, "get"))
        return handleRequest(*request, message, *pane, *user, reply);
    if (auto text = watchTextEntry(message, "open")) {
        if (auto url = WebURL::create(*text))
            pane->openURL(*url);
        return reply({});
    }
    if (auto text = watchTextEntry(message, "tab")) {
        pane->activateTabWithURL(*text);
        return reply({});
    }
    if (auto text = watchTextEntry(message, "set"); text == "bookmarksreceived")
        m_session.cancelOutstandingFileTransfers();
    reply({});
}

// The reply comes by reference so that answerLinks can move it into a script callback that answers
// later; the caller must not use it afterwards. An unknown request gets an empty reply.
void WatchManager::handleRequest(
    std::string_view request, const platform::Dictionary& message, ShellPane& pane, User& user, ReplyHandler& reply)
{
    if (request == "bookmarks")
        return reply(bookmarkExchange(message, user));
    if (request == "searchURL") {
        auto& engines = user.searchEngines();
        auto index = engines.defaultEngineIndex();
        auto engine = index ? engines.item(*index) : std::nullopt;
        auto url = engine ? watchTextEntry(*engine, "url") : std::nullopt;
        return reply(url ? platform::Dictionary { { "searchURL", *url } } : platform::Dictionary {});
    }
    if (request == "homepage")
        return reply({ { "homepage", user.settings().homePage() } });
    if (request == "rcTabs") {
        platform::Array tabs;
        for (auto* tab : pane.shellTabs()) {
            auto url = tab->url();
            tabs.emplace_back(platform::Dictionary {
                { "title", tab->title() }, { "url", url ? url->absoluteString() : std::string() } });
        }
        return reply({ { "rcTabs", std::move(tabs) } });
    }
    if (request == "rcLinks")
        return answerLinks(pane, reply);
    if (request == "rcBookmarks") {
        auto* stores = PageStores::current();
        auto folder = stores ? stores->findBookmark(user, watchTextEntry(message, "id")) : std::nullopt;
        return reply({ { "rcBookmarks", folderChildrenForWatch(folder) } });
    }
    // The state travels in the application context, not in this reply, which stays empty.
    if (request == "state")
        updateApplicationContext(activeTab());
    reply({});
}

void WatchManager::answerLinks(ShellPane& pane, ReplyHandler& reply)
{
    auto* tab = activeShellTab(pane);
    if (!tab)
        return reply({});
    tab->evaluateClientScript("getAllLinks()", [reply = std::move(reply)](std::optional<platform::Value> result) {
        bool usable = result && isListOfTextDictionaries(*result);
        reply({ { "rcLinks", usable ? std::move(*result) : platform::Value(platform::Array {}) } });
    });
}

platform::Dictionary WatchManager::bookmarkExchange(const platform::Dictionary& message, User& user)
{
    auto& settings = user.settings();
    // The old type is read before the current one overwrites it, so a changed choice is noticed:
    // with 1 saved and an index of 2, the date check alone cannot end in "unchanged", even when
    // the watch's date is current.
    int saved = settings.savedWatchBookmarksType();
    int index = settings.watchBookmarksIndex();
    settings.setValue(platform::Value(static_cast<std::int64_t>(index)), "savedWatchBookmarksType");
    if (index == 0)
        return { { "bookmarks", platform::Array {} } };

    auto* date = platform::find(message, "date");
    double knownDate = date && date->isNumber() ? date->realValue() : 0;
    bool fromStartPage = index == 4;
    auto* source = userCollection(user, fromStartPage ? UserStore::quickstarter : UserStore::bookmarks);
    double modification = lastModificationOf(source);
    if (knownDate >= modification && saved == index)
        return { { "bookmarks", "unchanged" } };

    auto* stores = PageStores::current();
    platform::Array list;
    if (stores)
        list = fromStartPage ? stores->quickstarterWatchItems(user) : stores->collectBookmarks(user, index);
    auto folder = StorageManager::shared().temporaryFolder();
    if (!folder)
        return { { "bookmarks", "unchanged" } };
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error)
        return { { "bookmarks", "unchanged" } };
    auto file = *folder / kBookmarksFileName;
    // A failed write is not reported: the watch asks again with its old date.
    (void)platform::writePropertyListFile(file, list);
    m_session.transferFile(file, { { "type", "bookmarks" }, { "date", modification } });
    return { { "bookmarks", "sentbyfile" } };
}

} // namespace vu
