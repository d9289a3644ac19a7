/*
 * Converts between a window's tabs and the dictionary form of a browsing activity, in both
 * directions. Going out, updateBrowsingActivity fills the activity with the records
 * handoffTabRecords makes of one or two panes. Coming in, continueHandoff first deals with the
 * existing panes as the mode demands, then opens the records through openHandedOverTabs, and in
 * mode 3 finally switches the panes to their new groups. A HandoffRun carries state between these
 * steps: addNewGroup fills its groups and closePane its pinned tabs, so both must run before the
 * opening step that reads them.
 */
#include "app/Handoff.h"

#include "users/ContainerFilePaths.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/tabs/shell/ShellTab.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <algorithm>

namespace vu {

namespace {

    // A new group of mode 3: its id and the browser id it was made under.
    struct HandoffGroup {
        std::string groupId;
        std::string browserId;
    };

    // Everything one continuation carries from closing the old panes to opening the new ones.
    struct HandoffRun {
        // Both references are borrowed for one continueHandoff call; the run must not outlive it.
        HandoffWindow& window;
        User& user;
        int mode { 0 };
        // Looked up by position: entry 0 takes the records of "session", entry 1 those of
        // "twinSession". Empty in the other modes, and in mode 3 when the window has no pane.
        std::vector<HandoffGroup> groups;
        // Pinned tabs of the closed panes: {"url", "title", "private", "state", "session": pane index}.
        std::vector<platform::Dictionary> pinnedTabs;
    };

    // One entry of another type rejects the whole list, because the functions that open records
    // dereference each dictionary without a check of their own. An empty list passes.
    bool isListOfDictionaries(const platform::Value* value)
    {
        return value && value->isArray()
            && std::ranges::all_of(*value->array(), [](const platform::Value& entry) { return entry.isDictionary(); });
    }

    std::string dateAndTime()
    {
        auto style = platform::DateFormatterStyle::shortStyle;
        return platform::localizedString(platform::Date::now(), style, style, platform::Locale::current());
    }

    void addNewGroup(HandoffRun& run, const ShellPane& pane, const std::string& title)
    {
        auto browserId = User::makeIdentifier();
        // No tab list is handed over here, unlike in the backup of mode 2; appendToNewGroup adds
        // the records later.
        auto groupId = run.user.tabSession().addGroupFromTabs(pane.sessionId(), browserId, title, std::nullopt);
        run.groups.push_back({ std::move(groupId), std::move(browserId) });
    }

    // Closes a pane of modes 0 and 2: its tabs go to the closed-tab history (private ones not),
    // pinned ones are carried over to the new pane of the same index.
    void closePane(HandoffRun& run, ShellPane& pane, int index)
    {
        for (auto* tab : pane.shellTabs()) {
            // A tab without an address is dropped even when pinned: it gets no history entry and
            // is not carried over.
            auto url = tab->url();
            if (!url)
                continue;
            auto address = fileURLForCurrentContainer(*url, &run.user);
            if (!tab->isPrivate())
                run.user.tabsHistory().addClosedTab(address, tab->title(), tab->savedState());
            if (!tab->isPinned())
                continue;
            // The pane's index is stored instead of the pane, which is gone by the time
            // openPinnedTabs looks for its tabs.
            platform::Dictionary carried { { "url", address.absoluteString() }, { "title", tab->title() },
                { "private", tab->isPrivate() }, { "session", static_cast<std::int64_t>(index) } };
            if (auto state = tab->savedState())
                carried.emplace("state", std::move(*state));
            run.pinnedTabs.push_back(std::move(carried));
        }
        // Copied before the removal, since removeSession still needs the id when the pane may
        // already be released.
        auto browserId = pane.browserId();
        // The pane may go with its window's reference: its tabs end first.
        pane.tearDown();
        run.window.removePane(pane);
        run.user.tabSession().removeSession(run.window.sceneSessionId(), browserId);
    }

    // Writes the records into the stored group without opening tabs in a pane; they come into view
    // when continueHandoff switches the pane to that group. A record without a text address is
    // skipped, and a missing or non-boolean "active" counts as false.
    void appendToNewGroup(HandoffRun& run, const platform::Array& records, const HandoffGroup& group)
    {
        auto& session = run.user.tabSession();
        for (const auto& value : records) {
            const auto& record = *value.dictionary();
            auto* url = platform::find(record, "url");
            if (!url || !url->isString())
                continue;
            auto* active = platform::find(record, "active");
            // Every stored tab needs an id of its own to name its record and files.
            session.appendTab(run.window.sceneSessionId(), group.browserId, group.groupId, false,
                platform::Dictionary { { "url", std::string(url->stringValue()) },
                    { "active", active && active->isBoolean() && active->boolValue() },
                    { "id", User::makeIdentifier() } });
            session.scheduleSharedTabsExport();
        }
    }

