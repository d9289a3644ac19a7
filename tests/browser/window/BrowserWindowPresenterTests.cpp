// The browser as a person meets it: the app's window through the GTK presenter, with the real
// engine, driven only through the widgets the presenter shows.
#if VU_HAS_GTK_PRESENTER

#include "platform/ui/gtk/GTKPresenterTest.h"
#include "platform/ui/gtk/X11TestDisplay.h"
#include "platform/ui/gtk/GTKContentExchange.h"
#include "platform/ui/gtk/GTKDragAndDrop.h"

#include "app/AppDelegate.h"
#include "app/LaunchSettings.h"
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "app/AppPageStores.h"
#include "app/CallbackURLPerformer.h"
#include "app/SceneDelegate.h"
#include "app/SceneSessionStore.h"
#include "app/ViewController.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/BrowserViewController.h"
#include "screens/addressbar/SuggestionsTextField.h"
#include "models/addressbar/search/SearchEngines.h"
#include "screens/bookmarks/BookmarkServices.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/storage/StorageManager.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "screens/downloads/DownloadsInterface.h"
#include "screens/settings/OnboardingViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Scene.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "support/LoopbackPort.h"
#include "support/TemporaryFolder.h"
#include "screens/tabs/TabButton.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/AlertServices.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/TextField.h"
#include "ui/controls/ToolbarElement.h"
#include "ui/shell/WindowEventHook.h"
#include "users/KioskUser.h"
#include "users/Settings.h"
#include "users/settings/NewInApp.h"
#include "users/UserManager.h"
#include "users/commandlists/CommandLists.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <memory>
#include <thread>

namespace vu::test {

// A server on 127.0.0.1 that breaks off the connection of its first request unanswered (the
// peer sees it reset) and answers later ones with a page. The engine may open connections
// ahead of its requests, so every connection waits on its own.
class FailingOnceServer {
public:
    FailingOnceServer()
        : m_listener(listenOnLoopback())
    {
        if (m_listener.socket >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~FailingOnceServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener.socket >= 0)
            ::close(m_listener.socket);
    }
    int port() const { return m_listener.socket >= 0 ? m_listener.port : 0; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        std::vector<pollfd> sockets { { m_listener.socket, POLLIN, 0 } };
        while (!m_stopping) {
            if (::poll(sockets.data(), sockets.size(), 50) <= 0)
                continue;
            for (std::size_t index = sockets.size(); index-- > 1;) {
                if (!(sockets[index].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                answer(sockets[index].fd);
                sockets.erase(sockets.begin() + static_cast<long>(index));
            }
            if (sockets[0].revents & POLLIN) {
                if (int client = ::accept(m_listener.socket, nullptr, nullptr); client >= 0)
                    sockets.push_back({ client, POLLIN, 0 });
            }
        }
        for (std::size_t index = 1; index < sockets.size(); ++index)
            ::close(sockets[index].fd);
    }

    void answer(int client)
    {
        char request[4096];
        if (::recv(client, request, sizeof request, 0) > 0 && ++m_requests > 1) {
            // The length told is the body's own: a longer one keeps the engine waiting for the
            // rest until the connection closes.
            std::string_view body = "<html><head><title>Back</title></head></html>";
            auto page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n" + std::string(body);
            (void)::send(client, page.data(), page.size(), MSG_NOSIGNAL);
        } else {
            linger reset { 1, 0 };
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(client);
    }

    LoopbackListener m_listener;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_requests { 0 };
    std::thread m_thread;
};

// A server on 127.0.0.1 that counts the connections it is opened and the requests it is sent, by
// path, and answers each request with a page titled after its path ("/start" is "Page start"). A
// connection the engine opens ahead of a request (a preconnect) counts as soon as it is accepted.
class CountingPageServer {
public:
    CountingPageServer()
        : m_listener(listenOnLoopback())
    {
        if (m_listener.socket >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~CountingPageServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener.socket >= 0)
            ::close(m_listener.socket);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_listener.port) + path; }
    int connections() const { return m_connections; }
    // Counts afresh: what an earlier run of the app asked is forgotten.
    void forget()
    {
        std::lock_guard lock(m_lock);
        m_paths.clear();
        m_connections = 0;
    }
    int requests() const
    {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_paths.size());
    }
    int requests(const std::string& path) const
    {
        std::lock_guard lock(m_lock);
        return static_cast<int>(std::ranges::count(m_paths, path));
    }

private:
    struct Client {
        int socket;
        std::string head;
    };

    void serve()
    {
        std::vector<Client> clients;
        while (!m_stopping) {
            std::vector<pollfd> sockets { { m_listener.socket, POLLIN, 0 } };
            for (auto& client : clients)
                sockets.push_back({ client.socket, POLLIN, 0 });
            if (::poll(sockets.data(), sockets.size(), 50) <= 0)
                continue;
            for (std::size_t index = clients.size(); index-- > 0;) {
                if (!(sockets[index + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (!read(clients[index])) {
                    ::close(clients[index].socket);
                    clients.erase(clients.begin() + static_cast<long>(index));
                }
            }
            if (sockets[0].revents & POLLIN) {
                if (int socket = ::accept(m_listener.socket, nullptr, nullptr); socket >= 0) {
                    ++m_connections;
                    clients.push_back({ socket, {} });
                }
            }
        }
        for (auto& client : clients)
            ::close(client.socket);
    }

    // Whether the connection stays open: it does until a whole request head came and was answered.
    bool read(Client& client)
    {
        char buffer[4096];
        auto received = ::recv(client.socket, buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        client.head.append(buffer, static_cast<std::size_t>(received));
        if (client.head.find("\r\n\r\n") == std::string::npos)
            return true;
        auto start = client.head.find(' ') + 1;
        auto path = client.head.substr(start, client.head.find(' ', start) - start);
        {
            std::lock_guard lock(m_lock);
            m_paths.push_back(path);
        }
        std::string body = "<html><head><title>Page " + path.substr(1) + "</title></head><body>" + path + "</body></html>";
        auto page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)::send(client.socket, page.data(), page.size(), MSG_NOSIGNAL);
        return false;
    }

    LoopbackListener m_listener;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connections { 0 };
    mutable std::mutex m_lock;
    std::vector<std::string> m_paths;
    std::thread m_thread;
};

class BrowserWindowPresenterTest : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        m_engine = platform::WebKitGTKWebEngine::create();
        if (!m_engine)
            GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
        platform::WebEngine::setDefaultEngine(m_engine);
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
        UserManager::resetShared();
        LoadingStores::shared().reset();
        // What the app installs at start.
        AppUserServices::install();
        AppTabServices::install();
        ToolbarButton::installFactory();
        AlertServices::shared().install();
        AlertAuthenticationPrompts::install();

        m_server = std::make_unique<TestHTTPServer>();
        for (std::string name : { "a", "b", "c", "d" }) {
            m_server->server().Get("/" + name, [name](const httplib::Request&, httplib::Response& response) {
                response.set_content("<html><head><title>Page " + name + "</title></head><body>" + name + "</body></html>",
                    "text/html");
            });
        }
        // A page whose link has an access key.
        m_server->server().Get("/keys", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><head><title>Page keys</title></head><body><a href=\"/b\" accesskey=\"k\">b</a></body></html>",
                "text/html");
        });
        m_server->start();
        auto& admin = UserManager::shared().adminUser().settings();
        admin.setValue(platform::Value(m_server->url("/a")), "homePage");
        admin.setValue(platform::Value(std::int64_t { 1 }), "contentForTab");
        admin.setValue(platform::Value(true), "hasTabsToolbarLarge");
    }

    void TearDown() override
    {
        auto& application = platform::Application::shared();
        if (m_app)
            application.terminate();
        GTKPresenterTest::TearDown();
        m_app.reset();
        m_server.reset();
        LoadingStores::shared().reset();
        UserManager::resetShared();
        UserServices::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        PageStores::setCurrent(nullptr);
        AlertServices::shared().uninstall();
        AuthenticationPrompts::setShared(nullptr);
        platform::WebEngine::setDefaultEngine(nullptr);
        m_engine.reset();
        FavoriteBookmarks::setLookup({});
        commandScreenMakers() = {};
        platform::RunLoop::main().runUntilIdle();
        platform::AppContainer::setRoot({});
    }

    // Launches the app with the browser's panes and shows its window, with the addresses of its
    // command line; the window's pane.
    BrowserViewController* launchAndShow(const std::vector<std::string>& addresses = {})
    {
        m_app = std::make_unique<AppDelegate>(AppDelegate::Configuration { .paneFactory = BrowserViewController::paneFactory(),
            .sessionsFile = m_root / std::string(SceneSessionStore::kFileName) });
        auto& application = platform::Application::shared();
        application.setDelegate(m_app.get());
        if (!application.launch())
            return nullptr;
        m_app->reconnectSessions(application);
        auto scenes = application.connectedScenes();
        if (scenes.empty())
            return nullptr;
        if (!addresses.empty())
            handOver(addresses);
        auto& window = scenes.front()->windows().front();
        window->setFrame({ 0, 0, 1000, 700 });
        if (!present(window))
            return nullptr;
        auto* root = SceneDelegate::rootController(*scenes.front());
        for (auto& child : root->children()) {
            if (auto* pane = dynamic_cast<BrowserViewController*>(child.get()))
                return pane;
        }
        return nullptr;
    }

    // Serves a page of the title and body at the path, makes it the home page and launches the
    // app: the window's pane once it shows that page, nothing when it does not.
    BrowserViewController* launchShowingPage(const std::string& path, const std::string& title, const std::string& body)
    {
        auto html = "<html><head><title>" + title + "</title></head>" + body + "</html>";
        m_server->server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
        UserManager::shared().adminUser().settings().setValue(platform::Value(m_server->url(path)), "homePage");
        auto* pane = launchAndShow();
        return pane && showsPage(*pane, title) ? pane : nullptr;
    }

    // Addresses another program hands to the app, which opens them in its window as the system's
    // hand-over does.
    void handOver(const std::vector<std::string>& addresses)
    {
        std::vector<platform::OpenURLContext> contexts;
        for (auto& address : addresses)
            contexts.push_back({ address, std::nullopt });
        auto* scene = platform::Application::shared().connectedScenes().front();
        scene->delegate()->openURLContexts(*scene, contexts);
    }

    // Ends the app as quitting does, ready to start it again on the same data.
    void quit()
    {
        auto& application = platform::Application::shared();
        application.terminate();
        application.reset();
        m_app.reset();
        platform::RunLoop::main().runUntilIdle();
        UserManager::resetShared();
        LoadingStores::shared().reset();
        AppUserServices::install();
    }

    // Ends the app as quitting does and starts it again on the same data; the window's pane.
    BrowserViewController* relaunch()
    {
        quit();
        return launchAndShow();
    }

    // The control a person touches inside the first button of the command in the pane's bars.
    static platform::View* barControl(BrowserViewController& pane, ToolbarItemType type)
    {
        auto buttons = pane.toolbarButtons(type);
        return buttons.empty() ? nullptr : buttons.front()->viewWithTag(ToolbarButton::tagOf(type));
    }

    // A click on a button in the pane's bars.
    void press(BrowserViewController& pane, ToolbarItemType type)
    {
        auto* control = barControl(pane, type);
        ASSERT_NE(control, nullptr);
        click(widgetFor(*control));
    }

    // A click on the bar's address field opens the address entry; the address typed there and
    // confirmed with Return loads in the active tab.
    void typeAddress(BrowserViewController& pane, const std::string& address)
    {
        auto* field = barControl(pane, ToolbarItemType::addressField);
        ASSERT_NE(field, nullptr);
        // A click on a text widget is GTK's own: it gives the widget the focus.
        auto* shown = widgetFor(*field);
        auto* barText = shown ? findOfType(shown, GTK_TYPE_TEXT) : nullptr;
        ASSERT_NE(barText, nullptr);
        gtk_widget_grab_focus(barText);
        GtkWidget* text = nullptr;
        ASSERT_TRUE(settle([&] {
            auto* entry = pane.addressTextField();
            auto* widget = entry ? widgetFor(*entry->textField()) : nullptr;
            text = widget ? findOfType(widget, GTK_TYPE_TEXT) : nullptr;
            return text && gtk_widget_get_width(text) > 200;
        })) << "the address entry shows a field wide enough to type in";
        gtk_editable_delete_text(GTK_EDITABLE(text), 0, -1);
        typeInto(text, address);
        ASSERT_TRUE(settle([&] { return pane.addressTextField()->textField()->text() == address; }));
        g_signal_emit_by_name(text, "activate");
        // The entry closes and stays closed: the address field the focus may return to does not
        // open it again by itself.
        ASSERT_TRUE(settle([&] { return !pane.addressTextField(); }));
    }

