/*
 * Sets up and dismantles the world that each window test runs in. Process-wide services are
 * pointed at a temporary root, a local server answers five small pages, and one user is created
 * whose home page is "/a". Panes made through makePane are kept in m_panes until TearDown closes
 * them. The remaining helpers turn a pane's tabs, or what the user's session stored for them, into
 * plain values a test can compare.
 */
#include "browser/window/BrowserWindowTestSupport.h"

#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "models/tabs/store/TabSession.h"
#include "users/UserManager.h"

#include <httplib.h>

namespace vu::test {

void BrowserWindowTest::SetUp()
{
    m_engine = std::make_shared<platform::HeadlessWebEngine>();
    platform::WebEngine::setDefaultEngine(m_engine);
    platform::AppContainer::setRoot(m_root.path());
    StorageManager::resetShared(
        { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
    platform::Keychain::setStandardFolder(m_root / "Keychain");
    platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
    UserManager::resetShared();
    LoadingStores::shared().reset();
    ToolbarButton::installFactory();

    m_server = std::make_unique<TestHTTPServer>();
    // For 'c' the sum 'c' - 'a' + 'A' gives 'C', so "/c" answers with title and body "C". The
    // handler captures title by value because it runs long after this loop's local is gone.
    for (char letter = 'a'; letter <= 'e'; ++letter) {
        std::string title(1, static_cast<char>(letter - 'a' + 'A'));
        m_server->server().Get("/" + std::string(1, letter), [title](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                "text/html");
        });
    }
    m_server->start();

    m_user = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann");
    // settings() dereferences m_user and url() dereferences m_server, so both must exist by now.
    settings().setValue(platform::Value(url("/a")), "homePage");
    settings().setValue(platform::Value(std::int64_t { 1 }), "contentForTab");
}

void BrowserWindowTest::TearDown()
{
    // Panes were given a raw User pointer, so they are torn down and released, and the run loop
    // drained, before m_user is destroyed.
    for (auto& pane : m_panes)
        pane->tearDown();
    m_panes.clear();
    platform::RunLoop::main().runUntilIdle();
    m_server.reset();
    LoadingStores::shared().reset();
    m_user.reset();
    UserManager::resetShared();
    platform::WebEngine::setDefaultEngine(nullptr);
    platform::AppContainer::setRoot({});
}

std::shared_ptr<BrowserViewController> BrowserWindowTest::makePane(User* user, std::string id, bool fullscreen)
{
    // A null user is accepted and turns the last field from 1 into 0.
    auto pane = BrowserViewController::make({ std::move(id), "session-1", user, fullscreen, user ? 1 : 0 });
    pane->view().setFrame({ 0, 0, 1000, 700 });
    platform::RunLoop::main().runUntilIdle();
    m_panes.push_back(pane);
    return pane;
}

std::vector<std::string> BrowserWindowTest::addresses(const BrowserViewController& pane)
{
    std::vector<std::string> all;
    for (auto* tab : pane.tabs()) {
        auto address = tab->url();
        // The "-" keeps one entry per tab, so an index here matches the tab's index.
        all.push_back(address ? address->absoluteString() : "-");
    }
    return all;
}

std::vector<std::string> BrowserWindowTest::paths(const BrowserViewController& pane) const
{
    auto prefix = url("");
    std::vector<std::string> all;
    // Text that doesn't start with the server's prefix, such as "-", passes through unchanged.
    for (auto& address : addresses(pane))
        all.push_back(address.starts_with(prefix) ? address.substr(prefix.size()) : address);
    return all;
}

platform::Array BrowserWindowTest::storedTabs(const BrowserViewController& pane, std::string_view group)
{
    // Looks in the fixture user's session, whichever user the pane was made with. A missing value
    // becomes an empty array, so a test can't tell the two apart.
    return m_user->tabSession().tabs("session-1", pane.browserId(), group, false, false).value_or(platform::Array {});
}

platform::Dictionary BrowserWindowTest::record(std::string id, std::string url, bool active)
{
    platform::Dictionary entry;
    entry["id"] = platform::Value(std::move(id));
    entry["url"] = platform::Value(std::move(url));
    entry["title"] = platform::Value(std::string("T"));
    entry["active"] = platform::Value(active);
    return entry;
}

} // namespace vu::test
