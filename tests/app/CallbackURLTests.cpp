// The x-callback-url interface: parsing command addresses into commands and callbacks, and
// performing them on a window's pane and the user's stores.

#include "app/CallbackURL.h"
#include "app/CallbackURLPerformer.h"
#include "app/AppPageStores.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"

#include "AppWiringTest.h"
#include "ShellFakes.h"

#include "models/addressbar/search/SearchEngines.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/URLOpener.h"
#include "platform/ui/Window.h"
#include "models/startpage/Quickstarter.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    std::string describeCallbackCommands(const CallbackCommands& parsed)
    {
        std::string text;
        for (const auto& command : parsed.commands) {
            text += fmt::format("[{}", command.command.rawValue());
            if (command.url)
                text += fmt::format(
                    " {} d{}", command.url->absoluteString(), static_cast<int>(command.url->destination()));
            if (command.firstText)
                text += " 1:" + *command.firstText;
            if (command.secondText)
                text += " 2:" + *command.secondText;
            text += "]";
        }
        if (parsed.callbackURL)
            text += " -> " + parsed.callbackURL->absoluteString();
        return text;
    }

    // An address that is no URL fails the expectation and gives an empty text, so the other rows
    // of a table still run; ASSERT_TRUE cannot be used in a function that returns a value.
    std::string parseCallbackURL(std::string_view address, User* user = nullptr)
    {
        auto url = platform::URL::create(address);
        EXPECT_TRUE(url) << address;
        return url ? describeCallbackCommands(callbackCommands(*url, user)) : std::string();
    }

    // The desktop's handlers of the callback addresses.
    struct CallbackURLOpener : platform::URLOpener {
        std::vector<std::string>& opened;
        explicit CallbackURLOpener(std::vector<std::string>& opened)
            : opened(opened)
        {
        }
        bool canOpen(const std::string&) override { return true; }
        // Logs the address and reports success at once, so no other program is started and a
        // caller waiting for the completion goes on.
        void open(const std::string& url, std::function<void(bool)> completion) override
        {
            opened.push_back(url);
            if (completion)
                completion(true);
        }
    };

    class CallbackURLTest : public AppWiringTest {
    protected:
        CallbackURLTest()
        {
            platform::Application::shared().setURLOpener(&m_opener);
        }
        // The shared application was given the address of m_opener, so it is reset here, before
        // the members are destroyed.
        ~CallbackURLTest() override { platform::Application::shared().reset(); }

        // The address must be a valid URL, since the result is dereferenced directly. Settling
        // afterwards lets dismissals and callbacks finish before the test looks.
        void perform(std::string_view address, User* user, ShellPane* pane)
        {
            performCallbackURL(*platform::URL::create(address), user, pane);
            settle();
        }

        // Declared before the opener that holds a reference to it, so it is also destroyed after
        // it.
        std::vector<std::string> m_opened;
        CallbackURLOpener m_opener { m_opened };
    };

} // namespace

