/*
 * Gives the start page tests their records and a world of their own to run in. Small builders make
 * tile and group dictionaries, and two readers turn a store back into lists of ids. StartPageRoot
 * points the app's shared objects into a temporary folder and creates one user on demand;
 * QuickstarterTest puts a manual clock on top. Teardown order matters: users go first, while the
 * clock, the shared objects and the folder they may still use exist.
 */
#pragma once

#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/LocationProvider.h"
#include "platform/web/WebsiteDataStore.h"
#include "models/startpage/Quickstarter.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// A tile record as the store keeps it.
inline platform::Dictionary tile(std::string id, std::string url, std::string title = "")
{
    // The address is copied, not moved, because the key is made from it further along in the same
    // list.
    return { { "id", platform::Value(std::move(id)) }, { "url", platform::Value(url) },
        { "title", platform::Value(std::move(title)) }, { "key", platform::Value(Quickstarter::keyForURL(url)) } };
}

inline platform::Dictionary group(std::string gid, std::vector<platform::Dictionary> tiles, std::optional<std::string> title = std::nullopt)
{
    platform::Array childs(tiles.begin(), tiles.end());
    platform::Dictionary record { { "gid", platform::Value(std::move(gid)) }, { "childs", platform::Value(std::move(childs)) } };
    // Without a title the record has no "title" entry at all, which is not the same as an empty
    // title.
    if (title)
        record.insert_or_assign("title", platform::Value(std::move(*title)));
    return record;
}

inline platform::Dictionary with(platform::Dictionary record, std::string key, platform::Value value)
{
    // Works on its own copy, so the caller's record stays as it was. An entry that already exists
    // is replaced.
    record.insert_or_assign(std::move(key), std::move(value));
    return record;
}

// The "id" texts of a group's tiles, in order.
inline std::vector<std::string> tileIds(const Quickstarter& store, int groupIndex)
{
    std::vector<std::string> ids;
    // The tile list is a pointer into this record, so the record has to live until the loop ends.
    // A missing group and a group without a tile list both give an empty result.
    auto record = store.groupAt(groupIndex);
    if (auto* tiles = record ? tilesOf(*record) : nullptr) {
        for (const auto& element : *tiles)
            ids.emplace_back(recordText(*element.dictionary(), "id"));
    }
    return ids;
}

inline std::vector<std::string> groupIds(const Quickstarter& store)
{
    std::vector<std::string> ids;
    for (const auto& element : store.items())
        ids.emplace_back(recordText(*element.dictionary(), "gid"));
    return ids;
}

// A location service that is on, allowed, and knows where the device is when told.
class FakeLocationProvider final : public platform::LocationProvider {
public:
    // There is one shared provider at a time: a second fake would take this one's place, and
    // destroying either leaves none.
    FakeLocationProvider() { platform::LocationProvider::setShared(this); }
    ~FakeLocationProvider() override { platform::LocationProvider::setShared(nullptr); }

    bool locationServicesEnabled() const override { return true; }
    AuthorizationStatus authorizationStatus() const override { return status; }
    // Counts each request, but takes over the prepared answer only while the status is undecided,
    // so a status already settled stays.
    void requestWhenInUseAuthorization() override
    {
        ++requests;
        if (status == AuthorizationStatus::notDetermined)
            status = answer;
    }
    std::optional<platform::LocationCoordinate> location() const override { return place; }

    AuthorizationStatus status { AuthorizationStatus::authorizedWhenInUse };
    AuthorizationStatus answer { AuthorizationStatus::authorizedWhenInUse };
    // Empty until a test sets it, which stands for a device that does not know its position yet.
    std::optional<platform::LocationCoordinate> place;
    int requests { 0 };
};

// A data root with the app's singletons pointed into it and a fixed time zone; one user.
class StartPageRoot {
public:
    StartPageRoot()
    {
        // The folders are set before UserManager is reset and before a user exists, so that
        // nothing is created outside the temporary root.
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
        platform::TimeZone::setCurrent(platform::TimeZone("Europe/Berlin"));
        LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        UserManager::resetShared();
    }
    ~StartPageRoot()
    {
        // Done by hand because the member itself would be destroyed only after this body, when the
        // shared objects below are already reset.
        m_users.clear();
        settle();
        UserManager::resetShared();
        LocaleManager::resetShared(nullptr);
        platform::TimeZone::setCurrent(std::nullopt);
        platform::AppContainer::setRoot({});
    }

    User& user()
    {
        // Made on first use. After a test clears m_users, the next call makes a new user with the
        // same name in the same root, whose store reads the files left there.
        if (m_users.empty())
            m_users.push_back(std::make_unique<User>("ann", true, UserType::custom, "Ann"));
        return *m_users.front();
    }
    Quickstarter& store() { return user().quickstarter(); }
    // A store holding exactly these groups.
    Quickstarter& storeWith(std::vector<platform::Dictionary> groups)
    {
        store().setItems(platform::Array(groups.begin(), groups.end()));
        return store();
    }
    // Creates the user if need be but does not ask for the store, so a test can put files here
    // before the store loads them.
    std::filesystem::path folder() { return *user().folder() / "quickstarter"; }
    void writePicture(std::string_view id, std::string_view extension, std::string_view bytes = "picture")
    {
        // The stream does not create folders, so the store's folder must exist by now. The file is
        // closed at the end of the statement.
        std::ofstream(folder() / (std::string(id) + "." + std::string(extension))) << bytes;
    }
    bool hasFile(std::string_view name) { return std::filesystem::exists(folder() / name); }

    // Declared before the users so that it is destroyed after them.
    TemporaryFolder m_root;
    std::vector<std::unique_ptr<User>> m_users;
};

// The data root on a manual clock that stands at a fixed Monday.
class QuickstarterTest : public ::testing::Test, public StartPageRoot {
protected:
    // Monday 2024-01-15 12:00:00 UTC, 13:00 in Berlin.
    static constexpr double kMonday = 727012800.0;

    ~QuickstarterTest() override
    {
        // The clock belongs to this class and is gone before the base class destructor runs, so
        // the users have to go here.
        m_users.clear();
        settle();
    }

    void advance(double seconds)
    {
        // Work that falls due is given the chance to finish before the test goes on to its checks.
        m_clock.advance(std::chrono::duration<double>(seconds));
        settle();
    }

    // Constructed after StartPageRoot, which is early enough because no user exists until a test
    // asks for one.
    platform::ManualClock m_clock { platform::Date::fromTimeIntervalSinceReferenceDate(kMonday) };
};

} // namespace vu::test