    // A page of another site, or an error page, may start a new web process of the engine: on a
    // busy machine that alone takes seconds.
    static constexpr double kPageLoadSeconds = 30;

    // Where the view's widget stands in the window once it is drawn and stays there for a frame:
    // after the window changes its size (to fill the screen, or back) the bars move a few frames
    // later.
    std::optional<platform::Rect> settledPlace(platform::View& view)
    {
        std::optional<platform::Rect> place;
        bool settled = settle([&] {
            auto before = rectIn(view, rootWidget());
            settleFrame();
            place = rectIn(view, rootWidget());
            return place && place == before && picture(rootWidget()).colours(*place) > 1u;
        });
        return settled ? place : std::nullopt;
    }

    // The pane's active tab shows the page, loaded by the engine, in the address field, on screen.
    bool showsAddress(BrowserViewController& pane, const std::string& path)
    {
        return settle([&] {
            auto* tab = pane.activeTab();
            auto* webView = tab ? tab->webView() : nullptr;
            auto* field = dynamic_cast<platform::TextField*>(barControl(pane, ToolbarItemType::addressField));
            return webView && webView->url() && webView->url()->absoluteString() == m_server->url(path) && field
                && field->text().find(path) != std::string::npos;
        }, kPageLoadSeconds) && showsPage(pane, "Page " + path.substr(1));
    }

    // The presented popover (not a menu) that shows the text, or nothing (the groups screen shows
    // its add button "+").
    GtkWidget* shownPopoverWith(std::string_view text)
    {
        for (auto* child = gtk_widget_get_first_child(rootWidget()); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && !GTK_IS_POPOVER_MENU(child) && gtk_widget_get_mapped(child) && findLabel(child, text))
                return child;
        }
        return nullptr;
    }

    static std::vector<BrowserViewController*> panes(vu::ViewController& root)
    {
        std::vector<BrowserViewController*> found;
        for (auto& child : root.children()) {
            if (auto* pane = dynamic_cast<BrowserViewController*>(child.get()))
                found.push_back(pane);
        }
        return found;
    }

    bool showsPage(BrowserViewController& pane, const std::string& title)
    {
        return settle([&] {
            auto* tab = pane.activeTab();
            auto* webView = tab ? tab->webView() : nullptr;
            auto* widget = webView ? widgetFor(*webView) : nullptr;
            return webView && !webView->isLoading() && webView->title() == title && widget && gtk_widget_get_mapped(widget)
                && gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0;
        }, kPageLoadSeconds);
    }

    TemporaryFolder m_root;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<TestHTTPServer> m_server;
    std::unique_ptr<AppDelegate> m_app;
};

TEST_F(BrowserWindowPresenterTest, APersonOpensSwitchesAndClosesTabsInTheShownWindow)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    ASSERT_NE(pane->tabsBar(), nullptr);
    ASSERT_NE(pane->topToolbar(), nullptr);
    EXPECT_TRUE(widgetFor(*pane->topToolbar()));
    // The title bar names the user and the window's tabs, and follows them.
    auto titled = [&](const std::string& tabs) {
        auto expected = UserManager::shared().adminUser().name() + " — " + tabs;
        return settle([&] {
            auto* title = gtk_window_get_title(presenter().nativeWindow());
            return title && title == expected;
        });
    };
    EXPECT_TRUE(titled("1 Tab: Page a"));

    // The strip's add button opens a second tab with the home page.
    click(widgetFor(*pane->tabsBar()->addButton()));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2; }));
    EXPECT_EQ(pane->activeTabIndex(), 1);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    EXPECT_TRUE(titled("2 Tabs: Page a, Page a"));

    // A tap on the first tab's button in the strip shows that tab again.
    ASSERT_TRUE(settle([&] { return pane->tabsBar()->buttons().size() == 2; }));
    // (The click goes to the tab's item in the strip: the headless layout gives the button inside
    // the item no size of its own.)
    auto* item = pane->tabsBar()->buttons()[0]->superview()->superview();
    ASSERT_NE(item, nullptr);
    clickAt(*item);
    ASSERT_TRUE(settle([&] { return pane->activeTabIndex() == 0; }));
    EXPECT_TRUE(pane->tabs()[0]->isActive());
    EXPECT_FALSE(pane->tabs()[1]->isActive());

    // Its close control closes it; the other tab comes to the front.
    auto* close = pane->tabsBar()->buttons()[0]->closeButton();
    ASSERT_NE(close, nullptr);
    click(widgetFor(*close));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 1; }));
    EXPECT_EQ(pane->activeTabIndex(), 0);
    ASSERT_TRUE(showsPage(*pane, "Page a"));    EXPECT_TRUE(titled("1 Tab: Page a"));
}

TEST_F(BrowserWindowPresenterTest, ALinkDroppedOnATabsButtonOpensInThatTab)
{
    UserManager::shared().adminUser().settings().setValue(platform::Value(true), "supportDragForBrowser");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    click(widgetFor(*pane->tabsBar()->addButton()));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2 && pane->tabsBar()->buttons().size() == 2; }));
    ASSERT_TRUE(showsPage(*pane, "Page a"));

    // The first tab's button takes drops from other programs like a page does.
    auto& button = *pane->tabsBar()->buttons()[0];
    auto* widget = widgetFor(button);
    ASSERT_NE(widget, nullptr);
    bool hasDropTarget = false;
    auto* controllers = gtk_widget_observe_controllers(widget);
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = g_list_model_get_item(controllers, index);
        hasDropTarget = hasDropTarget || GTK_IS_DROP_TARGET_ASYNC(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    EXPECT_TRUE(hasDropTarget);
    EXPECT_GT(gtk_widget_get_width(widget), 0) << "a pointer can reach it";
    EXPECT_GT(gtk_widget_get_height(widget), 0);

    std::string list = m_server->url("/b") + "\r\n";
    platform::DropSession link(platform::dragItemsFrom("text/uri-list", platform::Data(list.begin(), list.end())));
    ASSERT_TRUE(platform::dropOnView(button, link, { 5, 5 }));
    auto* first = pane->tabs()[0];
    ASSERT_TRUE(settle([&] {
        auto* webView = first->webView();
        return webView && webView->url() && webView->url()->absoluteString() == m_server->url("/b") && !webView->isLoading();
    }, kPageLoadSeconds)) << "the dropped link loads in the tab whose button took it";
    EXPECT_EQ(pane->activeTabIndex(), 0) << "and that tab comes to the front";
    EXPECT_EQ(pane->tabs().size(), 2u);
    auto* second = pane->tabs()[1]->webView();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->url()->absoluteString(), m_server->url("/a")) << "the other tab keeps its page";
}

TEST_F(BrowserWindowPresenterTest, APersonTypesAShortcutAndAnAccessKeyOfThePage)
{
    // Control on this keyboard is the stored shortcuts' command key.
    auto& admin = UserManager::shared().adminUser().settings();
    admin.setValue(platform::Value(m_server->url("/keys")), "homePage");
    admin.setValue(platform::Value(true), "accessKeySupport");
    admin.setValue(platform::Array { platform::Dictionary { { "type", ToolbarItemType(ToolbarItemType::createTab).rawValue() },
                       { "key", "t" }, { "modifiers", static_cast<std::int64_t>(platform::kKeyModifierCommand) } } },
        "keyboardCommands");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page keys"));
    ASSERT_TRUE(settle([&] { return pane->activeTab()->accessKeyCommands().has_value(); }));

    EXPECT_TRUE(pressKey(GDK_KEY_k, GDK_ALT_MASK));
    EXPECT_TRUE(showsPage(*pane, "Page b")) << "the access key follows the link";

    EXPECT_TRUE(pressKey(GDK_KEY_t, GDK_CONTROL_MASK));
    EXPECT_TRUE(settle([&] { return pane->tabs().size() == 2; })) << "the shortcut opens a tab";
}

// The walk a person takes: typed addresses, back and forward, a second tab and twin panes, each
// through the widgets the presenter shows.
TEST_F(BrowserWindowPresenterTest, APersonTypesAddressesGoesBackAndForwardAndTurnsTwinPanesOnAndOff)
{
    auto& admin = UserManager::shared().adminUser();
    CommandLists(admin.settings())
        .storeToolbarItemsForLayout({ ToolbarItemType::back, ToolbarItemType::forward, ToolbarItemType::addressField,
                                        ToolbarItemType::twinBrowser },
            "topToolbarItems", true);
    admin.settings().setValue(platform::Value(true), "tabsToolbarShowsGroup");

    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));

    typeAddress(*pane, m_server->url("/b"));
    ASSERT_TRUE(showsAddress(*pane, "/b"));
    press(*pane, ToolbarItemType::back);
    ASSERT_TRUE(showsAddress(*pane, "/a"));
    press(*pane, ToolbarItemType::forward);
    ASSERT_TRUE(showsAddress(*pane, "/b"));

    // A second tab from the strip, sent elsewhere, with its own history.
    click(widgetFor(*pane->tabsBar()->addButton()));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2 && pane->activeTabIndex() == 1; }));
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    typeAddress(*pane, m_server->url("/c"));
    ASSERT_TRUE(showsAddress(*pane, "/c"));
    auto* back = dynamic_cast<platform::Control*>(barControl(*pane, ToolbarItemType::back));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEnabled());
    ASSERT_NE(pane->tabs()[0]->webView(), nullptr);
    EXPECT_EQ(pane->tabs()[0]->webView()->url()->absoluteString(), m_server->url("/b"));

    // A click on a tab in the strip shows it, with its own page in the address field.
    for (int index : { 0, 1, 0, 1 }) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(settle([&] { return pane->tabsBar()->buttons().size() == 2; }));
        auto* item = pane->tabsBar()->buttons()[static_cast<std::size_t>(index)]->superview()->superview();
        ASSERT_NE(item, nullptr);
        clickAt(*item);
        ASSERT_TRUE(settle([&] { return pane->activeTabIndex() == index; }));
        ASSERT_TRUE(showsAddress(*pane, index == 0 ? "/b" : "/c"));
    }

    // Tab groups from the strip's group button: a new empty group "Work", made in the groups
    // screen, shows one fresh tab; the standard tabs come back with their pages.
    ASSERT_NE(pane->tabsBar()->groupButton(), nullptr);
    GtkWidget* groups = nullptr;
    auto openGroups = [&] {
        click(widgetFor(*pane->tabsBar()->groupButton()));
        return settle([&] { return (groups = shownPopoverWith("+")); });
    };
    ASSERT_TRUE(openGroups());
    click(findButton(groups, "+"));
    GtkWidget* choice = nullptr;
    ASSERT_TRUE(settle([&] { return (choice = findLabel(rootWidget(), "New Empty Group")); }));
    clickAt(choice);
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(settle([&] { return (alert = otherWindow()); }));
    typeInto(findOfType(alert, GTK_TYPE_TEXT), "Work");
    click(findButton(alert, "OK"));
    GtkWidget* work = nullptr;
    ASSERT_TRUE(settle([&] { return !otherWindow() && (work = findLabel(shownPopoverWith("+"), "Work")); }));
    clickAt(work);
    ASSERT_TRUE(settle([&] { return !shownPopoverWith("+") && pane->tabs().size() == 1; }));
    EXPECT_FALSE(pane->currentGroup().empty()) << "the pane shows the new group";
    ASSERT_TRUE(showsPage(*pane, "Page a"));

    ASSERT_TRUE(openGroups());
    GtkWidget* standard = nullptr;
    ASSERT_TRUE(settle([&] { return (standard = findLabel(groups, "Tabs")); }));
    clickAt(standard);
    ASSERT_TRUE(settle([&] { return !shownPopoverWith("+") && pane->tabs().size() == 2; }));
    EXPECT_EQ(pane->currentGroup(), "");
    ASSERT_TRUE(showsAddress(*pane, pane->activeTabIndex() == 0 ? "/b" : "/c"));

    // Twin panes: a second pane beside the first, each shown with its page; off again, one.
    auto* root = dynamic_cast<vu::ViewController*>(pane->parent());
    ASSERT_NE(root, nullptr);
    press(*pane, ToolbarItemType::twinBrowser);
    ASSERT_TRUE(settle([&] { return panes(*root).size() == 2; }));
    auto* second = panes(*root)[1];
    ASSERT_TRUE(showsPage(*second, "Page a"));
    ASSERT_TRUE(showsAddress(*pane, "/c"));
    auto* first = widgetFor(pane->view());
    auto* other = widgetFor(second->view());
    ASSERT_TRUE(first && other);
    EXPECT_GT(gtk_widget_get_width(first), 0);
    EXPECT_GT(gtk_widget_get_width(other), 0);
    typeAddress(*second, m_server->url("/d"));
    ASSERT_TRUE(showsAddress(*second, "/d"));
    press(*pane, ToolbarItemType::twinBrowser);
    ASSERT_TRUE(settle([&] { return panes(*root).size() == 1; }));
    ASSERT_TRUE(showsAddress(*panes(*root).front(), "/c"));
}

