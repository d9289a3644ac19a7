// The share sheet and the app's own objects: a link the sheet hands over while a window is open
// reaches its destination in that window at once, through the app's single-instance routing.

#if defined(VU_SHARE_EXECUTABLE)

#include "app/ShellWindowTest.h"
#include "models/bookmarks/Bookmarks.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "support/ChildProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"

#include <gtk/gtk.h>

namespace vu::test {
namespace {

    bool holdsBookmark(const platform::Array& items, std::string_view url, std::string_view title)
    {
        for (auto& item : items) {
            auto* record = item.dictionary();
            if (!record)
                continue;
            auto* address = platform::find(*record, "url");
            auto* name = platform::find(*record, "title");
            if (address && address->string() && *address->string() == url && name && name->string() && *name->string() == title)
                return true;
            if (auto* children = platform::find(*record, "childs"); children && children->array() && holdsBookmark(*children->array(), url, title))
                return true;
        }
        return false;
    }

    class ShareHandOverTest : public ShellWindowTest {
    protected:

        std::vector<std::string> share(std::vector<std::string> arguments) const
        {
            std::vector<std::string> all { VU_SHARE_EXECUTABLE, "--data-root", m_root.path().string() };
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }
    };

} // namespace

TEST_F(ShareHandOverTest, AnItemSharedWhileAWindowIsOpenIsTakenAtActivationAndReachesItsDestination)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    auto identifier = platform::GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), m_root.path());
    auto instance = platform::GTKApplication::create(identifier);
    ASSERT_TRUE(instance) << instance.error().message;
    auto& application = platform::Application::shared();
    (*instance)->routeToScenes(application);
    auto& scene = openWindow();
    auto& user = manager().adminUser();
    ASSERT_TRUE(root(scene).user());
    auto* suite = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());

    // To the bookmarks: taken while the sheet's process still runs or right after it ended.
    ChildProcess bookmark(share({ "--title", "Shared Page", "--destination", "0", "--save", "https://shared.example/page" }));
    EXPECT_TRUE(runUntil([&] { return holdsBookmark(user.bookmarks().items(), "https://shared.example/page", "Shared Page"); }));
    EXPECT_TRUE(runUntil([&] { return bookmark.exitStatus().has_value(); }));
    EXPECT_EQ(bookmark.exitStatus(), 0);
    EXPECT_TRUE(suite->objectForKey("shareExtensionItems").isNull()) << "removed once taken";

    // To the tabs: the window opens it like any address handed to it.
    auto pane = panesOf(scene)[0]->browserId();
    m_log.clear();
    ChildProcess tab(share({ "--destination", "2", "--save", "https://tab.example/" }));
    EXPECT_TRUE(runUntil([&] { return suite->objectForKey("shareExtensionItems").isNull() && tab.exitStatus().has_value(); }));
    m_clock.advance(platform::RunLoop::Duration(1.0));
    settle();
    EXPECT_NE(std::ranges::find(m_log, pane + ": open https://tab.example/ 0"), m_log.end()) << fmt::format("{}", fmt::join(m_log, "\n"));
}

} // namespace vu::test

#endif
