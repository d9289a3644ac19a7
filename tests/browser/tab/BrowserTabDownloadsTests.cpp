// What the tab does with a download its page starts, on both engines: the person's setting decides
// whether the user's download manager takes the page's own transfer, or the window fetches the
// address anew (asking first or not), and whether the start is announced.

#include "browser/tab/BrowserTabTestSupport.h"

#include "app/AppTabServices.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/RunUntil.h"
#include "support/Settle.h"

#include <fmt/format.h>

using namespace vu;
using vu::test::runUntil;

namespace {

class BrowserTabDownloadsTest : public vu::test::BrowserTabTest {
protected:
    // A skip in the base SetUp returns from that function alone, so it is checked here before
    // anything touches the user or the services.
    void SetUp() override
    {
        BrowserTabTest::SetUp();
        if (IsSkipped())
            return;
        AppTabServices::install();
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        // The session is shared between tests. It is reset before the manager is activated, so
        // that the manager does not start with what an earlier test left.
        BackgroundDownloadSession::resetShared();
        manager().activate();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no user whose manager could
        // be deactivated.
        if (m_user)
            manager().deactivate();
        BackgroundDownloadSession::resetShared();
        // The current center points at a member of this fixture, so it is cleared before that
        // member is destroyed.
        platform::UserNotificationCenter::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        BrowserTabTest::TearDown();
    }
    DownloadManager& manager() { return user().downloadManager(); }
    std::filesystem::path downloads() { return *user().downloadsFolderURL(); }

    vu::test::DownloadTestServer m_downloads;
    platform::UserNotificationRecorder m_notifications;
};

// What the person chose to happen before a download: 0 downloads at once, 1 asks first, 2
// downloads at once and says so; fetching in the background has the window fetch the address
// anew instead of taking the page's own transfer.
TEST_P(BrowserTabDownloadsTest, TheDownloadSettingDecidesWhoFetchesWhetherToAskAndWhetherTheStartIsAnnounced)
{
    // One row of the settings table. With takenFromThePage set, the window gets no request, so ask
    // stays empty; otherwise ask is the value the request must carry.
    struct Case {
        int mode;
        bool background;
        bool takenFromThePage;
        std::optional<bool> ask;
        bool announced;
    };
    // Asking first hands the download to the window even without the background setting, and no
    // start is announced then. Mode 2 in the background also goes to the window, but without a
    // question and with an announcement.
    const std::vector<Case> cases {
        { 0, false, true, std::nullopt, false },
        { 2, false, true, std::nullopt, true },
        { 1, false, false, true, false },
        { 2, true, false, false, true },
    };
    std::filesystem::create_directories(downloads());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& test = cases[index];
        auto label = fmt::format("mode {}{}", test.mode, test.background ? " in the background" : "");
        settings().setValue(platform::Value(test.mode), "downloadConfirmation");
        settings().setValue(platform::Value(test.background), "downloadForceBackground");
        // The recorder and the controller live through all the cases, so both lists are emptied to
        // make the counts below belong to one case.
        m_notifications.added.clear();
        m_controller->downloadRequests.clear();
        // Finished downloads of earlier cases stay in the list and the folder. With one shared
        // name, the second case would find the first case's entry and pass at once.
        auto name = fmt::format("case{}.bin", index);
        auto address = m_downloads.url("/bytes/20000/" + name);
        auto tab = makeTab();
        tab->load(*WebURL::create(address));
        if (test.takenFromThePage) {
            // Waits for the finished state and not just for the entry, so the file read next has
            // all its 20000 bytes.
            ASSERT_TRUE(runUntil([&] {
                auto root = manager().rootFolder();
                return std::ranges::any_of(root->files(), [&](const auto& entry) {
                    return entry->name() == name && entry->state() == Download::State::finished;
                });
            })) << label;
            EXPECT_EQ(platform::readFile(downloads() / name)->size(), 20000u) << label;
            EXPECT_TRUE(m_controller->downloadRequests.empty()) << label;
        } else {
            ASSERT_TRUE(runUntil([&] { return !m_controller->downloadRequests.empty(); })) << label;
            // Gives a transfer wrongly taken from the page time to show up; without the pause the
            // two absence checks below could pass too early.
            vu::test::settle();
            const auto& request = m_controller->downloadRequests.front();
            EXPECT_EQ(request.url, address) << label;
            EXPECT_EQ(request.ask, test.ask) << label;
            // The two flags are opposites here: ask true means skipConfirmation false, and ask
            // false means it is true.
            EXPECT_EQ(request.skipConfirmation, test.ask != true) << label;
            EXPECT_FALSE(std::ranges::any_of(
                manager().rootFolder()->files(), [&](const auto& entry) { return entry->name() == name; }))
                << label << ": the page's own transfer is not taken";
            EXPECT_FALSE(std::filesystem::exists(downloads() / name)) << label;
        }
        // Notifications are picked by their text, so one about something else does not count,
        // while a start announced twice fails.
        auto started = std::ranges::count_if(m_notifications.added,
            [](const auto& request) { return request.body == localizedString("DownloadHasStarted"); });
        EXPECT_EQ(started, test.announced ? 1 : 0) << label;
    }
}

// The backend's name becomes the end of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserTabDownloadsTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });

} // namespace