// The window as a person sizes it: dragged larger, maximised and back, each time laid out for
// the room it has with a toolbar that shows its icons and takes clicks; the next start shows it
// at the size it had.
TEST_F(BrowserWindowPresenterTest, APersonResizesAndMaximizesTheWindowAndFindsItsSizeAtTheNextStart)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    typeAddress(*pane, m_server->url("/b"));
    ASSERT_TRUE(showsAddress(*pane, "/b"));

    auto* native = presenter().nativeWindow();
    auto fillsTheWindow = [&](platform::Size size) {
        return settle([&] {
            auto* page = widgetFor(*pane->activeTab()->webView());
            return window().bounds().size == size && pane->view().frame().size == size && page
                && gtk_widget_get_width(page) == static_cast<int>(size.width);
        });
    };
    // The toolbar's button shows its icon where it stands, and a click there reaches it.
    auto clickShownButton = [&](ToolbarItemType type) {
        auto* control = barControl(*pane, type);
        ASSERT_NE(control, nullptr);
        auto place = rectIn(*control, rootWidget());
        ASSERT_TRUE(place);
        EXPECT_GT(picture(rootWidget()).darkPixels(*place), 10) << "the button's icon is drawn";
        auto* shown = widgetFor(*control);
        auto* picked = gtk_widget_pick(rootWidget(), place->midX(), place->midY(), GTK_PICK_DEFAULT);
        ASSERT_TRUE(picked && (picked == shown || gtk_widget_is_ancestor(picked, shown))) << "nothing covers the button";
        click(shown);
    };

    gtk_window_set_default_size(native, 1200, 800);
    ASSERT_TRUE(fillsTheWindow({ 1200, 800 }));
    clickShownButton(ToolbarItemType::back);
    ASSERT_TRUE(showsAddress(*pane, "/a"));

    maximizeAsAWindowManager(true);
    // The window is told it is maximised before it gets the screen's size, a frame later.
    ASSERT_TRUE(settle([&] { return gtk_window_is_maximized(native) && gtk_widget_get_width(GTK_WIDGET(native)) > 1200; }));
    auto screen = platform::Size { static_cast<double>(gtk_widget_get_width(GTK_WIDGET(native))),
        static_cast<double>(gtk_widget_get_height(GTK_WIDGET(native))) };
    ASSERT_TRUE(fillsTheWindow(screen));
    clickShownButton(ToolbarItemType::forward);
    ASSERT_TRUE(showsAddress(*pane, "/b"));

    maximizeAsAWindowManager(false);
    ASSERT_TRUE(fillsTheWindow({ 1200, 800 }));
    gtk_window_set_default_size(native, 900, 640);
    ASSERT_TRUE(fillsTheWindow({ 900, 640 }));

    pane = relaunch();
    ASSERT_NE(pane, nullptr);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(presenter().nativeWindow(), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 640);
    EXPECT_TRUE(fillsTheWindow({ 900, 640 }));
}

// Fullscreen has its ways out: its own icon in the fullscreen bar, Escape and F11, and the
// icons are there after a restart in fullscreen too, also when the app was quit the moment F11
// was pressed (its change still waiting to be saved): the window then comes back with the bars
// the user had.
TEST_F(BrowserWindowPresenterTest, APersonLeavesFullscreenByItsIconByEscapeAndByF11)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    X11FullscreenAnswers windowManager(presenter().nativeWindow());
    // The pane's mode, and whether the window fills the screen (F11 makes it; the command leaves
    // the window as it is).
    auto isFullscreen = [&](bool on, bool fillsScreen = false) {
        return settle([&] {
            windowManager.answer();
            return pane->fullscreenMode() == on && (on ? !pane->tabsBar() : pane->tabsBar() != nullptr)
                && static_cast<bool>(gtk_window_is_fullscreen(presenter().nativeWindow())) == fillsScreen;
        });
    };
    // The fullscreen bar's own button shows (faintly, as its transparency setting says) and
    // takes the click that ends fullscreen.
    auto leaveByItsIcon = [&](std::string_view when) {
        SCOPED_TRACE(when);
        auto* control = barControl(*pane, ToolbarItemType::fullscreen);
        ASSERT_NE(control, nullptr);
        // The bar comes in on a later frame than the mode's change.
        EXPECT_TRUE(settledPlace(*control)) << "the icon is drawn";
        click(widgetFor(*control));
        ASSERT_TRUE(isFullscreen(false));
    };

    press(*pane, ToolbarItemType::fullscreen);
    ASSERT_TRUE(isFullscreen(true));
    leaveByItsIcon("the command's fullscreen");

    press(*pane, ToolbarItemType::fullscreen);
    ASSERT_TRUE(isFullscreen(true));
    EXPECT_TRUE(pressKey(GDK_KEY_Escape, GdkModifierType(0)));
    ASSERT_TRUE(isFullscreen(false));
    EXPECT_FALSE(pressKey(GDK_KEY_Escape, GdkModifierType(0))) << "outside fullscreen Escape is the page's";

    // F11 fills the screen; Escape and the icon leave fullscreen and give the window back.
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(isFullscreen(true, true));
    EXPECT_TRUE(pressKey(GDK_KEY_Escape, GdkModifierType(0)));
    ASSERT_TRUE(isFullscreen(false));
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(isFullscreen(true, true));
    leaveByItsIcon("F11's fullscreen");

    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(isFullscreen(true, true));
    pane = relaunch();
    ASSERT_NE(pane, nullptr);
    X11FullscreenAnswers nextWindowManager(presenter().nativeWindow());
    auto again = [&](bool on, bool fillsScreen) {
        return settle([&] {
            nextWindowManager.answer();
            return pane->fullscreenMode() == on && static_cast<bool>(gtk_window_is_fullscreen(presenter().nativeWindow())) == fillsScreen;
        });
    };
    ASSERT_TRUE(again(true, false)) << "the mode comes back, the window keeps its place";
    EXPECT_TRUE(UserManager::shared().adminUser().settings().boolForKey("fullscreenMode"))
        << "the user's stored mode agrees with the window";
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(again(true, true)) << "F11 in fullscreen mode fills the screen";
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(again(false, false));
}

// In fullscreen the bars float over the page: the page is laid out below them, so its heading
// stands wholly below the lowest button of the top bar and under none of the buttons. Outside
// fullscreen nothing moves, and with the icons hidden the page starts at the top again.
TEST_F(BrowserWindowPresenterTest, TheFullscreenBarsLeaveThePagesHeadingReadable)
{
    auto* pane = launchShowingPage("/heading", "Heading",
        "<body style='margin:0'><h1 id='heading' style='margin:8px'>Red site heading</h1><p>text</p></body>");
    ASSERT_NE(pane, nullptr);
    auto& page = *pane->activeTab()->webView();
    // The heading's rectangle as the page's script measures it, in the engine widget's
    // coordinates mapped to the window's.
    auto heading = [&]() -> std::optional<platform::Rect> {
        std::optional<platform::Value> measured;
        page.evaluateJavaScript("(function () { var r = document.getElementById('heading').getBoundingClientRect();"
                                " return [r.left, r.top, r.width, r.height]; })()",
            std::nullopt, platform::ContentWorld::page(), [&](platform::Expected<platform::Value> answer) {
                measured = answer ? *answer : platform::Value();
            });
        auto* shown = widgetFor(page);
        auto* engineView = shown ? gtk_widget_get_first_child(shown) : nullptr;
        bool answered = settle([&] { return measured.has_value(); });
        if (!answered || !engineView || !measured->array() || measured->array()->size() != 4)
            return std::nullopt;
        double zoom = page.pageZoom() * page.scrollView().zoomScale();
        auto number = [&](std::size_t index) { return (*measured->array())[index].realValue() * zoom; };
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(number(0)), static_cast<float>(number(1)));
        graphene_point_t inWindow;
        if (!gtk_widget_compute_point(engineView, rootWidget(), &origin, &inWindow))
            return std::nullopt;
        return platform::Rect { { inWindow.x, inWindow.y }, { number(2), number(3) } };
    };
    auto pageTop = [&] {
        auto place = rectIn(page, rootWidget());
        return place ? place->minY() : -1;
    };
    // The shown buttons of a bar, where GTK shows them.
    auto buttons = [&](BrowserToolbar* bar) {
        std::vector<platform::Rect> places;
        for (auto& button : bar ? bar->buttons() : std::vector<std::shared_ptr<ToolbarElement>> {}) {
            auto place = button->isHidden() ? std::nullopt : rectIn(*button, rootWidget());
            if (place && !place->isEmpty())
                places.push_back(*place);
        }
        return places;
    };
    auto readable = [&] {
        auto text = heading();
        auto top = buttons(pane->topToolbar());
        if (!text || top.empty())
            return false;
        double lowest = std::ranges::max(top, {}, &platform::Rect::maxY).maxY();
        auto all = top;
        std::ranges::copy(buttons(pane->bottomToolbar()), std::back_inserter(all));
        return text->minY() >= lowest && std::ranges::none_of(all, [&](auto& button) { return button.intersects(*text); });
    };
    auto startsThePage = [&] {
        auto text = heading();
        return text && std::abs(text->minY() - pageTop() - 8) < 1;
    };

    auto before = heading();
    ASSERT_TRUE(before);
    EXPECT_TRUE(startsThePage()) << "outside fullscreen the page has the whole tab";
    EXPECT_EQ(page.obscuredContentInsets(), platform::EdgeInsets {});

    X11FullscreenAnswers windowManager(presenter().nativeWindow());
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    EXPECT_TRUE(settle([&] {
        windowManager.answer();
        return pane->fullscreenMode() && gtk_window_is_fullscreen(presenter().nativeWindow()) && readable();
    })) << "the heading lies below the floating buttons";

    // The icons' toggle (which the default bars do not offer) hides them.
    UserManager::shared().adminUser().settings().setShowFullscreenIcons(false);
    pane->performAction(ToolbarItemType::hideFullscreenIcons);
    EXPECT_TRUE(settle([&] { return startsThePage(); })) << "with the icons hidden the page starts at the top";
    pane->performAction(ToolbarItemType::showFullscreenIcons);
    EXPECT_TRUE(settle([&] { return readable(); }));

    EXPECT_TRUE(pressKey(GDK_KEY_Escape, GdkModifierType(0)));
    EXPECT_TRUE(settle([&] {
        windowManager.answer();
        auto text = heading();
        return !pane->fullscreenMode() && text && std::abs(text->minY() - before->minY()) < 1 && startsThePage();
    })) << "back in the window the heading is where it was";
}

// The page keeps the keyboard across fullscreen: what the person types after F11, after Escape
// and after the fullscreen icon goes on into the page's field.
TEST_F(BrowserWindowPresenterTest, ThePageKeepsTheKeyboardAcrossFullscreen)
{
    auto* pane = launchShowingPage("/field", "Field", "<body><input id='field' autofocus></body>");
    ASSERT_NE(pane, nullptr);
    auto* native = presenter().nativeWindow();
    auto& page = *pane->activeTab()->webView();
    X11FullscreenAnswers windowManager(native);
    auto fieldText = [&] {
        std::optional<std::string> text;
        page.evaluateJavaScript("document.getElementById('field').value", std::nullopt, platform::ContentWorld::page(),
            [&](platform::Expected<platform::Value> answer) {
                text = answer && answer->string() ? *answer->string() : "?";
            });
        return settle([&] { return text.has_value(); }) ? *text : "?";
    };
    auto hasKeyboard = [&] {
        auto* shown = widgetFor(page);
        auto* focus = gtk_root_get_focus(GTK_ROOT(native));
        return window().firstResponder() == &page && shown && focus && gtk_widget_is_ancestor(focus, shown);
    };
    auto fullscreen = [&](bool on) {
        return settle([&] {
            windowManager.answer();
            return pane->fullscreenMode() == on && static_cast<bool>(gtk_window_is_fullscreen(native)) == on;
        });
    };
    auto typeInto = [&](unsigned key, const std::string& expected) {
        EXPECT_TRUE(settle(hasKeyboard)) << "the page has the keyboard";
        ASSERT_TRUE(x11TypeKey(native, key));
        EXPECT_TRUE(settle([&] { return fieldText() == expected; })) << fieldText();
    };

    typeInto(GDK_KEY_a, "a");
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_F11));
    ASSERT_TRUE(fullscreen(true));
    typeInto(GDK_KEY_b, "ab");
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_Escape));
    ASSERT_TRUE(fullscreen(false));
    typeInto(GDK_KEY_c, "abc");

    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_F11));
    ASSERT_TRUE(fullscreen(true));
    // A click of the person's mouse on the fullscreen bar's icon, where it is drawn.
    auto* icon = barControl(*pane, ToolbarItemType::fullscreen);
    ASSERT_NE(icon, nullptr);
    auto place = settledPlace(*icon);
    ASSERT_TRUE(place);
    mouseClick(rootWidget(), place->midX(), place->midY());
    ASSERT_TRUE(fullscreen(false)) << "the icon leaves fullscreen";
    typeInto(GDK_KEY_d, "abcd");
}

