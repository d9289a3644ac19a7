/*
 * Builds the world each tab test runs in and supplies small converters for checking results. The
 * constructor points the process-wide storage, keychain and cloud settings into one temporary
 * folder, and the destructor resets several of them for the next test. Between the two, tests
 * create users, reopen their stores and move the manual clock.
 */
#include "TabsTestSupport.h"

namespace vu::test {

std::vector<std::string> idsOf(const std::optional<platform::Array>& records)
{
    std::vector<std::string> ids;
    // A missing list and an empty one both come back as no ids, so callers that care must check
    // the optional themselves.
    if (!records)
        return ids;
    for (const auto& record : *records)
        ids.emplace_back(record["id"].stringValue());
    return ids;
}

std::vector<SessionTab*> pointers(std::vector<FakeTab>& tabs)
{
    std::vector<SessionTab*> result;
    for (auto& tab : tabs)
        result.push_back(&tab);
    return result;
}

std::vector<std::string> closedIds(const platform::Notification& notification)
{
    std::vector<std::string> ids;
    if (auto* list = platform::find(notification.userInfo, TabSession::kTabIdsKey); list && list->array()) {
        for (const auto& id : *list->array())
            ids.emplace_back(id.stringValue());
    }
    return ids;
}

TabsTest::TabsTest()
{
    platform::AppContainer::setRoot(m_root.path());
    StorageManager::resetShared({ .documents = m_root / "Documents",
        .library = m_root / "Library",
        .caches = m_root / "Library/Caches",
        .temporary = m_root / "tmp",
        .appGroupContainer = {} });
    platform::Keychain::setStandardFolder(m_root / "Keychain");
    std::filesystem::create_directories(m_cloudDocuments);
    platform::CloudContainer::setSyncFolder(m_sync);
    UserManager::resetShared();
}

TabsTest::~TabsTest()
{
    // Users go first, and settling follows while the temporary folder and the sync folder are
    // still in place, so work they left behind does not run against reset globals.
    m_users.clear();
    settle();
    platform::CloudContainer::setSyncFolder(std::nullopt);
    UserManager::resetShared();
    platform::AppContainer::setRoot({});
}

User& TabsTest::makeUser(std::string id, std::string name, UserType type)
{
    // Each user sits behind its own pointer, so references returned earlier survive growth of the
    // vector.
    return *m_users.emplace_back(std::make_unique<User>(std::move(id), true, type, std::move(name)));
}

std::unique_ptr<TabSession> TabsTest::reopen(User& user) { return std::make_unique<TabSession>(&user, user.folder()); }

std::filesystem::path TabsTest::sessionFolder(const User& user) const
{
    return *user.folder() / TabSession::kFolderName;
}

void TabsTest::advance(double seconds)
{
    // The last step is cut to what remains: advance(1.2) moves the clock by 0.5, 0.5 and 0.2,
    // settling after each. Zero or less does nothing.
    for (double step = 0; step < seconds; step += 0.5) {
        m_clock.advance(std::chrono::duration<double>(std::min(0.5, seconds - step)));
        settle();
    }
}

std::vector<std::string> TabsTest::fileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // With an error code the iterator does not throw on opening, so a folder that does not exist
    // gives an empty list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

} // namespace vu::test
