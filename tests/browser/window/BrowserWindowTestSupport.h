#pragma once

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/BrowserViewController.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/WebEngine.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// A data root in a temporary folder with one user, the headless engine, the command set's
// toolbar buttons and a loopback server whose pages "/a" to "/e" are titled "A" to "E".
class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A pane of window session "session-1", its view loaded and its deferred start run.
    std::shared_ptr<BrowserViewController> makePane(User*, std::string id = "pane-1", bool fullscreen = false);
    std::shared_ptr<BrowserViewController> makePane() { return makePane(m_user.get()); }

    std::string url(const std::string& path) const { return m_server->url(path); }
    WebURL webURL(const std::string& path) const { return *WebURL::create(url(path)); }
    // The addresses of the pane's tabs, "-" for a tab without one.
    static std::vector<std::string> addresses(const BrowserViewController&);
    // The paths of the addresses, for addresses on the test server.
    std::vector<std::string> paths(const BrowserViewController&) const;
    // The records of the pane's tabs as the tab session keeps them.
    platform::Array storedTabs(const BrowserViewController&, std::string_view group = "");
    static platform::Dictionary record(std::string id, std::string url, bool active = false);

    User& user() { return *m_user; }
    Settings& settings() { return m_user->settings(); }

    TemporaryFolder m_root;
    std::unique_ptr<TestHTTPServer> m_server;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<User> m_user;
    std::vector<std::shared_ptr<BrowserViewController>> m_panes;
};

} // namespace vu::test