// In twin panes the window fills the screen while the pane that has the focus is in the fullscreen
// F11 entered, and follows the focus from pane to pane.
TEST_F(BrowserWindowPresenterTest, InTwinPanesTheWindowFollowsTheFullscreenOfThePaneWithTheFocus)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto* root = dynamic_cast<vu::ViewController*>(pane->parent());
    ASSERT_NE(root, nullptr);
    pane->performAction(ToolbarItemType::twinBrowser);
    ASSERT_TRUE(settle([&] { return panes(*root).size() == 2; }));
    auto* second = panes(*root)[1];
    ASSERT_TRUE(showsPage(*second, "Page a"));
    X11FullscreenAnswers windowManager(presenter().nativeWindow());
    auto fillsScreen = [&](bool on) {
        return settle([&] {
            windowManager.answer();
            return static_cast<bool>(gtk_window_is_fullscreen(presenter().nativeWindow())) == on;
        });
    };

    pane->focusActiveTab();
    ASSERT_EQ(root->currentBrowserPane(), pane);
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    ASSERT_TRUE(pane->fullscreenMode());
    ASSERT_TRUE(fillsScreen(true));
    root->focusOtherBrowserController();
    ASSERT_EQ(root->currentBrowserPane(), second);
    EXPECT_TRUE(fillsScreen(false)) << "the other pane has the focus";
    root->focusOtherBrowserController();
    ASSERT_EQ(root->currentBrowserPane(), pane);
    EXPECT_TRUE(fillsScreen(true));
    EXPECT_TRUE(pressKey(GDK_KEY_F11, GdkModifierType(0)));
    EXPECT_TRUE(fillsScreen(false));
    EXPECT_FALSE(pane->fullscreenMode());
}

// A new tab opened by its key takes the keyboard: with "contentForTab" 3 the address entry opens
// and what the person types next goes into it; with a blank page the new tab's page has the focus.
TEST_F(BrowserWindowPresenterTest, ANewTabOpenedByItsKeyTakesTheKeyboard)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto* native = presenter().nativeWindow();
    auto& settings = UserManager::shared().adminUser().settings();
    settings.setValue(platform::Value(std::int64_t { 3 }), "contentForTab");
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_t, GDK_KEY_Control_L));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2 && pane->addressTextField(); }));
    for (auto key : { GDK_KEY_a, GDK_KEY_b, GDK_KEY_c })
        ASSERT_TRUE(x11TypeKey(native, key));
    EXPECT_TRUE(settle([&] { return pane->addressTextField() && pane->addressTextField()->textField()->text() == "abc"; }))
        << "what the person types is in the address entry";
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_Escape));
    ASSERT_TRUE(settle([&] { return !pane->addressTextField(); }));

    settings.setValue(platform::Value(std::int64_t { 0 }), "contentForTab");
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_t, GDK_KEY_Control_L));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 3 && pane->activeTabIndex() == 2 && pane->activeTab()->webView(); }));
    auto* page = pane->activeTab()->webView();
    EXPECT_TRUE(settle([&] {
        auto* shown = widgetFor(*page);
        auto* focus = gtk_root_get_focus(GTK_ROOT(native));
        return window().firstResponder() == page && shown && focus && gtk_widget_is_ancestor(focus, shown);
    })) << "the new tab's page has the keyboard";
}

// A page another program adds to the start page (the "addquickstarter" command) shows at once on
// the start page the tab shows, without a reload.
TEST_F(BrowserWindowPresenterTest, ATileAddedFromOutsideShowsOnTheOpenStartPage)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto* tab = pane->activeTab();
    tab->load(*WebURL::create("quickstarter:"));
    ASSERT_TRUE(showsPage(*pane, "Quickstarter"));
    auto tiles = [&](std::string_view title) {
        std::optional<std::int64_t> count;
        tab->evaluateJavaScript("document.querySelectorAll('.tile[title=\"" + std::string(title) + "\"]').length", std::nullopt,
            platform::ContentWorld::page(), [&](platform::Expected<platform::Value> answer) {
                count = answer && answer->isInteger() ? answer->integerValue() : -1;
            });
        return settle([&] { return count.has_value(); }) ? *count : -1;
    };
    ASSERT_EQ(tiles("Added"), 0);
    AppPageStores::install();
    performCallbackURL(*platform::URL::create("x-vureduvaraz://x-callback-url/addquickstarter?url="
                           + platform::percentEncode(m_server->url("/b"), platform::URLCharacterSet::urlHostAllowed().removing(":/")) + "&title=Added"),
        &UserManager::shared().adminUser(), pane);
    EXPECT_TRUE(settle([&] { return tiles("Added") == 1; }));
    EXPECT_EQ(tab->webView()->title(), "Quickstarter") << "the page was not loaded again";
}

// A page that cannot load shows the error page with the address kept in the address field, and
// a reload tries the address again.
TEST_F(BrowserWindowPresenterTest, AFailedLoadShowsTheErrorPageAndAReloadTriesAgain)
{
    FailingOnceServer failingOnce;
    ASSERT_GT(failingOnce.port(), 0);

    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    // The engine names the error page as soon as the tab asks for it; until it is shown, the
    // earlier error page, with the same title, is still the one on screen (committed).
    auto showsErrorPageFor = [&](const std::string& address) {
        return settle([&] {
            auto* webView = pane->activeTab()->webView();
            auto* field = dynamic_cast<platform::TextField*>(barControl(*pane, ToolbarItemType::addressField));
            auto shown = webView ? webView->backForwardList().currentItem() : nullptr;
            return webView && !webView->isLoading() && webView->url() && webView->url()->scheme() == "error"
                && shown && shown->url() == *webView->url() && webView->title() == "Cannot open page" && field
                && field->text() == address;
        }, kPageLoadSeconds);
    };

    auto refused = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/gone";
    typeAddress(*pane, refused);
    EXPECT_TRUE(showsErrorPageFor(refused)) << "a refused connection";
    auto reset = "http://127.0.0.1:" + std::to_string(failingOnce.port()) + "/reset";
    typeAddress(*pane, reset);
    EXPECT_TRUE(showsErrorPageFor(reset)) << "a connection broken off";
    EXPECT_TRUE(pressKey(GDK_KEY_F5, GdkModifierType(0)));
    EXPECT_TRUE(showsPage(*pane, "Back")) << "the reload tries the address again";
    EXPECT_GE(failingOnce.requests(), 2);

    // The engine loads nothing from a port of another protocol (1 is tcpmux), and says so only
    // with an empty page.
    std::string otherProtocol = "http://127.0.0.1:1/gone";
    typeAddress(*pane, otherProtocol);
    EXPECT_TRUE(showsErrorPageFor(otherProtocol)) << "a port the engine refuses";

    typeAddress(*pane, m_server->url("/b"));
    EXPECT_TRUE(showsAddress(*pane, "/b")) << "the next address loads";
}

// A page's window opens as a tab of the window, with its opener: by script only while the user
// lets pages open windows, from a link with a target at any time.
TEST_F(BrowserWindowPresenterTest, APagesWindowOpensAsATabWhenTheUserLetsIt)
{
    m_server->server().Get("/opener", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><body><script>document.title = window.open('/child') ? 'Opened' : 'Refused'</script></body></html>", "text/html");
    });
    m_server->server().Get("/link", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Link</title></head><body><a id=l target=_blank href=/child>x</a>"
                             "<script>document.getElementById('l').click()</script></body></html>",
            "text/html");
    });
    m_server->server().Get("/child", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><body><script>document.title = window.opener ? 'With opener' : 'Alone'</script></body></html>", "text/html");
    });
    auto& settings = UserManager::shared().adminUser().settings();
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));

    typeAddress(*pane, m_server->url("/opener"));
    ASSERT_TRUE(showsPage(*pane, "Refused")) << "refused while pages may not open windows";
    EXPECT_EQ(pane->tabs().size(), 1u);

    typeAddress(*pane, m_server->url("/link"));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2; })) << "a link with a target opens a tab";
    EXPECT_TRUE(showsPage(*pane, "Alone")) << "such a link does not give its opener";
    click(widgetFor(*pane->tabsBar()->buttons()[1]->closeButton()));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 1; }));

    settings.setValue(platform::Value(true), "canOpenPopups");
    typeAddress(*pane, m_server->url("/opener"));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2; }));
    EXPECT_TRUE(showsPage(*pane, "With opener"));
}

// The page's menu of a link, as a person opens it on the desktop: a secondary click shows it at
// once, a long press too, each drawn on the screen; its entries act on the link.
TEST_F(BrowserWindowPresenterTest, ASecondaryClickOrALongPressOnALinkShowsItsMenu)
{
    auto* pane = launchShowingPage("/links", "Links",
        "<body style='margin:0'><a href='/b' style='display:block;font-size:40px;padding:20px'>Big link</a></body>");
    ASSERT_NE(pane, nullptr);
    auto* page = widgetFor(*pane->activeTab()->webView());
    auto entry = ToolbarItemType(ToolbarItemType::openInBackgroundTab).listTitle();
    // The shown menu's popover, drawn on the screen with its entries.
    auto shownMenu = [&]() -> GtkWidget* {
        GtkWidget* menu = nullptr;
        if (!settle([&] { return (menu = shownPopoverWith(entry)); }))
            return nullptr;
        // The popover is laid out and drawn on frames after it shows.
        EXPECT_TRUE(settle([&] {
            auto place = screenRectOf(menu);
            return place && screen().darkPixels(*place) > 500;
        })) << "the menu is drawn";
        return menu;
    };

    mouseClick(page, 60, 40, GDK_BUTTON_SECONDARY);
    auto* menu = shownMenu();
    ASSERT_TRUE(menu) << "a secondary click shows the link's menu";
    clickAt(findLabel(menu, entry));
    ASSERT_TRUE(settle([&] { return pane->tabs().size() == 2 && !shownPopoverWith(entry); }));
    EXPECT_EQ(pane->activeTabIndex(), 0);

    ASSERT_TRUE(mouseHold(page, 60, 40, [&] { return shownPopoverWith(entry) != nullptr; })) << "a long press shows it";
    EXPECT_TRUE(shownMenu());
}

