/*
 * Supplies the common ground of the bookmark tests: recorders for the search index, the read-later
 * account and notifications, short builders for tree nodes, and a fixture that gives storage,
 * keychain, time zone and clock values of its own. A test derives from the fixture, gets a user on
 * first request and lets time pass with advance(). The index and account recorders keep requests
 * as text in the order they came, so a test can compare lists of strings. The fixture and the
 * index recorder set process-wide objects, so two of either must not live at the same time.
 */
#pragma once

#include "models/bookmarks/ReadingListServiceAccount.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/SearchableIndex.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// The system's search index as a test sees it: every request, in order.
class RecordingSearchableIndex final : public platform::SearchableIndex {
public:
    // Becomes the shared index for as long as it lives; the destructor leaves no shared index
    // rather than the one set before.
    RecordingSearchableIndex() { platform::SearchableIndex::setShared(this); }
    ~RecordingSearchableIndex() override { platform::SearchableIndex::setShared(nullptr); }

    bool isIndexingAvailable() const override { return true; }
    void indexItems(std::vector<platform::SearchableItem> items) override
    {
        // A batch makes one request, such as "index 2" for two items.
        requests.push_back("index " + std::to_string(items.size()));
        // Items are appended without comparing identifiers, so an item indexed twice is listed
        // twice.
        for (auto& item : items)
            indexed.push_back(std::move(item));
    }
    void deleteItems(std::vector<std::string> identifiers) override
    {
        // Here each identifier makes a request of its own, recorded even if no item has it, and
        // every item with that identifier goes.
        for (auto& identifier : identifiers) {
            requests.push_back("delete " + identifier);
            std::erase_if(indexed, [&](const auto& item) { return item.uniqueIdentifier == identifier; });
        }
    }
    void deleteAllItems() override
    {
        requests.push_back("delete all");
        indexed.clear();
    }

    std::vector<std::string> addresses() const
    {
        std::vector<std::string> list;
        for (const auto& item : indexed)
            list.push_back(item.uniqueIdentifier);
        return list;
    }

    // Keeps growing through deletions, while indexed holds just what is left after them.
    std::vector<std::string> requests;
    std::vector<platform::SearchableItem> indexed;
};

// A read-later account that records what the reading list sends it.
class RecordingServiceAccount final : public ReadingListServiceAccount {
public:
    bool isLoggedIn() const override { return loggedIn; }
    void setItemRead(std::string_view itemId, bool read) override
    {
        calls.push_back(std::string(read ? "read " : "unread ") + std::string(itemId));
    }
    void deleteItem(std::string_view itemId) override { calls.push_back("delete " + std::string(itemId)); }
    void addItem(std::string_view url, std::string_view title) override
    {
        calls.push_back("add " + std::string(url) + " " + std::string(title));
    }
    void sync(bool force) override { calls.push_back(force ? "sync forced" : "sync"); }

    // A test may turn this off; calls are recorded either way.
    bool loggedIn { true };
    std::vector<std::string> calls;
};

// Collects the notifications of one name.
class PostedNotices {
public:
    // The callback holds the address of this object, so it must stay where it was made and not be
    // moved.
    explicit PostedNotices(std::string_view name)
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(
            std::string(name), [this](const platform::Notification& notification) { posted.push_back(notification); }))
    {
    }

    // Declared before the token because members are destroyed in reverse order: the token goes
    // while the vector its callback fills still exists.
    std::vector<platform::Notification> posted;

private:
    std::unique_ptr<platform::ObserverToken> m_token;
};

// Nodes of a bookmark tree, briefly.
inline platform::Dictionary bookmark(std::string id, std::string title, std::string url)
{
    return { { "id", platform::Value(std::move(id)) }, { "title", platform::Value(std::move(title)) },
        { "url", platform::Value(std::move(url)) } };
}
// The dash as both title and address is what makes this a separator and not a bookmark.
inline platform::Dictionary separator(std::string id)
{
    return { { "id", platform::Value(std::move(id)) }, { "title", platform::Value("-") },
        { "url", platform::Value("-") } };
}
// A folder has a childs array, present even when empty, and no address.
inline platform::Dictionary folder(std::string id, std::string title, std::vector<platform::Dictionary> children)
{
    platform::Array childs;
    for (auto& child : children)
        childs.emplace_back(std::move(child));
    return { { "id", platform::Value(std::move(id)) }, { "title", platform::Value(std::move(title)) },
        { "childs", platform::Value(std::move(childs)) } };
}
// Changes its own copy of the node and returns it, so calls can be nested to add several keys; a
// key already there is overwritten.
inline platform::Dictionary with(platform::Dictionary node, std::string key, platform::Value value)
{
    node.insert_or_assign(std::move(key), std::move(value));
    return node;
}
// The ids of a folder's children.
inline std::vector<std::string> childIds(const platform::Dictionary& node)
{
    std::vector<std::string> ids;
    // A node without childs, or with something other than an array there, gives an empty list.
    if (auto* childs = platform::find(node, "childs"); childs && childs->array()) {
        for (const auto& child : *childs->array())
            ids.emplace_back(child["id"].stringValue());
    }
    return ids;
}

// A data root with a keychain, a manual clock and a fixed time zone; users are made per test.
class BookmarksTest : public ::testing::Test {
protected:
    BookmarksTest()
    {
        // The test's own places for files are set first, so that they are in force when
        // UserManager starts over.
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::TimeZone::setCurrent(platform::TimeZone("Europe/Berlin"));
        UserManager::resetShared();
    }
    ~BookmarksTest() override
    {
        // The users go first, and settle() then runs while the clock and the folder still exist;
        // the shared state is reset after that.
        m_users.clear();
        settle();
        UserManager::resetShared();
        platform::TimeZone::setCurrent(std::nullopt);
        platform::AppContainer::setRoot({});
    }

    User& makeUser(std::string id = "ann")
    {
        // Each User is allocated by itself, so references handed out earlier stay valid when the
        // vector grows.
        return *m_users.emplace_back(std::make_unique<User>(std::move(id), true, UserType::custom, "Ann"));
    }
    User& user()
    {
        // Returns the first user made, creating ann if there is none. A test that wants another id
        // must call makeUser() before anything that relies on user(), such as userFile().
        if (m_users.empty())
            makeUser();
        return *m_users.front();
    }
    std::filesystem::path userFile(std::string_view name) { return *user().folder() / name; }
    void advance(double seconds)
    {
        // The clock moves before settle() runs, so that work which has become due is handled
        // before the test goes on. Fractions such as 4.1 are kept.
        m_clock.advance(std::chrono::duration<double>(seconds));
        settle();
    }
    // Now, in seconds since 2001-01-01.
    double now() const { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // The first member and so the last destroyed, after the users and the clock.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::vector<std::unique_ptr<User>> m_users;
};

} // namespace vu::test
