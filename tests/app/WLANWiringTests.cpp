/*
 * Starts the app's own web server by tapping the button in its settings panel, then checks from
 * outside with curl that it answers, asks for a password, takes an upload and stops. The user's
 * "importexport" account ties the steps together: the test puts the name and password there, the
 * running server's address appears there as "url", and the account's login state shows whether it
 * still runs. The credentials have to be in place before the tap, and the address can be read once
 * the account has it.
 */
#include "models/accounts/WLANAccount.h"
#include "app/AppWiringTest.h"
#include "browser/window/BrowserViewController.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "screens/settings/SettingsViewController.h"
#include "support/RawHTTPClient.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/ImageCell.h"
#include "users/Settings.h"
#include "users/UserServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>

namespace vu::test {
namespace {

// What curl printed, with its status code on the last line.
std::string curl(const std::string& arguments)
{
    // Curl prints 000 as the code when it got no HTTP response, so a closed port gives an output
    // ending in "\n000", not an empty one. The last request of the test relies on that.
    return commandOutput("curl -s -w '\\n%{http_code}' " + arguments + " 2>/dev/null");
}

TEST_F(AppWiringTest, TheTransferPanelsStartButtonRunsAServerThatCurlReaches)
{
    auto& user = manager().adminUser();
    // With port 0 the system picks a free port, so a busy port can't fail the test. The real port
    // is then known from the account's "url" alone.
    WLANAccount::setPortOverride(0);
    auto* credentials = user.account("importexport");
    credentials->setValue(platform::Value("ann"), "name");
    credentials->setValue(platform::Value("pw"), "password");
    auto pane = BrowserViewController::make({ "pane-1", "session-1", &user, false, 1 });
    ScreenDriver screen { pane };
    auto settings = std::make_shared<SettingsViewController>(
        &user, "session-1", "ExportImportWLANSettings", "wlan", false, nullptr);
    pane->present(std::make_shared<platform::NavigationController>(settings));
    screen.settle();
    EXPECT_FALSE(UserServices::current().isAccountConnected(user, "wlan"));

    auto row = screen.visibleRow(localizedString("StartWLANTransfer"));
    ASSERT_TRUE(row);
    auto* button = ScreenDriver::findView<platform::Button>(screen.table()->cellForRow(*row)->contentView());
    ASSERT_TRUE(button);
    screen.tap(*button);
    auto* transfer = user.account("importexport");
    ASSERT_TRUE(runUntil([&] { return transfer->stringValue("url").has_value(); }));
    EXPECT_TRUE(UserServices::current().isAccountConnected(user, "wlan"));
    auto url = *transfer->stringValue("url");
    // The panel now shows where to go and its QR code, and offers to stop instead of to start.
    screen.settle();
    EXPECT_TRUE(screen.visibleRow(url)) << url;
    auto* table = screen.table();
    auto transferRow = screen.visibleRow(localizedString("StopWLANTransfer"));
    ASSERT_TRUE(transferRow);
    auto* stop = ScreenDriver::findView<platform::Button>(table->cellForRow(*transferRow)->contentView());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->currentTitle(), localizedString("Stop"));
    auto rows = table->indexPathsForVisibleRows();
    EXPECT_TRUE(std::ranges::any_of(rows, [&](auto indexPath) {
        auto* code = dynamic_cast<ImageCell*>(table->cellForRow(indexPath));
        return code && code->imgView() && code->imgView()->image();
    })) << "no QR code shown";
    // "http://host:port/" as seen from this machine.
    auto local = "http://127.0.0.1:" + url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);

    auto ask = [&](const std::string& arguments) {
        // Curl blocks until it has its answer, so it runs on a thread of its own while this one
        // stays in runUntil. The arguments are captured by copy, so the thread doesn't depend on
        // the caller's string.
        auto answer = std::async(std::launch::async, [arguments] { return curl(arguments); });
        EXPECT_TRUE(runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    };
    EXPECT_TRUE(ask("-u ann:pw " + local + "/").ends_with("\n200"));
    EXPECT_TRUE(ask(local + "/").ends_with("\n401"));
    EXPECT_TRUE(ask("-u ann:wrong " + local + "/download-bookmarks").ends_with("\n401"));
    EXPECT_TRUE(ask("-u ann:pw " + local + "/download-bookmarks").ends_with("\n200"));

    // One listener for IPv4 and IPv6 clients; a browser's form upload lands in the downloads.
    auto port = local.substr(local.rfind(':') + 1);
    // -g turns off curl's URL globbing, in which square brackets have a meaning of their own.
    EXPECT_TRUE(ask("-g -u ann:pw 'http://[::1]:" + port + "/tabs.html'").ends_with("\n200"));
    auto upload = m_root / "notes.txt";
    std::ofstream(upload) << "notes";
    EXPECT_TRUE(ask("-u ann:pw -F file=@" + upload.string() + " " + local + "/upload-file").ends_with("\n200"));
    ASSERT_EQ(user.downloadManager().allFiles().size(), 1u);
    EXPECT_EQ(user.downloadManager().allFiles().front().first.filename(), "notes.txt");

    // Closing the window's settings stops the server.
    BrowserViewController::settingsDidClose(user);
    EXPECT_FALSE(transfer->isLoggedIn());
    // The earlier request with the same credentials got 200, so 000 here means that the listener
    // is gone, not that the login failed.
    EXPECT_TRUE(ask("-u ann:pw " + local + "/").ends_with("\n000"));
    WLANAccount::setPortOverride(std::nullopt);
}

} // namespace
} // namespace vu::test