// The question about an untrusted server, as a person answers it: Return is its safe answer,
// the certificate's details bring the question back when they close, the answer loads the page,
// and the window's keys work afterwards.
TEST_F(BrowserWindowPresenterTest, TheUntrustedServerQuestionStaysUntilAnsweredAndReturnIsItsSafeAnswer)
{
    TestCertificates certificates(m_root / "Certificates");
    TestHTTPServer untrusted(certificates.selfSignedCertificateFile, certificates.selfSignedKeyFile);
    untrusted.server().Get("/s", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Untrusted</title></head><body>s</body></html>", "text/html");
    });
    untrusted.start();
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto question = [&] {
        GtkWidget* alert = nullptr;
        settle([&] { return (alert = otherWindow()) && findButton(alert, localizedString("Never")); });
        return alert;
    };

    typeAddress(*pane, untrusted.url("/s"));
    auto* alert = question();
    ASSERT_TRUE(alert);
    auto* focus = gtk_root_get_focus(GTK_ROOT(alert));
    EXPECT_EQ(focus, findButton(alert, localizedString("No"))) << "Return answers No";
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(alert)), findButton(alert, localizedString("No")));

    click(findButton(alert, localizedString("CertInfo")));
    GtkWidget* details = nullptr;
    ASSERT_TRUE(settle([&] { return !otherWindow() && (details = shownPopoverWith(localizedString("CertVersion"))); }));
    // The details point where the question stood, at the middle of the pane, not at its corner.
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(details), &pointing));
    auto paneRect = pane->view().convertRect(pane->view().bounds(), &window());
    EXPECT_NEAR(pointing.x + pointing.width / 2.0, paneRect.midX(), 2);
    EXPECT_NEAR(pointing.y + pointing.height / 2.0, paneRect.midY(), 12);
    gtk_popover_popdown(GTK_POPOVER(details));
    alert = question();
    ASSERT_TRUE(alert) << "closing the details brings the question back";
    click(findButton(alert, localizedString("Yes")));
    EXPECT_TRUE(showsPage(*pane, "Untrusted"));

    EXPECT_TRUE(pressKey(GDK_KEY_t, GDK_CONTROL_MASK));
    EXPECT_TRUE(settle([&] { return pane->tabs().size() == 2; })) << "Ctrl+T still opens a tab";
    EXPECT_TRUE(pressKey(GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_TRUE(settle([&] { return pane->addressTextField() != nullptr; })) << "Ctrl+L still opens the address entry";
}

// GTK's inspector keys (Ctrl+Shift+I, Ctrl+Shift+D) open nothing, wherever no shortcut of the
// browser takes them: in the address entry, where the browser offers none and the keys go to the
// field; in the settings, over which the window's shortcuts rest; on a page.
TEST_F(BrowserWindowPresenterTest, GTKsInspectorKeysOpenNothingInTheAddressEntryTheSettingsOrOnAPage)
{
    installSettingsScreens();
    installDownloadsInterface();
    // The news after an update would stand over the window.
    NewInAppScreen::setCurrent(nullptr);
    // Downloads opens at its button.
    CommandLists(UserManager::shared().adminUser().settings())
        .storeToolbarItemsForLayout({ ToolbarItemType::addressField, ToolbarItemType::downloads }, "topToolbarItems", true);
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto* native = presenter().nativeWindow();
    // F12, typed after them, tells when GTK has handled the keys before it.
    int markers = 0;
    auto* marker = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(marker, GTK_PHASE_CAPTURE);
    g_signal_connect(marker, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
        if (keyval == GDK_KEY_F12)
            ++*static_cast<int*>(data);
        return FALSE;
    }), &markers);
    gtk_widget_add_controller(GTK_WIDGET(native), marker);
    auto typeInspectorKeys = [&](std::initializer_list<guint> keys) {
        for (auto key : keys)
            ASSERT_TRUE(x11TypeKeyHolding(native, key, { GDK_KEY_Control_L, GDK_KEY_Shift_L }));
        int before = markers;
        ASSERT_TRUE(x11TypeKey(native, GDK_KEY_F12));
        ASSERT_TRUE(settle([&] { return markers > before; }));
    };
    // The downloads browser among the screens presented over the pane.
    auto showsDownloads = [](BrowserViewController& pane) {
        for (auto* shown = pane.presentedViewController(); shown; shown = shown->presentedViewController()) {
            auto* navigation = dynamic_cast<platform::NavigationController*>(shown);
            for (auto& screen : navigation ? navigation->viewControllers() : std::vector<std::shared_ptr<platform::ViewController>> {}) {
                if (dynamic_cast<DownloadManagerViewController*>(screen.get()))
                    return true;
            }
            if (dynamic_cast<DownloadManagerViewController*>(shown))
                return true;
        }
        return false;
    };
    auto shownWindows = [] {
        auto* windows = gtk_window_get_toplevels();
        int shown = 0;
        for (guint index = 0; index < g_list_model_get_n_items(windows); ++index) {
            auto* window = GTK_WIDGET(g_list_model_get_item(windows, index));
            shown += gtk_widget_get_visible(window) ? 1 : 0;
            g_object_unref(window);
        }
        return shown;
    };

    // The address entry: the keys type nothing there, and the letter after them reaches it.
    auto* field = barControl(*pane, ToolbarItemType::addressField);
    ASSERT_NE(field, nullptr);
    gtk_widget_grab_focus(findOfType(widgetFor(*field), GTK_TYPE_TEXT));
    ASSERT_TRUE(settle([&] {
        auto* entry = pane->addressTextField();
        auto* widget = entry ? widgetFor(*entry->textField()) : nullptr;
        auto* text = widget ? findOfType(widget, GTK_TYPE_TEXT) : nullptr;
        return text && gtk_widget_has_focus(text);
    }));
    gtk_editable_delete_text(GTK_EDITABLE(findOfType(widgetFor(*pane->addressTextField()->textField()), GTK_TYPE_TEXT)), 0, -1);
    typeInspectorKeys({ GDK_KEY_d, GDK_KEY_i });
    ASSERT_TRUE(pane->addressTextField());
    EXPECT_EQ(pane->addressTextField()->textField()->text(), "") << "the keys typed nothing";
    EXPECT_EQ(shownWindows(), 1) << "no inspector";
    EXPECT_FALSE(showsDownloads(*pane));
    ASSERT_TRUE(x11TypeKey(native, GDK_KEY_Escape));
    ASSERT_TRUE(settle([&] { return !pane->addressTextField(); }));

    // The settings.
    pane->performAction(ToolbarItemType::settings);
    platform::ViewController* settings = nullptr;
    ASSERT_TRUE(settle([&] { return (settings = pane->presentedViewController()) && settings->view().window(); }));
    typeInspectorKeys({ GDK_KEY_d, GDK_KEY_i });
    EXPECT_EQ(shownWindows(), 1) << "no inspector";
    EXPECT_EQ(pane->presentedViewController(), settings);
    EXPECT_FALSE(showsDownloads(*pane));
    settings->dismiss(false);
    ASSERT_TRUE(settle([&] { return !pane->presentedViewController(); }));

    // The page: Ctrl+Shift+I opens nothing.
    auto* page = widgetFor(*pane->activeTab()->webView());
    ASSERT_TRUE(page);
    mouseClick(page, 20, 20);
    typeInspectorKeys({ GDK_KEY_i });
    EXPECT_EQ(shownWindows(), 1) << "no inspector";
    EXPECT_FALSE(pane->presentedViewController());
    // Where the browser's shortcuts answer, Ctrl+Shift+D is its Downloads key.
    typeInspectorKeys({ GDK_KEY_d });
    EXPECT_TRUE(settle([&] { return showsDownloads(*pane); })) << "Downloads opened";
    EXPECT_EQ(shownWindows(), 1) << "no inspector";
}

// A folder opened in the bookmarks popover takes the keyboard for its own list's keys; once the
// popover closes (a click outside, Escape), the window's shortcuts answer again.
TEST_F(BrowserWindowPresenterTest, ShortcutsAnswerAfterAPopoverThatOpenedAFolderCloses)
{
    registerBookmarkServices();
    auto& settings = UserManager::shared().adminUser().settings();
    CommandLists(settings).storeToolbarItemsForLayout(
        { ToolbarItemType::bookmarks, ToolbarItemType::addressField }, "topToolbarItems", true);
    settings.setValue(platform::Array { platform::Dictionary { { "type", ToolbarItemType(ToolbarItemType::bookmarks).rawValue() },
                          { "key", "b" }, { "modifiers", static_cast<std::int64_t>(platform::kKeyModifierCommand) } } },
        "keyboardCommands");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto shownList = [&] { return shownPopoverWith(localizedString("Favorites")); };
    auto* button = dynamic_cast<platform::Button*>(barControl(*pane, ToolbarItemType::bookmarks));
    ASSERT_TRUE(button && button->currentImage());
    auto symbol = button->currentImage()->name();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            press(*pane, ToolbarItemType::bookmarks);
        else
            EXPECT_TRUE(pressKey(GDK_KEY_b, GDK_CONTROL_MASK)) << "the shortcut answers after the popover closed";
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(settle([&] { return (popover = shownList()); }));
        auto* navigation = dynamic_cast<platform::NavigationController*>(pane->presentedViewController());
        ASSERT_NE(navigation, nullptr);
        clickAt(findLabel(popover, localizedString("Favorites")));
        ASSERT_TRUE(settle([&] { return navigation->viewControllers().size() == 2; })) << "the folder opens";
        // What GTK does on a click outside the popover or on Escape.
        gtk_popover_popdown(GTK_POPOVER(popover));
        ASSERT_TRUE(settle([&] { return !pane->presentedViewController(); }));
        // The button shows its own symbol again, drawn as a picture.
        ASSERT_TRUE(button->currentImage());
        EXPECT_EQ(button->currentImage()->name(), symbol);
        EXPECT_TRUE(findOfType(widgetFor(*button), GTK_TYPE_IMAGE));
    }
}

// A long press or a secondary click on a toolbar button performs its second command (the back
// button's list of earlier pages); the release of the long press does not also click it.
TEST_F(BrowserWindowPresenterTest, ALongPressOrASecondaryClickOnBackShowsTheEarlierPagesWithoutGoingBack)
{
    registerBookmarkServices();
    CommandLists(UserManager::shared().adminUser().settings())
        .storeToolbarItemsForLayout({ ToolbarItemType::back, ToolbarItemType::addressField }, "topToolbarItems", true);
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    typeAddress(*pane, m_server->url("/b"));
    ASSERT_TRUE(showsAddress(*pane, "/b"));
    auto* back = barControl(*pane, ToolbarItemType::back);
    ASSERT_NE(back, nullptr);
    auto* widget = widgetFor(*back);
    ASSERT_NE(widget, nullptr);
    double x = gtk_widget_get_width(widget) / 2.0;
    double y = gtk_widget_get_height(widget) / 2.0;
    auto shownList = [&]() -> GtkWidget* {
        for (auto* child = gtk_widget_get_first_child(rootWidget()); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child) && findLabel(child, "Page a"))
                return child;
        }
        return nullptr;
    };

    for (bool longPress : { true, false }) {
        SCOPED_TRACE(longPress ? "long press" : "secondary click");
        if (longPress)
            EXPECT_TRUE(mouseHold(widget, x, y, [&] { return shownList(); }));
        else
            mouseClick(widget, x, y, GDK_BUTTON_SECONDARY);
        GtkWidget* list = nullptr;
        ASSERT_TRUE(settle([&] { return (list = shownList()); })) << "the list of earlier pages";
        EXPECT_EQ(pane->activeTab()->webView()->url()->absoluteString(), m_server->url("/b")) << "no step back";
        gtk_popover_popdown(GTK_POPOVER(list));
        ASSERT_TRUE(settle([&] { return !shownList() && !pane->presentedViewController(); }));
    }
}

// "Save PDF" (Ctrl+S) writes the engine's PDF of the page among the user's downloads.
TEST_F(BrowserWindowPresenterTest, SavePDFWritesAPDFOfThePageAmongTheDownloads)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto downloads = pane->user()->downloadsFolderURL();
    ASSERT_TRUE(downloads);
    auto saved = [&] {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(*downloads, error))
            files.push_back(entry.path());
        return files;
    };

    EXPECT_TRUE(pressKey(GDK_KEY_s, GDK_CONTROL_MASK));
    ASSERT_TRUE(settle([&] { return !saved().empty(); }));
    auto files = saved();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().filename(), "Page a.pdf");
    std::ifstream file(files.front(), std::ios::binary);
    std::string head(4, '\0');
    file.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
}

// The form-fill buttons come with a text field of the page, as a person clicks into it, and go
// when the field loses the focus; while it has it, the keys type into the page.
TEST_F(BrowserWindowPresenterTest, AFieldOfThePageWithTheFocusShowsTheFormFillButtons)
{
    auto* pane = launchShowingPage("/form", "Form",
        "<body style='margin:0'><input style='position:absolute;left:20px;top:20px;width:300px;height:40px'>"
        "<p style='position:absolute;left:20px;top:200px'>Text</p></body>");
    ASSERT_NE(pane, nullptr);
    auto* page = widgetFor(*pane->activeTab()->webView());

    mouseClick(page, 100, 40);
    // A new widget has no place until GTK lays the window out, a frame after it comes.
    std::optional<platform::Rect> place;
    ASSERT_TRUE(settle([&] { return pane->formFillPanel() && (place = rectIn(*pane->formFillPanel(), rootWidget())) && place->width() > 0; }));
    EXPECT_TRUE(settle([&] { return screen().darkPixels(*place) > 20; })) << "its buttons are drawn";
    EXPECT_FALSE(pressKey(GDK_KEY_z, GDK_CONTROL_MASK)) << "Ctrl+Z is the field's, not the logout shortcut";

    mouseClick(page, 400, 300);
    EXPECT_TRUE(settle([&] { return !pane->formFillPanel(); }));
    EXPECT_TRUE(pressKey(GDK_KEY_t, GDK_CONTROL_MASK)) << "the shortcuts are back";
}

