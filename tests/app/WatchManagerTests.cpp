// The watch link: the context of the active tab, the watch's requests and commands, and
// bookmark lists sent as files, over a watch session of the test's own.

#include "app/WatchManager.h"

#include "AppWiringTest.h"
#include "ShellFakes.h"

#include "models/addressbar/search/SearchEngines.h"
#include "app/AppPageStores.h"
#include "models/bookmarks/Bookmarks.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"
#include "users/Settings.h"

#include <chrono>

namespace vu::test {

namespace {

    // Stands in for the system's watch link and records what the manager gives it, so that tests
    // can count and inspect contexts, file transfers and cancellations. It reports itself
    // activated from the start and doesn't call its delegate: a test that plays the watch calls
    // the delegate itself.
    class WatchManagerTestSession final : public platform::WatchSession {
    public:
        bool isSupported() const override { return supported; }
        void setDelegate(Delegate* newDelegate) override { delegate = newDelegate; }
        void activate() override { ++activations; }
        ActivationState activationState() const override { return ActivationState::activated; }
        bool isWatchAppInstalled() const override { return true; }
        platform::Expected<void> updateApplicationContext(const platform::Dictionary& context) override
        {
            contexts.push_back(context);
            // An empty result is success, so the manager doesn't meet a failed context update in
            // these tests.
            return {};
        }
        void transferFile(const std::filesystem::path& file, const platform::Dictionary& metadata) override
        {
            transfers.emplace_back(file, metadata);
        }
        void cancelOutstandingFileTransfers() override { ++cancellations; }

        bool supported { true };
        // Set by the manager under test. The tests call through it without a null check, so the
        // manager has to exist first.
        Delegate* delegate { nullptr };
        int activations { 0 };
        int cancellations { 0 };
        std::vector<platform::Dictionary> contexts;
        std::vector<std::pair<std::filesystem::path, platform::Dictionary>> transfers;
    };

