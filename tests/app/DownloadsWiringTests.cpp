#include "AppWiringTest.h"

#include "app/AppWindowFileServices.h"
#include "downloads/engine/Download.h"
#include "downloads/engine/DownloadFolder.h"
#include "downloads/engine/DownloadManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/support/TestServers.h"
#include "support/RunUntil.h"

using namespace vu;

namespace {

using DownloadsWiringTest = vu::test::AppWiringTest;

TEST_F(DownloadsWiringTest, ALinkOpenedToDownloadLandsInTheUsersDownloads)
{
    vu::test::DownloadTestServer server;
    auto& ann = addCustomUser();
    ann.loginExclusively("W");
    ASSERT_EQ(
        BackgroundDownloadSession::shared().listeners(), std::vector<DownloadManager*> { &ann.downloadManager() });

    // What a window does with a link whose destination is "download", and with "Download As".
    TabServices::current().downloadURL(
        ann, *platform::URL::create(server.url("/bytes/5000/linked.bin")), std::nullopt, std::nullopt, nullptr);
    WindowFileServices::current().downloadURL(ann, *platform::URL::create(server.url("/bytes/7000/asked.bin")),
        std::string("named.bin"), std::nullopt, nullptr);
    auto folder = *ann.downloadsFolderURL();
    ASSERT_TRUE(vu::test::runUntil([&] {
        return std::filesystem::exists(folder / "linked.bin") && std::filesystem::exists(folder / "named.bin");
    }));
    EXPECT_EQ(platform::readFile(folder / "linked.bin")->size(), 5000u);
    EXPECT_EQ(platform::readFile(folder / "named.bin")->size(), 7000u);
    EXPECT_EQ(ann.downloadManager().rootFolder()->files().size(), 2u);

    // The tab's decision is the manager's, and the settings count the folder's files.
    EXPECT_TRUE(TabServices::current().shouldDownloadResponse(
        ann, platform::URL::create("https://x.test/a.zip"), std::nullopt, nullptr, true));
    EXPECT_EQ(UserServices::current().downloadsRootFileCount(ann), 2);

    ann.logout();
    vu::test::settle();
    EXPECT_TRUE(BackgroundDownloadSession::shared().listeners().empty());
}

} // namespace