// The page may report its field's focus lost and regained at once (a script that moves the focus
// away and back, the window losing the focus for a moment): the buttons move to a new panel, which
// GTK shows with them, whether or not the old panel was ever drawn.
TEST_F(BrowserWindowPresenterTest, TheFormFillButtonsComeBackWhenTheFieldsFocusIsLostAndRegained)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto& page = *pane->activeTab()->webView();
    auto shownPanel = [&]() -> std::optional<platform::Rect> {
        auto* panel = pane->formFillPanel();
        auto place = panel ? rectIn(*panel, rootWidget()) : std::nullopt;
        return place && place->width() > 0 ? place : std::nullopt;
    };
    auto drawnButtons = [&] {
        auto place = shownPanel();
        return place && screen().darkPixels(*place) > 20;
    };
    auto buttonsUnderPanel = [&] {
        auto* panel = pane->formFillPanel();
        auto* panelWidget = panel ? widgetFor(*panel) : nullptr;
        int found = 0;
        for (auto& button : pane->formFillAccessoryView().subviews()) {
            auto* widget = widgetFor(*button);
            found += widget && panelWidget && gtk_widget_is_ancestor(widget, panelWidget) && gtk_widget_get_mapped(widget);
        }
        return found;
    };

    // How far GTK got with the first panel when the focus goes and comes back.
    enum class FirstPanel { unseen, mirrored, drawn };
    for (auto first : { FirstPanel::unseen, FirstPanel::mirrored, FirstPanel::drawn }) {
        SCOPED_TRACE(first == FirstPanel::unseen ? "first panel unseen" : first == FirstPanel::mirrored ? "first panel mirrored, not drawn" : "first panel drawn");
        page.pageEditingDidChange(true);
        if (first == FirstPanel::mirrored)
            presenter().flush();
        if (first == FirstPanel::drawn)
            ASSERT_TRUE(settle(drawnButtons));
        ASSERT_NE(pane->formFillPanel(), nullptr);
        page.pageEditingDidChange(false);
        page.pageEditingDidChange(true);
        ASSERT_NE(pane->formFillPanel(), nullptr);
        EXPECT_TRUE(settle(drawnButtons)) << "its buttons are drawn";
        EXPECT_EQ(buttonsUnderPanel(), 3);
        page.pageEditingDidChange(false);
        ASSERT_TRUE(settle([&] { return !pane->formFillPanel(); }));
    }
}

// Every button that shows only a picture says on hover what it does: the command's title for its state.
TEST_F(BrowserWindowPresenterTest, IconOnlyButtonsShowTheirCommandsTitleOnHover)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto tooltipOf = [&](platform::View& view) {
        auto* widget = widgetFor(view);
        auto* text = widget ? gtk_widget_get_tooltip_text(widget) : nullptr;
        return std::string(text ? text : "");
    };
    int checked = 0;
    for (auto* bar : { pane->topToolbar(), pane->bottomToolbar() }) {
        for (auto& element : bar->buttons()) {
            auto type = element->type();
            auto* control = dynamic_cast<platform::Button*>(element->viewWithTag(ToolbarButton::tagOf(type)));
            if (!control || control->currentTitle().value_or("") != "" || !control->currentImage())
                continue;
            SCOPED_TRACE(type.rawValue());
            EXPECT_EQ(tooltipOf(*control), type.titleForState(static_cast<ToolbarButton&>(*element).stateNumber(pane->user())));
            ++checked;
        }
    }
    EXPECT_GT(checked, 5);
    EXPECT_EQ(tooltipOf(*pane->tabsBar()->addButton()), localizedString("NewTab"));
}

// A quick click on a button that also has a long-press menu is a click only: the menu stays
// closed and takes no click of the next one.
TEST_F(BrowserWindowPresenterTest, AClickOnReloadOrTheStripsAddButtonOpensNoMenu)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto anyPopover = [&]() -> GtkWidget* {
        for (auto* child = gtk_widget_get_first_child(rootWidget()); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child))
                return child;
        }
        return nullptr;
    };
    // A click, and the window's long-press gesture done with it (it may not see the release
    // a button takes, and then ends the press as a long one).
    GtkGesture* longPress = nullptr;
    auto* controllers = gtk_widget_observe_controllers(rootWidget());
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = g_list_model_get_item(controllers, index);
        if (GTK_IS_GESTURE_LONG_PRESS(controller))
            longPress = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(longPress);
    auto clickMiddleOf = [&](platform::View& view) {
        auto* widget = widgetFor(view);
        ASSERT_TRUE(widget);
        mouseClick(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
        ASSERT_TRUE(settle([&] { return !gtk_gesture_is_active(longPress); }));
    };

    // The reload button sits at the right end of the address field.
    auto* field = barControl(*pane, ToolbarItemType::addressField);
    ASSERT_NE(field, nullptr);
    platform::Button* reload = nullptr;
    std::function<void(platform::View&)> findReload = [&](platform::View& view) {
        for (auto& subview : view.subviews()) {
            auto* button = dynamic_cast<platform::Button*>(subview.get());
            if (button && (!reload || button->convertPoint({}, nullptr).x > reload->convertPoint({}, nullptr).x))
                reload = button;
            findReload(*subview);
        }
    };
    findReload(*field);
    ASSERT_NE(reload, nullptr);
    clickMiddleOf(*reload);
    EXPECT_TRUE(showsPage(*pane, "Page a"));
    EXPECT_FALSE(anyPopover()) << "the reload menu stays closed";

    for (std::size_t count : { 2u, 3u }) {
        clickMiddleOf(*pane->tabsBar()->addButton());
        EXPECT_TRUE(settle([&] { return pane->tabs().size() == count; })) << "each click opens a tab";
        EXPECT_FALSE(anyPopover()) << "the strip's menu stays closed";
    }
}

// The text-size popover is as large as its row, and shows the value and its reset whole.
TEST_F(BrowserWindowPresenterTest, TheTextSizePopoverShowsItsValueResetAndStepsWholeInsideTheWindow)
{
    // Its button last in the top bar, at the window's right edge.
    CommandLists(UserManager::shared().adminUser().settings())
        .storeToolbarItemsForLayout({ ToolbarItemType::back, ToolbarItemType::addressField, ToolbarItemType::fontsize }, "topToolbarItems", true);
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    press(*pane, ToolbarItemType::fontsize);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] { return (popover = shownPopoverWith("100 %")) && gtk_widget_get_height(popover) > 0; }));
    EXPECT_LT(gtk_widget_get_height(popover), 120) << "not the standard popover size";
    std::vector<GtkWidget*> labels;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_LABEL(widget) && *gtk_label_get_text(GTK_LABEL(widget)))
            labels.push_back(widget);
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child);
    };
    ASSERT_TRUE(settle([&] {
        labels.clear();
        collect(popover);
        return std::ranges::count_if(labels, [](GtkWidget* label) { return std::string_view(gtk_label_get_text(GTK_LABEL(label))) == "100 %"; }) == 2;
    })) << "the value and the reset button";
    EXPECT_EQ(std::ranges::count_if(labels, [](GtkWidget* label) { return g_utf8_strlen(gtk_label_get_text(GTK_LABEL(label)), -1) == 1; }), 2)
        << "the two steps' signs";
    // The steps' frames are a little narrower than their signs' glyphs: the signs show, not "…".
    for (auto* label : labels)
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) << gtk_label_get_text(GTK_LABEL(label));
    // GTK alone would let it reach past the window's edge.
    std::optional<platform::Rect> shown;
    ASSERT_TRUE(settleFrame());
    ASSERT_TRUE(settle([&] { return (shown = screenRectOf(gtk_popover_get_child(GTK_POPOVER(popover)))) && shown->width() > 0; }));
    EXPECT_GE(shown->minX(), 0);
    EXPECT_LE(shown->maxX(), gtk_widget_get_width(rootWidget()));
}

// The address field shows the page's own icon, as the page names it, in place of the globe.
TEST_F(BrowserWindowPresenterTest, TheAddressFieldShowsThePagesIcon)
{
    // A red square, as PNG.
    std::vector<guchar> red(16 * 16 * 4);
    for (std::size_t index = 0; index < red.size(); index += 4) {
        red[index] = 0xff;
        red[index + 3] = 0xff;
    }
    auto* pixels = g_bytes_new(red.data(), red.size());
    auto* texture = gdk_memory_texture_new(16, 16, GDK_MEMORY_R8G8B8A8, pixels, 16 * 4);
    auto* png = gdk_texture_save_to_png_bytes(texture);
    std::string icon(static_cast<const char*>(g_bytes_get_data(png, nullptr)), g_bytes_get_size(png));
    g_bytes_unref(png);
    g_object_unref(texture);
    g_bytes_unref(pixels);
    m_server->server().Get("/icon.png", [icon](const httplib::Request&, httplib::Response& response) {
        response.set_content(icon, "image/png");
    });
    m_server->server().Get("/e", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Page e</title><link rel=\"icon\" href=\"/icon.png\"></head><body>e</body></html>",
            "text/html");
    });

    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    typeAddress(*pane, m_server->url("/e"));
    ASSERT_TRUE(showsAddress(*pane, "/e"));
    auto* field = barControl(*pane, ToolbarItemType::addressField);
    ASSERT_NE(field, nullptr);
    // The field's one picture, at its left end.
    platform::ImageView* iconView = nullptr;
    std::function<void(platform::View&)> findIcon = [&](platform::View& view) {
        for (auto& subview : view.subviews()) {
            if (auto* image = dynamic_cast<platform::ImageView*>(subview.get()); image && !iconView)
                iconView = image;
            findIcon(*subview);
        }
    };
    findIcon(*field);
    ASSERT_NE(iconView, nullptr);
    ASSERT_TRUE(settle([&] { return iconView->image() && iconView->image()->kind() != platform::Image::Kind::Symbol; }))
        << "the page's icon takes the globe's place";
    auto redPixels = [&] {
        auto place = rectIn(*iconView, rootWidget());
        if (!place)
            return 0;
        auto shown = screen();
        int count = 0;
        for (int y = static_cast<int>(place->minY()); y < static_cast<int>(place->maxY()); ++y) {
            for (int x = static_cast<int>(place->minX()); x < static_cast<int>(place->maxX()); ++x) {
                auto colour = shown.at(x, y);
                count += colour.red > 200 && colour.green < 60 && colour.blue < 60;
            }
        }
        return count;
    };
    EXPECT_TRUE(settle([&] { return redPixels() > 50; })) << "the icon is drawn in the field";
    // Inside its button, which stands in the field.
    auto shownIcon = rectIn(*iconView, rootWidget());
    auto shownButton = rectIn(*iconView->superview(), rootWidget());
    ASSERT_TRUE(shownIcon && shownButton);
    EXPECT_TRUE(shownButton->contains(shownIcon->origin) && shownButton->contains({ shownIcon->maxX() - 1, shownIcon->maxY() - 1 }))
        << "the icon spills out of its button";
    EXPECT_GT(shownIcon->width(), 10);
}

// Ctrl+=, Ctrl+- and Ctrl+0 act on one thing (with the standard shortcuts the page's text size), so
// each undoes the other: a picture 200 pixels wide grows with Ctrl+= and is 200 again after Ctrl+0.
TEST_F(BrowserWindowPresenterTest, TheZoomKeysUndoEachOther)
{
    auto* pane = launchShowingPage("/picture", "Picture",
        "<body style='margin:0'><div style='width:200px;height:100px;background:#ff0000'></div></body>");
    ASSERT_NE(pane, nullptr);
    auto* webView = pane->activeTab()->webView();
    // The picture's width on the screen: its red along a line through its upper part.
    auto shownWidth = [&] {
        auto place = rectIn(*webView, rootWidget());
        if (!place)
            return 0;
        auto shown = screen();
        int y = static_cast<int>(place->minY()) + 40;
        int width = 0;
        for (int x = static_cast<int>(place->minX()); x < static_cast<int>(place->maxX()); ++x) {
            auto colour = shown.at(x, y);
            width += colour.red > 200 && colour.green < 60 && colour.blue < 60;
        }
        return width;
    };
    ASSERT_TRUE(settle([&] { return shownWidth() == 200; })) << shownWidth();
    struct Step {
        guint key;
        std::function<bool(int)> shows;
        const char* what;
    };
    const std::vector<Step> steps {
        { GDK_KEY_equal, [](int width) { return width > 200; }, "Ctrl+= makes it larger" },
        { GDK_KEY_0, [](int width) { return width == 200; }, "Ctrl+0 gives it its first size" },
        { GDK_KEY_minus, [](int width) { return width < 200; }, "Ctrl+- makes it smaller" },
        { GDK_KEY_equal, [](int width) { return width == 200; }, "Ctrl+= undoes Ctrl+-" },
    };
    for (auto& step : steps) {
        EXPECT_TRUE(pressKey(step.key, GDK_CONTROL_MASK)) << step.what;
        EXPECT_TRUE(settle([&] { return step.shows(shownWidth()); })) << step.what << ": " << shownWidth();
    }
}

