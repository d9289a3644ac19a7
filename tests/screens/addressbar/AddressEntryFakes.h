/*
 * Stands in for the app around the address entry: one class answers for histories, bookmarks and
 * sharing, the other is the browser pane the entry opens over. The services work on the real
 * stores of a user, so what the entry records or deletes can be read back from those stores. They
 * register themselves as the current services while they exist, so one instance at a time may
 * live. The pane has no tabs or session of its own and reports what a test puts into its public
 * fields.
 */
#pragma once

#include "models/addressbar/entry/AddressEntryServices.h"
#include "app/AppAddressEntryServices.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/SearchHistory.h"
#include "users/User.h"
#include "ui/shell/BrowserPane.h"
#include "support/ui/QuietBrowserPane.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/BrowserToolbar.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// The app's answers over the one user's own histories, bookmarks and start page; the share sheet
// keeps what it was given.
class FakeServices final : public AppAddressEntryServices {
public:
    // Keeps references into the user's stores, so the user has to outlive this object.
    explicit FakeServices(User& user)
        : pages(user.history())
        , terms(user.searchHistory())
        , bookmarkList(user.bookmarks())
    {
        AddressEntryServices::setCurrent(this);
    }
    ~FakeServices() override { AddressEntryServices::setCurrent(nullptr); }

    void presentActivitySheet(std::vector<std::string> items, platform::View&) override
    {
        sharedItems = std::move(items);
    }

    // Puts the records into the bookmarks' top level.
    void setBookmarks(platform::Array records)
    {
        // The bookmarks are a tree: the records become the "childs" of one root record with the id
        // "0", and the whole list is replaced.
        bookmarkList.setItems({ platform::Value(platform::Dictionary { { "id", platform::Value("0") },
            { "title", platform::Value("Bookmarks") }, { "childs", platform::Value(std::move(records)) } }) });
    }
    // The terms the search history holds, oldest first.
    std::vector<std::string> recordedTerms() const
    {
        std::vector<std::string> list;
        // A position without a term gives an empty string, so the list stays as long as the
        // history's count.
        for (int position = 0; position < terms.count(); ++position)
            list.push_back(terms.term(position).value_or(""));
        return list;
    }

    History& pages;
    SearchHistory& terms;
    Bookmarks& bookmarkList;
    std::vector<std::string> sharedItems;
};

// A browser pane with its user, its bars and its open tabs; a tab matches by title.
class FakeBrowser final : public platform::ViewController, public QuietBrowserPane<>, public AddressEntryPane {
public:
    User* user() const override { return m_user; }
    std::vector<BrowserTabView*> tabs() const override { return {}; }
    int activeTabIndex() const override { return -1; }
    void performAction(ToolbarItemType) override { }
    bool isFullscreenMode() const override { return false; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    std::optional<std::string> sessionId() const override { return std::nullopt; }
    std::string browserId() const override { return "1"; }
    std::vector<SessionTab*> sessionTabs() const override { return {}; }
    BrowserToolbar* topToolbar() const override { return top.get(); }
    BrowserToolbar* bottomToolbar() const override { return bottom.get(); }
    bool isActiveTabPrivate() const override { return privateTab; }
    // An empty text matches any tab. The limit is checked before a tab is added: with three tabs
    // and a maximum of 2 the first two come back, and with 0 none. The comparison minds the case
    // of letters.
    ItemsCollection::Suggestions matchingOpenTabs(std::string_view text, int maxEntries, bool, bool matchTitle) override
    {
        ItemsCollection::Suggestions found;
        for (const auto& tab : openTabs) {
            if (static_cast<int>(found.size()) >= maxEntries)
                break;
            if (text.empty() || (matchTitle && tab.at("title").stringValue().find(text) != std::string::npos))
                found.push_back(tab);
        }
        return found;
    }

    // Null until the fixture sets it; the user has to be there before an entry is opened over the
    // pane.
    User* m_user { nullptr };
    std::shared_ptr<BrowserToolbar> top;
    std::shared_ptr<BrowserToolbar> bottom;
    bool privateTab { false };
    ItemsCollection::Suggestions openTabs;
};

} // namespace vu::test