    // Gives each test one custom user with the watch option on, a small bookmark tree, a key
    // window with a fake pane for that user, and a manager on the recording session. Tests speak
    // to the manager through ask() and let time pass with advance().
    class WatchManagerTest : public AppWiringTest {
    protected:
        WatchManagerTest()
        {
            // Bookmark lists leave the manager as files, so the storage folders are moved below
            // the test's own root before a user or manager exists.
            StorageManager::resetShared(
                { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
            m_user = &addCustomUser();
            m_user->settings().setValue(true, "watchAppEnabled");
            // The children cover the cases of the folder request: a separator, which has "-" as
            // title and address, a page with a date, and a subfolder with extra keys and a child
            // of its own.
            platform::Array childs {
                platform::Dictionary { { "id", "s" }, { "title", "-" }, { "url", "-" } },
                platform::Dictionary { { "id", "d" }, { "title", "-" }, { "url", "https://dash.example/" }, { "date", 1.0 } },
                platform::Dictionary { { "title", "Sub" }, { "date", 1.0 }, { "tags", "x" }, { "label", "red" },
                    { "accessed", 2.0 }, { "id", "sub" },
                    { "childs", platform::Array { platform::Dictionary { { "id", "deep" }, { "title", "Deep" } } } } },
            };
            platform::Array top { platform::Dictionary { { "id", "folder" }, { "title", "Folder" }, { "childs", std::move(childs) } },
                platform::Dictionary { { "id", "w" }, { "title", "Watched" }, { "watch", true },
                    { "childs", platform::Array { platform::Dictionary { { "id", "b" }, { "title", "B" }, { "url", "https://b.example/" } } } } } };
            m_user->bookmarks().setItems({ platform::Dictionary { { "id", "0" }, { "title", "Bookmarks" }, { "childs", std::move(top) } } });
            m_window.emplace(m_user);
            m_manager.emplace(m_session);
        }
        ~WatchManagerTest() override
        {
            // The reverse of the setup: the manager goes first, then the window it acts on, and
            // the shared user manager last, since the window was made with one of its users.
            m_manager.reset();
            m_window.reset();
            UserManager::resetShared();
            platform::Application::shared().reset();
        }

        // Moves the test's clock without real waiting, then lets the work that has become due run.
        void advance(double seconds)
        {
            m_clock.advance(std::chrono::duration<double>(seconds));
            settle();
        }
        // Plays the watch: hands the message to the delegate and returns the reply. It also checks
        // that exactly one reply came, so a request that isn't answered with data must still be
        // replied to, with an empty dictionary. The reply handler refers to local variables and so
        // must run before this method returns.
        platform::Dictionary ask(platform::Dictionary message)
        {
            std::optional<platform::Dictionary> answer;
            int replies = 0;
            m_session.delegate->didReceiveMessage(std::move(message), [&](platform::Dictionary reply) {
                answer = std::move(reply);
                ++replies;
            });
            settle();
            EXPECT_EQ(replies, 1);
            // With no reply the caller gets a dictionary that matches none of the expected ones.
            // An empty one would look like a proper answer without data.
            return answer.value_or(platform::Dictionary { { "no", "reply" } });
        }
        ShellFakePane& pane() { return *m_window->pane; }
        // Adds a tab at the end and makes it the active one; after a second call the index is 2 -
        // 1 = 1, and the first tab stays in the pane.
        ShellFakeTab& activeTab(std::string address)
        {
            auto& tab = pane().addTab(std::move(address));
            pane().activeIndex = static_cast<int>(pane().ownTabs.size()) - 1;
            return tab;
        }

        // Declared before the manager, which is made with it. Members are destroyed in reverse
        // order, so the session outlives the manager.
        WatchManagerTestSession m_session;
        User* m_user { nullptr };
        std::optional<ShellFakeKeyWindow> m_window;
        std::optional<WatchManager> m_manager;
    };

} // namespace

TEST_F(WatchManagerTest, CommandsRunInTheKeyWindowsPaneAndWinOverOtherKeys)
{
    EXPECT_EQ(m_session.activations, 1);
    EXPECT_EQ(ask({ { "command", std::int64_t(16) } }), platform::Dictionary {});
    EXPECT_EQ(ask({ { "command", std::int64_t(18) } }), platform::Dictionary {});
    // Command 0 leaves no trace in the pane's actions, yet it still counts as a command: the
    // homepage asked for in the same message isn't sent.
    EXPECT_EQ(ask({ { "command", std::int64_t(0) }, { "get", "homepage" } }), platform::Dictionary {});
    // A command of the wrong type or out of range passes on to the other keys.
    EXPECT_EQ(ask({ { "command", "16" }, { "get", "homepage" } }),
        (platform::Dictionary { { "homepage", std::string(Settings::kDefaultHomePage) } }));
    // -1 is an integer but not a command, so this message gets as far as "open", which shows up as
    // the third action below.
    EXPECT_EQ(ask({ { "command", std::int64_t(-1) }, { "open", "https://example.org/" } }), platform::Dictionary {});
    EXPECT_EQ(ask({ { "tab", "https://example.org/" } }), platform::Dictionary {});
    // The order follows the messages: 16 gave the first entry, 18 the second, then "open" and
    // "tab". The two homepage messages add nothing.
    EXPECT_EQ(pane().actions,
        (std::vector<std::string> {
            "6 - -1", "10 - -1", "open https://example.org/ 0", "activate https://example.org/" }));
}

TEST_F(WatchManagerTest, NothingAnswersWhileTheWatchAppIsOffOrNoPaneHasAUser)
{
    // The option is read when a message comes in, so switching it takes effect on the manager that
    // already runs.
    m_user->settings().setValue(false, "watchAppEnabled");
    EXPECT_EQ(ask({ { "command", std::int64_t(16) } }), platform::Dictionary {});
    EXPECT_EQ(ask({ { "get", "homepage" } }), platform::Dictionary {});
    m_manager->updateApplicationContext(&activeTab("https://example.org/"));
    EXPECT_TRUE(m_manager->appContext().empty());

    m_user->settings().setValue(true, "watchAppEnabled");
    // The option is on again here, so the empty answer comes from the pane having no user.
    pane().m_user = nullptr;
    EXPECT_EQ(ask({ { "get", "homepage" } }), platform::Dictionary {});
    EXPECT_TRUE(pane().actions.empty());
}

TEST_F(WatchManagerTest, RequestsAnswerUnderTheirOwnName)
{
    m_user->settings().setValue("example.org", "homePage");
    auto& engines = m_user->searchEngines();
    auto index = engines.defaultEngineIndex();
    ASSERT_TRUE(index);
    auto engineURL = engines.item(*index)->at("url");
    activeTab("https://a.example/").pageTitle = "A";
    auto& linked = activeTab("https://b.example/");
    // The links come from a script run in the page. This tab was added last and is therefore the
    // active one, the one whose script result is used.
    linked.scriptResult
        = platform::Array { platform::Dictionary { { "url", "https://l.example/" }, { "title", "L" } } };

    EXPECT_EQ(ask({ { "get", "homepage" } }), (platform::Dictionary { { "homepage", "https://example.org" } }));
    EXPECT_EQ(ask({ { "get", "searchURL" } }), (platform::Dictionary { { "searchURL", engineURL } }));
    // Both tabs are listed, not just the active one. The second was given no title here and
    // appears as "Page".
    EXPECT_EQ(ask({ { "get", "rcTabs" } }),
        (platform::Dictionary { { "rcTabs",
            platform::Array { platform::Dictionary { { "title", "A" }, { "url", "https://a.example/" } },
                platform::Dictionary { { "title", "Page" }, { "url", "https://b.example/" } } } } }));
    EXPECT_EQ(ask({ { "get", "rcLinks" } }), (platform::Dictionary { { "rcLinks", *linked.scriptResult } }));
    EXPECT_EQ(linked.scripts, std::vector<std::string> { "getAllLinks()" });
    // A link whose address isn't text is dropped. What remains is an empty list under "rcLinks",
    // which differs from the empty dictionary that an unknown request gets.
    linked.scriptResult = platform::Array { platform::Dictionary { { "url", std::int64_t(1) } } };
    EXPECT_EQ(ask({ { "get", "rcLinks" } }), (platform::Dictionary { { "rcLinks", platform::Array {} } }));
    EXPECT_EQ(ask({ { "get", "whatever" } }), platform::Dictionary {});
}

TEST_F(WatchManagerTest, FolderChildrenLeaveOutSeparatorsAndEmptySubfolders)
{
    // Three children go in and two come out, because the separator is dropped. The subfolder
    // stays, but its "childs" is sent empty although it holds "deep", and of its other keys just
    // the title and id remain. The watch can ask for its content with another request, by its id.
    auto answer = ask({ { "get", "rcBookmarks" }, { "id", "folder" } });
    auto children = answer["rcBookmarks"];
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]["url"], platform::Value("https://dash.example/"));
    EXPECT_EQ(children[0]["date"], platform::Value(1.0));
    EXPECT_EQ(children[1],
        platform::Value(
            platform::Dictionary { { "title", "Sub" }, { "id", "sub" }, { "childs", platform::Array {} } }));
    // An unknown folder still gets its key with an empty list.
    EXPECT_EQ(ask({ { "get", "rcBookmarks" }, { "id", "missing" } }), (platform::Dictionary { { "rcBookmarks", platform::Array {} } }));
}

TEST_F(WatchManagerTest, BookmarkListsTravelAsFilesOnlyWhenChanged)
{
    auto& settings = m_user->settings();
    // With index 0 the empty list is the reply itself and no file is sent, so the first transfer
    // checked below belongs to index 2.
    settings.setValue(std::int64_t(0), "watchBookmarksIndex");
    EXPECT_EQ(ask({ { "get", "bookmarks" } }), (platform::Dictionary { { "bookmarks", platform::Array {} } }));
    EXPECT_EQ(settings.savedWatchBookmarksType(), 0);

    settings.setValue(std::int64_t(2), "watchBookmarksIndex");
    auto modification = UserServices::current().collection(*m_user, UserStore::bookmarks)->lastModification();
    // A new source is sent even when the watch's date is current.
    EXPECT_EQ(ask({ { "get", "bookmarks" }, { "date", modification } }),
        (platform::Dictionary { { "bookmarks", "sentbyfile" } }));
    ASSERT_EQ(m_session.transfers.size(), 1u);
    auto [file, metadata] = m_session.transfers[0];
    EXPECT_EQ(file.filename(), WatchManager::kBookmarksFileName);
    EXPECT_EQ(metadata, (platform::Dictionary { { "type", "bookmarks" }, { "date", modification } }));
    // The file is read back to check its content. Its first entry is "Folder", so the list begins
    // with the children of the root and not with the root "Bookmarks".
    auto sent = platform::readPropertyListFile(file);
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)[std::size_t(0)]["title"], platform::Value("Folder")) << "the whole tree";

    // Same source and same date as the last transfer, so nothing is sent. One second less in the
    // next request is enough to have the list sent again.
    EXPECT_EQ(ask({ { "get", "bookmarks" }, { "date", modification } }),
        (platform::Dictionary { { "bookmarks", "unchanged" } }));
    EXPECT_EQ(ask({ { "get", "bookmarks" }, { "date", modification - 1 } }),
        (platform::Dictionary { { "bookmarks", "sentbyfile" } }));

    // Another source again: the date still matches, but it belongs to the list of the previous
    // source, so it can't stand for this one.
    settings.setValue(std::int64_t(4), "watchBookmarksIndex");
    EXPECT_EQ(ask({ { "get", "bookmarks" }, { "date", modification } }),
        (platform::Dictionary { { "bookmarks", "sentbyfile" } }));
    // The watch confirms that it has the list, and transfers still waiting are cancelled. The
    // count covers the whole test, so the three sends before it cancelled nothing.
    EXPECT_EQ(ask({ { "set", "bookmarksreceived" } }), platform::Dictionary {});
    EXPECT_EQ(m_session.cancellations, 1);
}