// A page's link to a filter list asks before it subscribes, and the tab goes nowhere: the page stays
// at its address, and nothing loads in its place, whether the question is cancelled or answered.
TEST_F(BrowserWindowPresenterTest, AFilterListLinkAsksAndTheTabStartsNoNavigationOfItsOwn)
{
    std::atomic<int> listRequests { 0 };
    m_server->server().Get("/list.txt", [&listRequests](const httplib::Request&, httplib::Response& response) {
        ++listRequests;
        response.set_content("[Adblock Plus 2.0]\n! Title: Offered\n||ads.example^\n", "text/plain");
    });
    auto list = platform::percentEncode(m_server->url("/list.txt"), platform::URLCharacterSet::urlHostAllowed().removing(":/"));
    auto* pane = launchShowingPage("/offer", "Offer",
        "<body style='margin:0'><a href='abp:subscribe?location=" + list
            + "&amp;title=Offered' style='display:block;font-size:40px;padding:20px'>Subscribe</a></body>");
    ASSERT_NE(pane, nullptr);
    auto* webView = pane->activeTab()->webView();
    auto* page = widgetFor(*webView);
    ASSERT_TRUE(page);
    int navigations = 0;
    auto loads = webView->addObserver(platform::WebViewProperty::Loading, [&](platform::WebView& view, platform::WebViewProperty) {
        navigations += view.isLoading();
    });
    auto addresses = webView->addObserver(platform::WebViewProperty::URL, [&](platform::WebView&, platform::WebViewProperty) { ++navigations; });
    auto offer = m_server->url("/offer");
    auto asks = [&] {
        GtkWidget* question = nullptr;
        return settle([&] { return (question = otherWindow()) && gtk_widget_get_mapped(question) && findLabel(question, "Filters"); })
            ? question
            : nullptr;
    };

    for (auto answer : { "Cancel", "OK" }) {
        SCOPED_TRACE(answer);
        mouseClick(page, 60, 40);
        auto* question = asks();
        ASSERT_TRUE(question) << "the link asks first";
        EXPECT_EQ(listRequests, 0) << "nothing is fetched before the answer";
        auto* button = findButton(question, answer);
        ASSERT_TRUE(button);
        mouseClick(button, gtk_widget_get_width(button) / 2.0, gtk_widget_get_height(button) / 2.0);
        ASSERT_TRUE(settle([&] { return !otherWindow(); }));
        ASSERT_TRUE(settleFrame());
        EXPECT_EQ(navigations, 0) << "the tab started no navigation";
        EXPECT_FALSE(webView->isLoading());
        EXPECT_EQ(webView->url() ? webView->url()->absoluteString() : "", offer);
        EXPECT_EQ(webView->title(), "Offer");
        EXPECT_FALSE(webView->canGoBack());
    }
    EXPECT_TRUE(settle([&] { return listRequests == 1; })) << "OK subscribes to the list";
}

// Small buttons draw their pictures: GTK's own padding left the strip's plus and a tab's cross no
// room at all.
TEST_F(BrowserWindowPresenterTest, TheStripsSmallButtonsDrawTheirPictures)
{
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    ASSERT_NE(pane->tabsBar(), nullptr);
    ASSERT_FALSE(pane->tabsBar()->buttons().empty());
    for (platform::View* button : std::initializer_list<platform::View*> { pane->tabsBar()->addButton(),
             pane->tabsBar()->buttons().front()->closeButton() }) {
        ASSERT_NE(button, nullptr);
        std::optional<platform::Rect> place;
        ASSERT_TRUE(settle([&] { return (place = rectIn(*button, rootWidget())) && place->width() > 0; }));
        EXPECT_TRUE(settle([&] { return picture(rootWidget()).darkPixels(*place) > 20; })) << "the picture is drawn";
    }
}

// The strip's group button and its first tab side by side on screen: the strip, scrolled to its
// active tab while the window was still narrow, shows the tab right of the button once it grows.
TEST_F(BrowserWindowPresenterTest, TheStripsFirstTabStandsBesideTheGroupButton)
{
    UserManager::shared().adminUser().settings().setValue(platform::Value(true), "tabsToolbarShowsGroup");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page a"));
    auto* strip = pane->tabsBar();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->groupButton(), nullptr);
    ASSERT_FALSE(strip->buttons().empty());
    auto* firstTab = strip->buttons().front()->superview()->superview();
    ASSERT_NE(firstTab, nullptr);
    std::optional<platform::Rect> group, tab;
    ASSERT_TRUE(settle([&] {
        group = rectIn(*strip->groupButton(), rootWidget());
        tab = rectIn(*firstTab, rootWidget());
        return group && tab && group->width() > 0 && tab->width() > 0;
    }));
    EXPECT_GE(tab->minX(), group->maxX()) << "the first tab stands right of the group button";
}

// "Add search engine" on a page with a search form stores the form as an engine whose template
// searches as the form would; on a page without one it says so and stores nothing.
TEST_F(BrowserWindowPresenterTest, AddSearchEngineStoresThePagesSearchFormOrSaysItFoundNone)
{
    auto* pane = launchShowingPage("/search", "Page search",
        "<body><form action='/find'><input type='hidden' name='lang' value='en'>"
        "<input type='search' name='q'><input type='submit' value='Go'></form></body>");
    ASSERT_NE(pane, nullptr);
    auto& engines = pane->user()->searchEngines();
    auto stored = [&] {
        std::vector<std::string> found;
        for (auto& info : engines.engineInfos()) {
            if (info.at("url").string()->starts_with(m_server->url("/")))
                found.push_back(*info.at("title").string() + " " + *info.at("url").string());
        }
        return found;
    };
    auto count = engines.count();

    pane->performAction(ToolbarItemType::addSearchEngine);
    ASSERT_TRUE(settle([&] { return !stored().empty(); }));
    EXPECT_EQ(stored(), std::vector<std::string> { "Page search " + m_server->url("/find") + "?lang=en&q=%@" });
    auto search = engines.searchURL("red cats", false, std::nullopt, engines.count() - 1);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->absoluteString().rfind(m_server->url("/find") + "?lang=en&q=red", 0), 0u) << search->absoluteString();

    typeAddress(*pane, m_server->url("/b"));
    ASSERT_TRUE(showsAddress(*pane, "/b"));
    pane->performAction(ToolbarItemType::addSearchEngine);
    EXPECT_TRUE(settle([&] { return otherWindow() && findLabel(otherWindow(), localizedString("SaveSearchEngineError")); }));
    EXPECT_EQ(engines.count(), count + 1) << "nothing more is stored";
}

// The steepest step between two neighbouring pixels of the rectangle, side by side or one above
// the other, in any colour: the strokes of text make steps of several levels even under a nearly
// opaque cover, through which a person can still read them; under a blur there are none but of one
// or two.
static int steepestStep(const Picture& picture, platform::Rect rect)
{
    int steepest = 0;
    auto step = [&](Picture::Colour one, Picture::Colour other) {
        steepest = std::max({ steepest, std::abs(one.red - other.red), std::abs(one.green - other.green),
            std::abs(one.blue - other.blue) });
    };
    int maxX = std::min(picture.width, static_cast<int>(rect.maxX()));
    int maxY = std::min(picture.height, static_cast<int>(rect.maxY()));
    for (int y = std::max(1, static_cast<int>(rect.minY())); y < maxY; ++y) {
        for (int x = std::max(1, static_cast<int>(rect.minX())); x < maxX; ++x) {
            step(picture.at(x - 1, y), picture.at(x, y));
            step(picture.at(x, y - 1), picture.at(x, y));
        }
    }
    return steepest;
}

// The next start of a user who must give the app password: its restored tab is there with its
// address, but nothing of it is fetched before the password (the page waits as a delayed tab's
// does), and nothing of the window can be read through the blur of the shield, the address in the
// bar neither. The Password window stands in front, a What's New due at this start does not cover
// it, and the password typed there with Return unlocks: the page loads and shows.
TEST_F(BrowserWindowPresenterTest, AProtectedUsersTabsAreNeitherFetchedNorReadableBeforeThePasswordGivenWithReturn)
{
    // Counted by the server's thread, which the fixture keeps past this body: the engine may fetch
    // the page again as the window ends.
    auto secretRequestCount = std::make_shared<std::atomic<int>>(0);
    auto& secretRequests = *secretRequestCount;
    OnboardingNewInAppScreen newInApp;
    struct Forget {
        ~Forget() { NewInAppScreen::setCurrent(nullptr); }
    } forgetTheSheet;
    m_server->server().Get("/secret", [secretRequestCount](const httplib::Request&, httplib::Response& response) {
        ++*secretRequestCount;
        // The engine fetches it each time: no copy from its cache stands in for a request.
        response.set_header("Cache-Control", "no-store");
        response.set_content("<html><head><title>Secret</title></head><body style=\"font-size:40px\">"
                             "The secret text of the page, in large letters</body></html>",
            "text/html");
    });
    auto& admin = UserManager::shared().adminUser();
    admin.setLoginPassword("secret");
    admin.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
    admin.settings().setValue(true, "appAuthentication");
    admin.settings().setValue(platform::Value(m_server->url("/secret")), "homePage");
    platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 0);
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    // The first start asks too: nobody gave the password since the user was logged in.
    GtkWidget* prompt = nullptr;
    ASSERT_TRUE(settle([&] { return (prompt = otherWindow()) && findOfType(prompt, GTK_TYPE_TEXT); }));
    typeInto(findOfType(prompt, GTK_TYPE_TEXT), "secret");
    click(findButton(prompt, localizedString("OK")));
    ASSERT_TRUE(showsPage(*pane, "Secret"));

    secretRequests = 0;
    platform::UserDefaults::standard().setObject("knownAppVersion", 5);
    // The What's New sheet as the app shows it.
    NewInAppScreen::setCurrent(&newInApp);
    pane = relaunch();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(settle([&] { return (prompt = otherWindow()) && findOfType(prompt, GTK_TYPE_TEXT); })) << "the password is asked";
    ASSERT_NE(pane->privacyShieldView(), nullptr);
    showNewInApp();
    settle();
    EXPECT_EQ(otherWindow(), prompt);
    EXPECT_TRUE(x11StandsOver(GTK_WINDOW(prompt), presenter().nativeWindow())) << "nothing stands over the Password window";
    EXPECT_EQ(secretRequests, 0) << "nothing of the user's tab is fetched before the password";
    auto* tab = pane->activeTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->url() ? tab->url()->absoluteString() : "", m_server->url("/secret")) << "restored with its address";
    EXPECT_EQ(tab->webView(), nullptr) << "the engine has no page of it yet";

    // The shield's blur leaves no step a letter makes, in the bar's address and on the page, in
    // what the window draws (the Password window stands over part of it on the screen); the
    // shield's own symbol in its middle quarter is drawn sharp.
    auto shown = picture(rootWidget());
    auto paneRect = pane->view().convertRect(pane->view().bounds(), &window());
    auto above = platform::Rect { paneRect.origin, { paneRect.width(), paneRect.height() * 3 / 8 - 2 } };
    EXPECT_LE(steepestStep(shown, above), 3) << "the bars and the page's top through the shield";
    auto* field = barControl(*pane, ToolbarItemType::addressField);
    ASSERT_NE(field, nullptr);
    EXPECT_LE(steepestStep(shown, field->convertRect(field->bounds(), &window())), 3) << "the address in the bar";

    auto* text = findOfType(prompt, GTK_TYPE_TEXT);
    typeInto(text, "secret");
    ASSERT_TRUE(x11TypeKey(GTK_WINDOW(prompt), GDK_KEY_Return));
    ASSERT_TRUE(settle([&] { return !pane->privacyShieldView(); })) << "Return in the Password window unlocks";
    EXPECT_TRUE(showsPage(*pane, "Secret"));
    EXPECT_GT(secretRequests, 0);
    auto* windowRoot = SceneDelegate::rootController(*platform::Application::shared().connectedScenes().front());
    EXPECT_TRUE(settle([&] { return windowRoot->presentedViewController() != nullptr; })) << "What's New shows once unlocked";
}