TEST(CallbackURL, CommandsParseIntoTheirCommandsAndCallbacks)
{
    struct Case {
        const char* address;
        const char* parsed;
    };
    // In these rows 10000 is the answer to a call that cannot be carried out. Without a
    // destination the address gets d0, currenttab gives d1 and BackgroundTab d3; fullscreen adds
    // 30 for YES, 31 for no and nothing for maybe. A file name keeps what follows its last slash,
    // with a leading dot turned into an underscore: "../../.bashrc" gives "_bashrc", ".." gives
    // "_." and "a/" leaves no text at all. Parameters are decoded once, so "%25s" arrives as "%s".
    const Case cases[] {
        // Without a query: three commands, nothing else, never a callback.
        { "x-vureduvaraz://x-callback-url/openDownloads", "[23]" },
        { "x-vureduvaraz://x-callback-url/fullscreen", "[30]" },
        { "x-vureduvaraz://x-callback-url/unknown", "[10000]" },
        { "x-vureduvaraz://x-callback-url/open", "[10000]" },
        // "/open": a bare host gets "http://"; destination and fullscreen in any case.
        { "x-vureduvaraz://x-callback-url/open?url=example.org", "[37 http://example.org d0]" },
        { "x-vureduvaraz://x-callback-url/"
          "open?url=https%3A%2F%2Fexample.org%2Fa&destination=BackgroundTab&fullscreen=YES"
          "&x-success=caller%3A%2F%2Fdone",
            "[37 https://example.org/a d3][30] -> caller://done" },
        { "x-vureduvaraz://x-callback-url/open?url=https://example.org/&fullscreen=no&destination=currenttab",
            "[37 https://example.org/ d1][31]" },
        { "x-vureduvaraz://x-callback-url/open?url=https://example.org/&fullscreen=maybe",
            "[37 https://example.org/ d0]" },
        // "/search": the first-named parameters win; none gives the empty term later.
        { "x-vureduvaraz://x-callback-url/search?searchEngine=duck&engine=other&term=cats", "[3 1:duck 2:cats]" },
        { "x-vureduvaraz://x-callback-url/search?x=1", "[3]" },
        // Additions carry the title; a search engine without one is named after its host.
        { "x-vureduvaraz://x-callback-url/addBookmark?url=https://example.org/&title=Ex",
            "[50 https://example.org/ d0 1:Ex]" },
        { "x-vureduvaraz://x-callback-url/addreadinglist?url=https://example.org/", "[53 https://example.org/ d0]" },
        { "x-vureduvaraz://x-callback-url/addsearchengine?url=https://find.example/?q=%25s",
            "[87 1:https://find.example/?q=%s 2:find.example]" },
        // "/download": the caller's file name is reduced to a plain base name.
        { "x-vureduvaraz://x-callback-url/download?url=https://example.org/"
          "f.zip&filename=..%2F..%2F.bashrc&referrer=https://r.example/",
            "[24 https://example.org/f.zip d0 1:_bashrc 2:https://r.example/]" },
        { "x-vureduvaraz://x-callback-url/download?url=https://example.org/f.zip&filename=..",
            "[24 https://example.org/f.zip d0 1:_.]" },
        { "x-vureduvaraz://x-callback-url/download?url=https://example.org/f.zip&filename=a%2F",
            "[24 https://example.org/f.zip d0]" },
        // Another scheme with the interface's host is no command.
        { "vureduvaraz://x-callback-url/open?url=https://example.org/", "[10000]" },
        { "other://x-callback-url/open?url=https://example.org/&x-error=caller://e", "[10000]" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(parseCallbackURL(test.address), test.parsed);
    }
}

TEST(CallbackURL, ErrorsAnswerThroughTheErrorCallback)
{
    struct Case {
        const char* address;
        const char* parsed;
    };
    const Case cases[] {
        { "x-vureduvaraz://x-callback-url/open?x-error=caller://e",
            "[10000] -> caller://e?errorCode=1&errorMessage=Invalid%20Parameters" },
        { "x-vureduvaraz://x-callback-url/addfilter?url=https://example.org/&x-error=caller://e",
            "[10000] -> caller://e?errorCode=3&errorMessage=Filter%20access%20not%20available" },
        { "x-vureduvaraz://x-callback-url/whatever?a=b&x-error=caller://e",
            "[10000] -> caller://e?errorCode=6&errorMessage=Invalid%20call" },
        // An error address with a query of its own gets the error as further parameters.
        { "x-vureduvaraz://x-callback-url/whatever?a=b&x-error=caller%3A%2F%2Fe%3Fid%3D7",
            "[10000] -> caller://e?id=7&errorCode=6&errorMessage=Invalid%20call" },
        // Pages other programs may not open: scripts, data and local files.
        { "x-vureduvaraz://x-callback-url/open?url=javascript:alert(1)//&x-error=caller://e",
            "[10000] -> caller://e?errorCode=1&errorMessage=Invalid%20Parameters" },
        { "x-vureduvaraz://x-callback-url/open?url=data:text/html,hi&x-error=caller://e",
            "[10000] -> caller://e?errorCode=1&errorMessage=Invalid%20Parameters" },
        { "x-vureduvaraz://x-callback-url/open?url=file:///etc/passwd&x-error=caller://e",
            "[10000] -> caller://e?errorCode=1&errorMessage=Invalid%20Parameters" },
        // Without an error address errors are silent.
        { "x-vureduvaraz://x-callback-url/addfilter?url=x", "[10000]" },
        { "x-vureduvaraz://x-callback-url/addbookmark?title=x&x-success=caller://ok", "[10000]" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(parseCallbackURL(test.address), test.parsed);
    }
}

TEST_F(CallbackURLTest, OpenFollowsTheUsersExternalURLSettingsUnlessTheCallerChooses)
{
    auto& ann = addCustomUser();
    // Passing the user lets the settings pick the destination where the address names none: the d0
    // of a parse without a user becomes d2 with this setting, and d3 once the background setting
    // is on as well. This one stays on throughout.
    ann.settings().setValue(true, "newTabForExternalURL");
    EXPECT_EQ(
        parseCallbackURL("x-vureduvaraz://x-callback-url/open?url=https://example.org/", &ann), "[37 https://example.org/ d2]");
    ann.settings().setValue(true, "openTabInBackground");
    EXPECT_EQ(
        parseCallbackURL("x-vureduvaraz://x-callback-url/open?url=https://example.org/", &ann), "[37 https://example.org/ d3]");
    // Both settings are still on here, so d1 shows that a destination in the address wins over
    // them.
    EXPECT_EQ(parseCallbackURL("x-vureduvaraz://x-callback-url/open?url=https://example.org/&destination=currentTab", &ann),
        "[37 https://example.org/ d1]");
}

TEST_F(CallbackURLTest, CommandsReachThePaneAndTheStoresThenTheCallbackOpens)
{
    auto& ann = addCustomUser();
    auto pane = std::make_shared<ShellFakePane>(&ann);

    // One address gives two commands here, the opening and then full screen, and they fill the
    // first two entries of the pane's log.
    perform("x-vureduvaraz://x-callback-url/open?url=https://example.org/&fullscreen=yes&x-success=caller://ok", &ann,
        pane.get());
    perform("x-vureduvaraz://x-callback-url/download?url=https://example.org/f.zip", &ann, pane.get());
    // No title is given, so the bookmark is expected to be named after its host, "example.org".
    perform("x-vureduvaraz://x-callback-url/addbookmark?url=https://example.org/a", &ann, pane.get());
    perform("x-vureduvaraz://x-callback-url/addquickstarter?url=https://example.org/&title=T", &ann, pane.get());
    perform("x-vureduvaraz://x-callback-url/addreadinglist?url=https://example.org/&title=R", &ann, pane.get());
    // No engine is named, so the search becomes the opening of an address built from the term; the
    // checks look for "37 http" and "cats" and not for one fixed address.
    perform("x-vureduvaraz://x-callback-url/search?term=cats", &ann, pane.get());

    // Six calls leave four entries: the open gives two, the download and the search one each. The
    // three additions go to the user's stores and do not touch the pane.
    ASSERT_EQ(pane->actions.size(), 4u);
    EXPECT_EQ(pane->actions[0], "37 https://example.org/ 0");
    EXPECT_EQ(pane->actions[1], "30 - -1");
    EXPECT_EQ(pane->actions[2], "download https://example.org/f.zip - - true");
    EXPECT_TRUE(pane->actions[3].starts_with("37 http")) << pane->actions[3];
    EXPECT_NE(pane->actions[3].find("cats"), std::string::npos);
    auto tile = ann.quickstarter().findTile("https://example.org/");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->tile.at("title").stringValue(), "T");
    EXPECT_EQ(tile->groupIndex, ann.quickstarter().defaultIndex());
    // The first item of the list is the folder that receives additions, and the newest child
    // stands last in it.
    auto bookmarks = ann.bookmarks().items().front()["childs"];
    auto added = bookmarks[bookmarks.size() - 1];
    EXPECT_EQ(added["url"].stringValue(), "https://example.org/a");
    EXPECT_EQ(added["title"].stringValue(), "example.org");
    ASSERT_EQ(ann.readingList().itemCount(ReadingList::Folder::unread), 1);
    EXPECT_EQ(ann.readingList().itemAt(0, ReadingList::Folder::unread)->at("title").stringValue(), "R");
    // Only the first of the six calls carried x-success, so exactly one callback opens.
    EXPECT_EQ(m_opened, std::vector<std::string> { "caller://ok" });

    // Without a user or a pane the commands that need one do nothing.
    auto count = bookmarks.size();
    perform("x-vureduvaraz://x-callback-url/addbookmark?url=https://example.org/b", nullptr, nullptr);
    // Here the user is given but not the pane, so the call has to return with nothing to run the
    // command on.
    perform("x-vureduvaraz://x-callback-url/openDownloads", &ann, nullptr);
    EXPECT_EQ(ann.bookmarks().items().front()["childs"].size(), count);
}

TEST_F(CallbackURLTest, APresentedScreenIsDismissedBeforeThePaneRunsTheCommand)
{
    auto& ann = addCustomUser();
    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
    auto pane = std::make_shared<ShellFakePane>(&ann);
    window->setRootViewController(pane);
    window->makeKeyAndVisible();
    // The pane is the root of a visible window, so that another screen can really be presented
    // over it.
    ASSERT_TRUE(pane->present(std::make_shared<platform::ViewController>(), false));

    perform("x-vureduvaraz://x-callback-url/fullscreen?x-success=caller://ok", &ann, pane.get());

    // perform() has settled by now, so the dismissal is over: the command has run once, the screen
    // is gone and the callback has opened.
    EXPECT_EQ(pane->actions, std::vector<std::string> { "30 - -1" });
    EXPECT_EQ(pane->presentedViewController(), nullptr);
    EXPECT_EQ(m_opened, std::vector<std::string> { "caller://ok" });
}

TEST_F(CallbackURLTest, ASearchEngineFromOutsideIsAddedOnlyWhenThePersonAgrees)
{
    auto& ann = addCustomUser();
    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
    auto pane = std::make_shared<ShellFakePane>(&ann);
    window->setRootViewController(pane);
    window->makeKeyAndVisible();
    // The count is taken first because the user may already have engines; the rounds below check
    // only the difference.
    auto engines = ann.searchEngines().items().size();

    // Refusal comes first, so both rounds compare with the same starting count: unchanged after
    // cancel, one more after agreement.
    for (bool agrees : { false, true }) {
        perform("x-vureduvaraz://x-callback-url/addsearchengine?url=https://find.example/?q=%25s&title=Find", &ann,
            pane.get());
        auto* alert = dynamic_cast<platform::AlertController*>(pane->presentedViewController());
        ASSERT_TRUE(alert);
        // The question has to show the address that would be added, in its decoded form with "%s".
        EXPECT_NE(alert->message().value_or("").find("https://find.example/?q=%s"), std::string::npos);
        agrees ? AlertController::okAction(*alert) : AlertController::cancelAction(*alert);
        settle();
        EXPECT_EQ(ann.searchEngines().items().size(), engines + (agrees ? 1 : 0));
    }
    EXPECT_EQ(ann.searchEngines().items().back().dictionary()->at("title").stringValue(), "Find");
}

} // namespace vu::test