TEST_F(WatchManagerTest, TheContextGoesOutOnceASecondWithTheLatestState)
{
    auto& tab = activeTab("https://example.org/");
    tab.back = true;
    tab.loading = true;
    // Both updates fall into the same second. They lead to a single context, which carries the
    // address set in between, and nothing goes out before the clock moves.
    m_manager->updateApplicationContext(&tab);
    tab.address = platform::URL::create("https://example.org/later");
    m_manager->updateApplicationContext(&tab);
    EXPECT_TRUE(m_session.contexts.empty());

    advance(1);
    ASSERT_EQ(m_session.contexts.size(), 1u);
    auto context = m_session.contexts[0];
    EXPECT_EQ(context["url"], platform::Value("https://example.org/later"));
    EXPECT_EQ(context["canGoBack"], platform::Value(true));
    // The tab was set to loading above, and a page that is still loading isn't offered for
    // reloading.
    EXPECT_EQ(context["canReload"], platform::Value(false));
    EXPECT_EQ(context["canZoomIn"], platform::Value(true));
    EXPECT_EQ(context["canScrollDown"], platform::Value(true));
    EXPECT_EQ(context["canCloseTab"], platform::Value(false));
    EXPECT_EQ(context["hasHomepage"], platform::Value(true));
    // Fixes the number of keys, so a key added to or dropped from the context shows up here even
    // if no line above checks it.
    EXPECT_EQ(context.size(), 17u);

    // A later send without a tab update carries no address.
    m_session.delegate->reachabilityDidChange();
    // The change of reachability waits for the same second as a tab update does.
    advance(1);
    ASSERT_EQ(m_session.contexts.size(), 2u);
    EXPECT_FALSE(m_session.contexts[1].contains("url"));

    // A private page's address never reaches the watch.
    tab.isPrivateTab = true;
    // The reply isn't looked at here; the request matters because it makes another context due,
    // the third.
    ask({ { "get", "state" } });
    advance(1);
    ASSERT_EQ(m_session.contexts.size(), 3u);
    EXPECT_FALSE(m_session.contexts[2].contains("url"));
}

// Uses the platform's default session instead of the recording one, and no fixture, since neither
// user nor window is needed. Without support, asking for a context must not even schedule one, or
// it would stay pending with nowhere to go.
TEST(WatchManager, ASystemWithoutWatchSessionsSendsNothing)
{
    auto& session = platform::WatchSession::defaultSession();
    EXPECT_FALSE(session.isSupported());
    WatchManager manager(session);
    EXPECT_FALSE(manager.isSupported());
    manager.sendContextSoon();
    EXPECT_FALSE(manager.hasPendingContext());
}

} // namespace vu::test