// How red and how blue the rectangle of the picture is on the whole.
static std::pair<double, double> redAndBlue(const Picture& picture, platform::Rect rect)
{
    double red = 0;
    double blue = 0;
    int count = 0;
    for (int y = static_cast<int>(rect.minY()); y < std::min(picture.height, static_cast<int>(rect.maxY())); y += 4) {
        for (int x = static_cast<int>(rect.minX()); x < std::min(picture.width, static_cast<int>(rect.maxX())); x += 4) {
            auto colour = picture.at(x, y);
            red += colour.red;
            blue += colour.blue;
            ++count;
        }
    }
    return { count ? red / count : 0, count ? blue / count : 0 };
}

// The shield blurs what lies under it as it goes up, the page included, and shows that picture while
// it stands: a page that changes under it changes nothing of what shows; the window's new size takes
// a new picture. (What a page that moves costs the main loop under it is the privacy shield's bench.)
TEST_F(BrowserWindowPresenterTest, TheShieldShowsOnePictureOfWhatLiesUnderItUntilTheWindowsSizeChanges)
{
    auto* pane = launchShowingPage("/colour", "Colour", "<body style='margin: 0; background: rgb(255, 0, 0)'></body>");
    ASSERT_NE(pane, nullptr);
    auto* page = pane->activeTab()->webView();
    auto* pageWidget = widgetFor(*page);
    auto middle = [&](const Picture& shown) {
        auto rect = page->convertRect(page->bounds(), &window());
        return redAndBlue(shown, { { rect.midX() - 100, rect.midY() - 100 }, { 200, 200 } });
    };
    auto pageShows = [&](auto isColour) {
        return settle([&] {
            auto shown = picture(pageWidget);
            return shown.width > 0 && isColour(shown.at(shown.width / 2, shown.height / 2));
        });
    };
    ASSERT_TRUE(pageShows([](auto colour) { return colour.red > 200 && colour.blue < 50; })) << "the page drew itself red";
    platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 1);
    pane->makePrivacyShield(true);
    ASSERT_TRUE(settleFrame());
    auto [redBefore, blueBefore] = middle(picture(rootWidget()));
    EXPECT_GT(redBefore, blueBefore + 20) << "the red page under the blur";

    bool changed = false;
    page->evaluateJavaScript("document.body.style.background = 'rgb(0, 0, 255)'", std::nullopt, platform::ContentWorld::page(),
        [&](auto) { changed = true; });
    ASSERT_TRUE(settle([&] { return changed; }));
    ASSERT_TRUE(pageShows([](auto colour) { return colour.blue > 200 && colour.red < 50; })) << "the page under the shield turned blue";
    ASSERT_TRUE(settleFrame());
    auto [red, blue] = middle(picture(rootWidget()));
    EXPECT_NEAR(red, redBefore, 2) << "the shield shows the picture it took";
    EXPECT_NEAR(blue, blueBefore, 2);

    auto* native = presenter().nativeWindow();
    // A new width alone: a picture of the old width would leave a strip where the page shows through the tint.
    gtk_window_set_default_size(native, 900, 700);
    ASSERT_TRUE(settle([&] { return window().bounds().size == platform::Size { 900, 700 } && gtk_widget_get_width(GTK_WIDGET(native)) == 900; }));
    ASSERT_TRUE(settleFrame());
    auto [redResized, blueResized] = middle(picture(rootWidget()));
    EXPECT_GT(blueResized, redResized + 20) << "a new size, a new picture of what lies under it";
}

// How a kiosk is set up before it is left.
struct KioskCase {
    const char* name;
    // Nobody was asked to set one when it is none: OK with an empty field leaves.
    std::optional<std::string> password;
    // Started again with the tab it showed restored, which takes the place of the tab a window
    // opens first: the exit gesture is still watched for.
    bool startedAgain;
    friend void PrintTo(const KioskCase& kiosk, std::ostream* out) { *out << kiosk.name; }
};

class KioskOnGTK : public BrowserWindowPresenterTest, public ::testing::WithParamInterface<KioskCase> { };

// The kiosk is left with the mouse: four clicks alternating between the window's top and bottom
// edges, less than a second apart, are its exit gesture (two fingers at the top and the bottom at
// once on a touch screen); the kiosk's password given in the window that asks for it (where none is
// set, OK with the field empty) logs the kiosk out. The same clicks with too long a pause between two
// of them ask nothing.
TEST_P(KioskOnGTK, AKioskIsLeftWithTheMousesCounterpartOfItsExitGestureAndItsPassword)
{
    auto& param = GetParam();
    auto* kiosk = &UserManager::shared().kioskUser();
    kiosk->setExitGesture(ExitGesture::tapTopBottom);
    if (param.password)
        kiosk->setLoginPassword(*param.password);
    kiosk->settings().setValue(platform::Value(m_server->url("/a")), "homePage");
    kiosk->settings().setValue(platform::Value(std::int64_t { 1 }), "contentForTab");
    kiosk->loginExclusively(std::string(User::kAllSessions));
    platform::UserDefaults::standard().setObject(UserManager::kCurrentUserIDKey, "kiosk");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->user(), kiosk);
    if (param.startedAgain) {
        ASSERT_TRUE(showsPage(*pane, "Page a"));
        pane = relaunch();
        ASSERT_NE(pane, nullptr);
        kiosk = &UserManager::shared().kioskUser();
        ASSERT_EQ(pane->user(), kiosk);
        ASSERT_TRUE(showsPage(*pane, "Page a")) << "its tab restored";
    }
    ASSERT_TRUE(settle([] { return WindowEventHook::activeKioskExitGesture() == ExitGesture::tapTopBottom; }));

    platform::ManualClock clock;
    auto* root = rootWidget();
    double width = gtk_widget_get_width(root);
    double height = gtk_widget_get_height(root);
    auto clickEdges = [&](std::vector<double> pauses) {
        bool atTop = true;
        for (auto pause : pauses) {
            clock.advance(platform::RunLoop::Duration(pause));
            mouseClick(root, width / 2, atTop ? 20 : height - 20);
            atTop = !atTop;
        }
    };
    clickEdges({ 0, 0.3, WindowEventHook::kExitPressInterval + 0.05, 0.3 });
    settle();
    EXPECT_EQ(otherWindow(), nullptr) << "a near miss asks nothing";
    EXPECT_TRUE(kiosk->isLoggedIn());

    clickEdges({ 2, 0.3, 0.3, 0.3 });
    GtkWidget* prompt = nullptr;
    ASSERT_TRUE(settle([&] { return (prompt = otherWindow()) && findOfType(prompt, GTK_TYPE_TEXT); })) << "the kiosk's password is asked";
    if (param.password) {
        typeInto(findOfType(prompt, GTK_TYPE_TEXT), *param.password);
        ASSERT_TRUE(x11TypeKey(GTK_WINDOW(prompt), GDK_KEY_Return));
    } else {
        click(findButton(prompt, localizedString("OK")));
    }
    EXPECT_TRUE(settle([&] { return !kiosk->isLoggedIn(); })) << "the kiosk is left";
}

INSTANTIATE_TEST_SUITE_P(Kiosks, KioskOnGTK,
    ::testing::Values(KioskCase { "WithItsPassword", std::string("kiosk's"), false },
        KioskCase { "WithoutAPassword", std::nullopt, false }, KioskCase { "StartedAgainWithItsTab", std::nullopt, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The administrator protected by the app password, asked for at every start.
static void protectTheAdministrator()
{
    auto& admin = UserManager::shared().adminUser();
    admin.setLoginPassword("secret");
    admin.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
    admin.settings().setValue(true, "appAuthentication");
    platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 0);
}

// A locked window's tab of that address, waiting for the password; nothing when it has none.
static BrowserTabView* heldTab(BrowserViewController& pane, const std::string& address)
{
    for (auto* tab : pane.tabs()) {
        if (tab->url() && tab->url()->absoluteString() == address && tab->isLoadHeld() && !tab->webView())
            return tab;
    }
    return nullptr;
}

// Another program hands a protected user's window an address at the start and one while it is
// locked: each waits in a tab of its own, and the server is neither connected to nor asked for
// anything before the password is given; then the tab shown loads its page.
TEST_F(BrowserWindowPresenterTest, AnAddressFromOutsideWaitsInATabOfItsOwnForThePassword)
{
    CountingPageServer pages;
    protectTheAdministrator();
    auto* pane = launchAndShow({ pages.url("/start") });
    ASSERT_NE(pane, nullptr);
    GtkWidget* prompt = nullptr;
    ASSERT_TRUE(settle([&] { return (prompt = otherWindow()) && findOfType(prompt, GTK_TYPE_TEXT); })) << "the password is asked";
    ASSERT_TRUE(settle([&] { return heldTab(*pane, pages.url("/start")); })) << "the address of the start waits in a tab";
    EXPECT_EQ(pages.connections(), 0) << "nothing of it leaves before the password";

    handOver({ pages.url("/later") });
    ASSERT_TRUE(settle([&] { return heldTab(*pane, pages.url("/later")); })) << "the address handed over waits in a tab";
    EXPECT_EQ(pane->activeTab(), heldTab(*pane, pages.url("/later"))) << "and is the one shown";
    EXPECT_EQ(pages.connections(), 0) << "nothing of it leaves before the password";
    EXPECT_EQ(pages.requests(), 0);

    typeInto(findOfType(prompt, GTK_TYPE_TEXT), "secret");
    ASSERT_TRUE(x11TypeKey(GTK_WINDOW(prompt), GDK_KEY_Return));
    ASSERT_TRUE(settle([&] { return !pane->privacyShieldView(); }));
    EXPECT_TRUE(showsPage(*pane, "Page later")) << "the page loads once the password is given";
    EXPECT_GE(pages.requests("/later"), 1);
}

// Twin panes of a protected user come back at the next start with their pages: both are covered
// before their tabs are made, and the pages' server hears nothing, not even a connection, before the
// password; given once, it unlocks both, and each shows its page.
TEST_F(BrowserWindowPresenterTest, TwinPanesOfAProtectedUserConnectToNothingBeforeThePassword)
{
    CountingPageServer pages;
    UserManager::shared().adminUser().settings().setValue(platform::Value(pages.url("/first")), "homePage");
    auto* pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(showsPage(*pane, "Page first"));
    pane->toggleTwinMode();
    auto* root = SceneDelegate::rootController(*platform::Application::shared().connectedScenes().front());
    ASSERT_TRUE(settle([&] { return root->panes().size() == 2; }));
    auto* second = dynamic_cast<BrowserViewController*>(root->panes()[1]);
    ASSERT_NE(second, nullptr);
    second->newTab(WebURL::create(pages.url("/second")), { .background = false });
    ASSERT_TRUE(showsPage(*second, "Page second"));

    protectTheAdministrator();
    quit();
    pages.forget();
    pane = launchAndShow();
    ASSERT_NE(pane, nullptr);
    root = SceneDelegate::rootController(*platform::Application::shared().connectedScenes().front());
    GtkWidget* prompt = nullptr;
    ASSERT_TRUE(settle([&] { return (prompt = otherWindow()) && findOfType(prompt, GTK_TYPE_TEXT); })) << "the password is asked";
    ASSERT_TRUE(settle([&] {
        auto shown = root->panes();
        return shown.size() == 2 && heldTab(*dynamic_cast<BrowserViewController*>(shown[0]), pages.url("/first"))
            && heldTab(*dynamic_cast<BrowserViewController*>(shown[1]), pages.url("/second"));
    })) << "both panes' pages wait";
    second = dynamic_cast<BrowserViewController*>(root->panes()[1]);
    EXPECT_TRUE(pane->privacyShieldView() && second->privacyShieldView()) << "both panes are covered";
    // The window as a person first sees it, with what the start posted done.
    ASSERT_TRUE(settleFrame());
    EXPECT_EQ(pages.connections(), 0) << "nothing leaves for the covered panes' pages";
    EXPECT_EQ(pages.requests(), 0);

    typeInto(findOfType(prompt, GTK_TYPE_TEXT), "secret");
    ASSERT_TRUE(x11TypeKey(GTK_WINDOW(prompt), GDK_KEY_Return));
    EXPECT_TRUE(showsPage(*pane, "Page first"));
    EXPECT_TRUE(showsPage(*second, "Page second"));
}

} // namespace vu::test

#endif