    void openPinnedTabs(HandoffRun& run, ShellPane& pane, int index, bool startsFreshPane)
    {
        auto& settings = run.user.settings();
        for (const auto& carried : run.pinnedTabs) {
            // With carried tabs of panes 0, 1, 0 and index 0, the first and third are opened, in
            // that order.
            if (carried.at("session").integerValue() != index)
                continue;
            auto url = WebURL::create(carried.at("url").stringValue());
            PaneNewTab tab { .isPrivate = carried.at("private").boolValue(), .isPinned = true };
            // Taken by the first matching tab alone, and only in a new pane that got no records.
            // It is given neither its title nor its saved state, and the user's setting decides
            // whether its loading is deferred; for the tabs after it, loading is always deferred.
            if (startsFreshPane) {
                tab.deferredLoading = settings.boolForKey("openDelayedBackgroundTabs");
                startsFreshPane = false;
            } else {
                tab.title = std::string(carried.at("title").stringValue());
                if (auto* state = platform::find(carried, "state"); state && state->isData())
                    tab.state = *state->data();
                tab.inBackground = settings.boolForKey("openTabInBackground");
                tab.deferredLoading = true;
            }
            pane.newTab(url, tab);
        }
    }

    void openHandedOverTabs(HandoffRun& run, const platform::Array& records, int index)
    {
        auto panes = run.window.shellPanes();
        ShellPane* pane = nullptr;
        bool isFresh = false;
        if (run.mode == 3) {
            // continueHandoff took the layout constraints away and no pane is added in this mode,
            // so the layout is asked for here, as in the reuse branch of mode 1 below.
            run.window.layoutPanes();
            // A window with one pane has one group, so a list with index 1 is not stored anywhere.
            if (index < static_cast<int>(run.groups.size()))
                appendToNewGroup(run, records, run.groups[index]);
            return;
        }
        // Mode 1 with one pane: index 0 reuses that pane, while index 1 finds none and adds one
        // with twin index 2. Modes 0 and 2 have closed the old panes and go straight to adding.
        if (run.mode == 1 && index < static_cast<int>(panes.size())) {
            run.window.layoutPanes();
            pane = panes[index];
        } else {
            pane = run.window.addPane(index + 1);
            if (!pane)
                return;
            isFresh = true;
        }

        // In a replacing mode the first record takes the place of the new pane's own first tab.
        bool replacesFirst = run.mode == 0 || run.mode == 2;
        auto& settings = run.user.settings();
        for (std::size_t position = 0; position < records.size(); ++position) {
            const auto& record = *records[position].dictionary();
            auto* text = platform::find(record, "url");
            auto url = text && text->isString() ? WebURL::create(text->stringValue()) : std::nullopt;
            auto* activeValue = platform::find(record, "active");
            bool active = activeValue && activeValue->isBoolean() && activeValue->boolValue();
            // Read anew for each record: once newTab has filled an empty pane, the following
            // records belong in this branch.
            if (!pane->shellTabs().empty()) {
                // The first record is used up here even without a valid address; the pane then
                // keeps the tab it came with.
                if (replacesFirst && position == 0) {
                    if (url)
                        pane->openURL(*url);
                    continue;
                }
                pane->newTab(url, { .inBackground = !active, .deferredLoading = !active });
            } else {
                pane->newTab(url,
                    { .inBackground = !active, .deferredLoading = settings.boolForKey("openDelayedBackgroundTabs") });
            }
        }
        // The carried tabs follow the records. Mode 1 closes no pane, so nothing is carried and
        // the call opens nothing.
        openPinnedTabs(run, *pane, index, isFresh && records.empty());
        pane->updateTabCount(false);
    }

} // namespace

std::string browsingActivityType() { return platform::Bundle::reverseDomainPrefix() + ".VuredUvaraz.browsing"; }

platform::Array handoffTabRecords(const ShellPane* pane)
{
    platform::Array records;
    if (!pane)
        return records;
    for (auto* tab : pane->shellTabs()) {
        auto url = tab->url();
        // A private page stays on this device.
        if (!url || tab->isPrivate())
            continue;
        // openHandedOverTabs and appendToNewGroup read these same keys, so a change of name or
        // type must be made on both sides.
        records.emplace_back(platform::Dictionary {
            { "url", fileURLForCurrentContainer(*url, pane->user()).absoluteString() },
            { "active", tab->isActive() },
        });
    }
    return records;
}

void updateBrowsingActivity(
    std::optional<platform::UserActivity>& activity, User* user, const ShellPane* current, const ShellPane* other)
{
    if (!user || !user->settings().handOffEnabled()) {
        activity.reset();
        return;
    }
    // An activity of the right type is kept and refilled below; one of another type is replaced.
    if (!activity || activity->activityType != browsingActivityType())
        activity = platform::UserActivity { .activityType = browsingActivityType() };

    // "session" is set even without a current pane, as an empty list, because it is named below as
    // a required key.
    platform::Dictionary userInfo { { "session", handoffTabRecords(current) } };
    if (other)
        userInfo.emplace("twinSession", handoffTabRecords(other));
    auto* tab = current ? activeShellTab(*current) : nullptr;
    auto url = tab ? tab->url() : std::nullopt;
    // Holds for http and https alike; a page with another scheme, such as a local file, leaves
    // webpageURL empty.
    bool isWebPage = url && url->scheme().value_or("").starts_with("http");
    activity->webpageURL = isWebPage ? std::optional(url->absoluteString()) : std::nullopt;
    activity->title = tab ? tab->title() : std::string(kDefaultBrowsingTitle);
    activity->isEligibleForHandoff = true;
    activity->requiredUserInfoKeys = { "session" };
    activity->userInfo = std::move(userInfo);
}

void continueHandoff(HandoffWindow& window, const platform::UserActivity& activity)
{
    auto* user = window.user();
    if (!user) {
        window.delayHandoffActivity(activity);
        return;
    }
    HandoffRun run { window, *user, user->settings().handoffOpenMode(), {}, {} };
    window.removeAllLayoutConstraints();
    // Taken once, so that the groups made for two panes carry the same time in their titles.
    auto when = dateAndTime();
    const auto* session = platform::find(activity.userInfo, "session");
    const auto* twinSession = platform::find(activity.userInfo, "twinSession");

    auto panes = window.shellPanes();
    if (run.mode == 3 && !panes.empty()) {
        auto title = "Handoff (" + when + ")";
        addNewGroup(run, *panes.front(), title);
        // The key's presence is enough: an empty twin list still gives the second pane a new,
        // empty group. Without the key, the second pane keeps the group it shows.
        if (panes.size() == 2 && twinSession)
            addNewGroup(run, *panes.back(), title);
    }
    // The backup must come before closePane, which tears down the panes and removes the sessions
    // it is made from.
    if (run.mode == 2) {
        for (auto* pane : panes) {
            auto tabs = pane->sessionTabs();
            user->tabSession().addGroupFromTabs(pane->sessionId(), pane->browserId(),
                "Handoff Backup (" + when + ")", std::span<SessionTab* const>(tabs));
        }
    }
    if (run.mode == 0 || run.mode == 2) {
        // Walks the list taken above, so each index remains the pane's old position while the
        // window loses its panes.
        for (int index = 0; index < static_cast<int>(panes.size()); ++index)
            closePane(run, *panes[index], index);
    }

    // An empty "session" list is still opened, so that the replacing modes get a new pane and its
    // pinned tabs back. An empty twin list adds no second pane.
    if (isListOfDictionaries(session))
        openHandedOverTabs(run, *session->array(), 0);
    if (isListOfDictionaries(twinSession) && !twinSession->array()->empty())
        openHandedOverTabs(run, *twinSession->array(), 1);

    // Switching comes after the records were stored, so each pane turns to a group that already
    // has its tabs.
    if (run.mode == 3) {
        auto current = window.shellPanes();
        for (std::size_t index = 0; index < run.groups.size() && index < current.size(); ++index)
            current[index]->switchTabGroup(run.groups[index].groupId);
    }

    // The callback may run after the user is gone, so it holds no strong reference and does
    // nothing when the lock or the pointer behind it is empty.
    auto weakUser = user->weakUser();
    UserServices::current().prepareWebsiteDataStore(*user, [weakUser] {
        if (auto anchor = weakUser.lock(); anchor && *anchor)
            (*anchor)->privateModeIdleCheckAfterResume();
    });
}

} // namespace vu
