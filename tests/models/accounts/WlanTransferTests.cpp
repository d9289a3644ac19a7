/*
 * Drives the WLAN transfer end to end: a fixture logs the account in, reads the server's port from
 * the address it publishes, and sends real requests over loopback. Clients run on worker threads
 * while the main run loop keeps turning, because the server's answers depend on work done there.
 * Expected bodies come from the bundled pages or from the app's own exports, so a test compares
 * the reply with its source. Besides routes, uploads and access checks, the tests cover a closed
 * window, a second user, a real browser and a crowd of parallel clients.
 */
#include "models/accounts/WLANAccount.h"
#include "models/accounts/WlanHTTPHandler.h"

#include "app/AppWiringTest.h"
#include "models/bookmarks/Bookmarks.h"
#include "browser/window/BrowserViewController.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/ui/Image.h"
#include "support/RawHTTPClient.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"
#include "users/UserServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace vu::test {
namespace {

// Shared ground of the transfer tests: an administrator, a browser window for the login and its
// alerts, and a storage tree under m_root. A test normally calls login() first, because get() and
// exchange() connect to m_port, which stays 0 until a login has set it.
class WlanTransferTest : public AppWiringTest {
protected:
    WlanTransferTest()
    {
        // Must come before anything that resolves a storage folder, so that downloads and
        // temporary files land below m_root, where temporaryFileCount() looks.
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        // directory_iterator throws on a missing folder, so temporaryFileCount() needs this one
        // even in a test that never uploads.
        std::filesystem::create_directories(m_root / "tmp");
        // Port 0 lets the system pick a free port, so a test does not depend on a fixed one being
        // unused; login() finds the chosen number in the account's address.
        WLANAccount::setPortOverride(0);
        // Authentication is on by default; the tests of everything else serve without it.
        user().settings().setValue(platform::Value(false), "exportImportAuthentication");
        m_pane = BrowserViewController::make({ "pane-1", "session-1", &user(), false, 1 });
        m_pane->view().setFrame({ 0, 0, 1000, 700 });
        m_screen = std::make_unique<ScreenDriver>(m_pane);
        platform::RunLoop::main().runUntilIdle();
    }
    ~WlanTransferTest() override
    {
        // Logging out comes before the window goes away and before the port override is lifted. It
        // covers the administrator's account alone; a test that starts another user's transfer has
        // to stop that one itself.
        if (auto* transfer = user().account("importexport"))
            transfer->logout();
        // Stopping the server answers a waiting login with false, posted to the run loop; it must
        // reach m_logins while this fixture still exists, not during the base's settling.
        platform::RunLoop::main().runUntilIdle();
        // The override is static state of WLANAccount, not of this fixture, so it would otherwise
        // carry over into later tests in the same process.
        WLANAccount::setPortOverride(std::nullopt);
        m_screen.reset();
        m_pane.reset();
    }

    // Looked up on each call instead of being kept, so both helpers follow the manager's present
    // administrator. account() dereferences the result and needs the account to exist, whereas the
    // destructor checks for null first.
    User& user() { return manager().adminUser(); }
    AccountObject& account() { return *user().account("importexport"); }

    // Logs in from the window and waits for the answers the completion gets.
    void login()
    {
        // The completion can run more than once for one login: true when the server listens, then
        // false when it is stopped. Collecting the answers in a vector keeps their order for the
        // tests to compare.
        account().performAction("login", m_pane.get(), nullptr, [this](bool listens) { m_logins.push_back(listens); });
        ASSERT_TRUE(runUntil([&] { return !m_logins.empty(); }));
        ASSERT_TRUE(account().stringValue("url"));
        m_port = std::stoi(account().stringValue("url")->substr(account().stringValue("url")->rfind(':') + 1));
    }

    // A request from another thread while the main loop serves the stores.
    std::optional<RawHTTPResponse> exchange(std::vector<std::string> pieces, std::string host = "127.0.0.1")
    {
        // The pieces are moved and the port copied into the lambda, so the worker touches no
        // member of the fixture while the main thread goes on.
        auto answer = std::async(std::launch::async,
            [pieces = std::move(pieces), host, port = m_port] { return rawHTTPExchange(host, port, pieces); });
        // Waiting with get() straight away would block the main loop that the server needs for its
        // answer, and neither side would get on. EXPECT is used because ASSERT cannot return from
        // a function with a result.
        EXPECT_TRUE(runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    }
    std::optional<RawHTTPResponse> get(std::string_view target, std::vector<std::string> lines = {})
    {
        // The target is copied into a string since a string_view would leave the worker dependent
        // on the caller's buffer.
        auto answer = std::async(std::launch::async, [target = std::string(target), lines, port = m_port] {
            return rawHTTPGet("127.0.0.1", port, target, lines);
        });
        EXPECT_TRUE(runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    }
    // Builds a request as two pieces, head and body, which go out one after the other. Each extra
    // line is given without its line end. The Host has no port, and the server accepts that; a
    // test of other hosts needs its own request or an Origin line.
    static std::vector<std::string> post(std::string_view target, std::string_view contentType, std::string_view body,
        std::vector<std::string> extraLines = {})
    {
        std::string head = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!contentType.empty())
            head += "Content-Type: " + std::string(contentType) + "\r\n";
        for (auto& line : extraLines)
            head += line + "\r\n";
        // The length is that of the body passed in, so a form cut short by a test is still a
        // complete HTTP request, and the failure is left to the form parser instead of a stalled
        // read.
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        return { head, std::string(body) };
    }
    // A form with a single part. The file name goes in unescaped, so a test can send path parts
    // such as "../../notes.txt" as they are; a quote in the name would end it early. What follows
    // the content is 11 bytes long: line end, "--XyZ--", line end.
    static std::string form(std::string_view fileName, std::string_view content)
    {
        return "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + std::string(fileName)
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(content) + "\r\n--XyZ--\r\n";
    }
    // The boundary has to match the one written by form(); the body puts two hyphens in front of
    // it.
    static constexpr std::string_view kFormType = "multipart/form-data; boundary=XyZ";

    // The English page as bundled, byte for byte. An unreadable file gives an empty string, so a
    // wrong name shows up as a mismatch with the served body rather than as a read error.
    std::string document(std::string_view name)
    {
        auto bytes = platform::readFile(platform::Bundle::main().resourcePath() / "en.lproj" / (std::string(name) + ".html"));
        return bytes ? std::string(bytes->begin(), bytes->end()) : "";
    }
    std::vector<std::string> downloadedNames()
    {
        std::vector<std::string> names;
        for (const auto& [file, size] : user().downloadManager().allFiles())
            names.push_back(file.filename().string());
        return names;
    }
    // Counts the direct children of the temporary folder, subfolders included. An upload that has
    // finished or failed should bring this back to 0.
    std::size_t temporaryFileCount()
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_root / "tmp"))
            ++count;
        return count;
    }

    // The pane is also held by the screen driver, so both must be released before the window can
    // go; the destructor and the closed-window test drop the driver first.
    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<ScreenDriver> m_screen;
    // Written by completions that capture this, which is why a pending answer has to be delivered
    // before the member is destroyed.
    std::vector<bool> m_logins;
    int m_port { 0 };
};

// Walks through one whole session. The account's state, its address, its code and the connection
// reported by UserServices are checked before the login, during it and after the logout, so a
// value left over from the session is noticed.
TEST_F(WlanTransferTest, LoginListensShowsTheAddressAndItsCodeAndLogoutStopsWithALateFalse)
{
    EXPECT_FALSE(account().isLoggedIn());
    EXPECT_FALSE(account().stringValue("url"));
    EXPECT_FALSE(account().imageForKey("qrcode"));
    EXPECT_FALSE(UserServices::current().isAccountConnected(user(), "wlan"));
    login();
    EXPECT_EQ(m_logins, std::vector<bool> { true });
    EXPECT_TRUE(account().isLoggedIn() && account().boolValue("isLoggedIn") && !account().boolValue("isLoggedOut"));
    EXPECT_TRUE(UserServices::current().isAccountConnected(user(), "wlan"));
    auto url = *account().stringValue("url");
    // The address a computer on the network reaches: the default route's interface, when the machine has one.
    auto route = platform::defaultRouteInterface();
    auto addresses = platform::interfaceAddresses();
    auto host = route ? WLANAccount::localAddress(addresses, *route) : std::nullopt;
    // The port is taken from the same address, so this comparison checks the host and the form of
    // the address; the request further down shows that the port is really served.
    EXPECT_EQ(url, WLANAccount::serverAddress(host, m_port));

    // The code reads back as the address, framed by 12 points of white.
    auto image = account().imageForKey("qrcode");
    ASSERT_TRUE(image && image->bitmap());
    auto code = platform::qrCodeBitmap(url, 8);
    ASSERT_TRUE(code);
    // Twelve points of margin on the left and twelve on the right make the 24 added to the bare
    // code's width.
    EXPECT_EQ(image->size().width, (*code)->size().width + 24);
    EXPECT_EQ(platform::qrCodeTexts(*image->bitmap()), std::vector<std::string> { url });
    auto reached = get("/");
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->status, 200);

    account().performAction("logout", m_pane.get(), nullptr, {});
    EXPECT_FALSE(account().isLoggedIn());
    EXPECT_FALSE(account().stringValue("url"));
    EXPECT_FALSE(UserServices::current().isAccountConnected(user(), "wlan"));
    // The logout's false is posted to the run loop and not called directly, so m_logins still
    // holds one answer until the loop has run.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(m_logins, (std::vector<bool> { true, false }));
    // Called on the main thread without turning the loop: with no server left there is nothing for
    // the loop to serve, and the connection has to fail.
    EXPECT_FALSE(rawHTTPGet("127.0.0.1", m_port, "/"));
}

// A second server takes a free port first and the override then sends the account to that same
// port. The failed start is reported as false and leaves no address, yet the account counts as
// logged in until logout() resets it.
TEST_F(WlanTransferTest, APortInUseReportsFalseAndStaysLoggedInUntilLogout)
{
    auto other = platform::HTTPServer::create({ "::", 0, {} }, std::make_shared<WlanHTTPHandler>(WlanServerSettings {}));
    ASSERT_TRUE(other);
    WLANAccount::setPortOverride((*other)->port());
    account().performAction("login", m_pane.get(), nullptr, [this](bool listens) { m_logins.push_back(listens); });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(m_logins, std::vector<bool> { false });
    EXPECT_TRUE(account().isLoggedIn());
    EXPECT_FALSE(account().stringValue("url"));
    account().logout();
    EXPECT_FALSE(account().isLoggedIn());
}

// Both logins ask for any free port. A different number shows that a new server was started, and
// the failed request to the old number shows that the first one was stopped rather than left
// listening beside it.
TEST_F(WlanTransferTest, ASecondLoginStopsTheFirstServer)
{
    login();
    auto first = m_port;
    login();
    EXPECT_NE(m_port, first);
    EXPECT_FALSE(rawHTTPGet("127.0.0.1", first, "/"));
    EXPECT_TRUE(get("/"));
}

// The second member of each entry is true for an IPv6 address. For "eth0" the IPv4 address wins
// although an IPv6 one is listed first, and the loopback entry is passed over because its
// interface differs. An interface without entries gives no address, and serverAddress() then falls
// back to localhost.
TEST(WLANAccount, ShowsTheIPv4AddressOfTheRouteInterfaceElseItsIPv6Address)
{
    using platform::InterfaceAddress;
    std::vector<InterfaceAddress> both { { "eth0", true, "fe80::1%eth0" }, { "lo", false, "127.0.0.1" },
        { "eth0", false, "192.168.1.20" }, { "eth0", true, "2001:db8::2" } };
    EXPECT_EQ(WLANAccount::localAddress(both, "eth0"), "192.168.1.20");
    std::vector<InterfaceAddress> sixOnly { { "wlan0", true, "2001:db8::5" }, { "wlan0", true, "fe80::5%wlan0" } };
    EXPECT_EQ(WLANAccount::localAddress(sixOnly, "wlan0"), "2001:db8::5");
    EXPECT_FALSE(WLANAccount::localAddress(both, "wlan0"));

    EXPECT_EQ(WLANAccount::serverAddress(std::nullopt, 3128), "http://localhost:3128/");
    EXPECT_EQ(WLANAccount::serverAddress("192.168.1.20", 16080), "http://192.168.1.20:16080/");
    EXPECT_EQ(WLANAccount::serverAddress("2001:db8::5", 8080), "http://[2001:db8::5]:8080/");
    // A zone such as "%wlan0" needs its percent sign written as "%25" inside a URL, and the
    // brackets keep the address's own colons apart from the one before the port.
    EXPECT_EQ(WLANAccount::serverAddress("fe80::5%wlan0", 8080), "http://[fe80::5%25wlan0]:8080/");
}

// Checks status, type and disposition for each route. A nullptr in the table means that the header
// must be missing, not that it goes unchecked. The mixed-case targets show that page and export
// names are matched without regard to case, while the file name offered keeps its fixed spelling.
TEST_F(WlanTransferTest, RoutesAnswerPagesDownloadsAndNotFound)
{
    login();
    struct Case {
        const char* target;
        int status;
        const char* contentType;
        const char* disposition;
    };
    for (const auto& example : std::initializer_list<Case> {
             { "/", 200, "text/html; charset=UTF-8", nullptr },
             { "/INDEX.HTML", 200, "text/html; charset=UTF-8", nullptr },
             { "/tabs.html", 200, "text/html; charset=UTF-8", nullptr },
             { "/downloads.html", 200, "text/html; charset=UTF-8", nullptr },
             { "/download-Bookmarks", 200, "application/octet-stream", "attachment; filename=\"Bookmarks.html\"" },
             { "/download-settings", 200, "application/octet-stream", "attachment; filename=\"Settings.plist\"" },
             { "/download-history", 200, "application/octet-stream", "attachment; filename=\"History.html\"" },
             { "/download-tabs", 200, "application/octet-stream", "attachment; filename=\"Tabs.plist\"" },
             { "/download-readinglist", 200, "application/octet-stream", "attachment; filename=\"ReadingList.plist\"" },
             { "/download-searchengines", 200, "application/octet-stream",
                 "attachment; filename=\"SearchEngines.plist\"" },
             { "/download-", 404, nullptr, nullptr },
             { "/download-darkmodes", 404, nullptr, nullptr },
             { "/download-passwords", 404, nullptr, nullptr },
             { "/favicon.ico", 404, nullptr, nullptr },
         }) {
        auto response = get(example.target);
        ASSERT_TRUE(response) << example.target;
        EXPECT_EQ(response->status, example.status) << example.target;
        EXPECT_EQ(response->header("Content-Type"),
            example.contentType ? std::optional<std::string>(example.contentType) : std::nullopt)
            << example.target;
        EXPECT_EQ(response->header("Content-Disposition"),
            example.disposition ? std::optional<std::string>(example.disposition) : std::nullopt)
            << example.target;
        if (example.status == 404)
            EXPECT_EQ(response->body, "") << example.target;
    }
    auto index = get("/");
    EXPECT_EQ(index->body, document("server_index"));
    EXPECT_EQ(index->header("Content-Security-Policy"), "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    EXPECT_EQ(index->header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(get("/tabs.html")->body, m_pane->openTabsHTML());
    auto bookmarks = get("/download-bookmarks");
    // The export is made again here and compared in full, so it has to give the same bytes for
    // unchanged bookmarks; a time of export written into it would break this test.
    EXPECT_EQ(bookmarks->body, [&] {
        auto data = user().bookmarks().exportData();
        return std::string(data->begin(), data->end());
    }());
}

// login() works on the administrator's account, so the kiosk user's login is written out here with
// a window of its own. m_port is set from that user's address, which lets get() be used as usual.
TEST_F(WlanTransferTest, TheKioskUserGetsTheKioskStartPage)
{
    auto& kiosk = manager().addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::kiosk, "Kiosk"));
    kiosk.settings().setValue(platform::Value(false), "exportImportAuthentication");
    auto pane = BrowserViewController::make({ "pane-2", "session-2", &kiosk, false, 1 });
    kiosk.account("importexport")->performAction("login", pane.get(), nullptr, [this](bool listens) {
        m_logins.push_back(listens);
    });
    ASSERT_TRUE(runUntil([&] { return !m_logins.empty(); }));
    auto url = *kiosk.account("importexport")->stringValue("url");
    m_port = std::stoi(url.substr(url.rfind(':') + 1));
    EXPECT_EQ(get("/")->body, document("server_kiosk"));
    // The fixture's destructor does not know this user. Stopping here ends the server while its
    // window still exists, and the late false reaches m_logins when the destructor runs the loop.
    kiosk.account("importexport")->logout();
}

TEST_F(WlanTransferTest, AuthenticationAsksForTheAccountsNameAndPassword)
{
    user().settings().setValue(platform::Value(true), "exportImportAuthentication");
    // Without a password the server does not start.
    account().performAction("login", m_pane.get(), nullptr, [this](bool listens) { m_logins.push_back(listens); });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(m_logins, std::vector<bool> { false });
    EXPECT_FALSE(account().stringValue("url"));
    ASSERT_TRUE(m_screen->alert());
    EXPECT_EQ(m_screen->alert()->message(), localizedString("WLANPasswordNeeded"));
    m_screen->chooseAlertAction(localizedString("OK"));
    // Drops the false of the refused login. login() waits until m_logins holds an answer, so the
    // old one would end its wait at once.
    m_logins.clear();

    account().setValue(platform::Value("ann"), "name");
    account().setValue(platform::Value("s3cret"), "password");
    login();
    auto credential = platform::base64Encoded("ann:s3cret");
    struct Case {
        std::vector<std::string> lines;
        int status;
    };
    // The scheme's name may be in any case, spaces or a tab may separate it from the credential,
    // and spaces may follow. A wrong password, one character too many or a scheme with nothing
    // behind it gets the same 401 as no header at all.
    for (const auto& [lines, status] : std::initializer_list<Case> {
             { {}, 401 },
             { { "Authorization: Basic " + credential }, 200 },
             { { "Authorization: basic    " + credential + "   " }, 200 },
             { { "Authorization: BASIC " + credential }, 200 },
             { { "Authorization: Basic\t" + credential }, 200 },
             { { "Authorization: Basic " + platform::base64Encoded("ann:wrong") }, 401 },
             { { "Authorization: Basic " + credential + "x" }, 401 },
             { { "Authorization: Basic" }, 401 },
         }) {
        auto response = get("/", lines);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << (lines.empty() ? "none" : lines[0]);
        // A browser asks its user for a name and password only when a 401 carries this challenge,
        // so the header matters as much as the status.
        if (status == 401) {
            EXPECT_EQ(response->header("WWW-Authenticate"), "Basic realm=\"Viduv Vidazi Export/Import\"");
            EXPECT_EQ(response->body, "<html><title>Unauthorized</title><body><h3>Unauthorized</h3>");
        }
    }
    // An upload without the credential stores nothing.
    auto refused = exchange(post("/upload-file", kFormType, form("a.txt", "data")));
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(downloadedNames().empty());
}

// The Host must name the server itself, here by loopback address or localhost; another name gets
// 403 even with the right port. An Origin, when sent, must match too, and "null" does not count as
// a match.
TEST_F(WlanTransferTest, HostsAndOriginsOfOtherSitesAreRefused)
{
    login();
    auto ownHost = "Host: 127.0.0.1:" + std::to_string(m_port);
    struct Case {
        std::vector<std::string> lines;
        int status;
    };
    for (const auto& [lines, status] : std::initializer_list<Case> {
             { { ownHost }, 200 },
             { { "Host: localhost:" + std::to_string(m_port) }, 200 },
             { { "Host: [::1]:" + std::to_string(m_port) }, 200 },
             { { ownHost, "Origin: http://127.0.0.1:" + std::to_string(m_port) }, 200 },
             { { "Host: attacker.example:" + std::to_string(m_port) }, 403 },
             { { "Host: attacker.example" }, 403 },
             { { ownHost, "Origin: http://attacker.example" }, 403 },
             { { ownHost, "Origin: null" }, 403 },
         }) {
        auto response = get("/", lines);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << lines.back();
    }
    // A request that names no host at all is no browser's on this machine's network.
    EXPECT_EQ(exchange({ "GET / HTTP/1.0\r\n\r\n" })->status, 403);
    // The Host written by post() is an accepted one, so the 403 here is due to the Origin alone.
    // The empty downloads list afterwards shows that the upload was refused before anything was
    // stored.
    auto pieces = post("/upload-file", kFormType, form("a.txt", "data"), { "Origin: http://attacker.example" });
    EXPECT_EQ(exchange(pieces)->status, 403);
    EXPECT_TRUE(downloadedNames().empty());
}

TEST_F(WlanTransferTest, DownloadedFilesAreServedWithRangesAndNothingOutsideTheDownloads)
{
    auto& downloads = user().downloadManager();
    std::string text = "0123456789";
    ASSERT_TRUE(downloads.importFile(std::nullopt, platform::Data(text.begin(), text.end()), "report 1.txt", nullptr, true, false).success);
    login();
    auto table = get("/downloads.html")->body;
    // "href='" is six characters long, so the sum is the index of the link's first character. If
    // no link is found the index is meaningless, which the check of the link's beginning then
    // catches.
    auto start = table.find("href='") + 6;
    auto link = table.substr(start, table.find('\'', start) - start);
    ASSERT_TRUE(link.starts_with("/Download-File-file://")) << link;
    auto whole = get(link);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, text);
    EXPECT_EQ(whole->header("Content-Type"), "application/octet-stream");
    // Both ends of a range are inclusive, so 3-5 of the ten digits gives three bytes. A range
    // starting at 20 lies past the end and gets 416 instead of an empty reply.
    EXPECT_EQ(get(link, { "Range: bytes=3-5" })->body, "345");
    EXPECT_EQ(get(link, { "Range: bytes=20-" })->status, 416);

    // Files beside and above the downloads folder, reached by every spelling of a way out.
    auto root = std::filesystem::canonical(downloads.rootFolder()->folderURL());
    std::ofstream(root.parent_path() / "secret.txt") << "secret";
    // This name lies inside the folder while its target lies outside, so a check of the path's
    // text alone would let it through; the link has to be resolved before the comparison.
    std::filesystem::create_symlink(root.parent_path() / "secret.txt", root / "link.txt");
    auto prefix = "/download-file-file://" + root.string();
    // The targets cover plain and percent-encoded parent steps, an encoded slash, an absolute
    // path, the link, an encoded zero byte before a second extension, and paths without a file
    // URL. The last names a file that really is in the downloads, so its 404 shows that a bare
    // path is not accepted even then.
    for (const auto& target : std::vector<std::string> { prefix + "/../secret.txt", prefix + "/%2e%2e/secret.txt", prefix + "%2f..%2fsecret.txt",
             "/download-file-file://" + (root.parent_path() / "secret.txt").string(), prefix + "/link.txt",
             prefix + "/report%201.txt%00.png", "/download-file-/etc/passwd", "/download-file-file:///etc/passwd",
             "/download-file-" + (root / "report 1.txt").string() }) {
        auto response = get(target);
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->status, 404) << target;
        EXPECT_EQ(response->body, "") << target;
    }
}

// The content is chosen to confuse a form parser: it holds an empty line like the one after a
// part's headers, and a line that begins with the boundary but goes on with other text. Neither
// may end the part.
TEST_F(WlanTransferTest, AFileUploadIsStoredInTheDownloadsUnderItsSafeName)
{
    login();
    std::string content = "a\r\n\r\nb\r\n--XyZ not the end\r\n";
    auto response = exchange(post("/upload-file", kFormType, form("../../notes.txt", content)));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, document("server_upload-ok"));
    platform::RunLoop::main().runUntilIdle();
    // The two parent steps in the sent name are dropped and its last component is kept, so the
    // file stays inside the downloads folder.
    ASSERT_EQ(downloadedNames(), std::vector<std::string> { "notes.txt" });
    auto stored = platform::readFile(user().downloadManager().allFiles().front().first);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), content);
    EXPECT_EQ(temporaryFileCount(), 0u);

    // Cut into pieces on the wire, the same bytes arrive.
    auto pieces = post("/upload-file", kFormType, form("pieces.bin", content));
    std::vector<std::string> small { pieces[0] };
    // Seven bytes are fewer than the 11 of the closing delimiter and its line ends, so that
    // sequence is split over at least two pieces wherever the cuts fall. substr shortens the last
    // piece by itself.
    for (std::size_t offset = 0; offset < pieces[1].size(); offset += 7)
        small.push_back(pieces[1].substr(offset, 7));
    EXPECT_EQ(exchange(small)->status, 200);
    auto files = user().downloadManager().allFiles();
    // Searched by name because two files are stored by now and the order of allFiles() is not
    // relied on. The list is kept in a variable since the iterator points into it.
    auto piecesFile = std::ranges::find_if(files, [](auto& file) { return file.first.filename() == "pieces.bin"; });
    ASSERT_NE(piecesFile, files.end());
    auto piecesBytes = platform::readFile(piecesFile->first);
    EXPECT_EQ(std::string(piecesBytes->begin(), piecesBytes->end()), content);
}

// A form that yields no file is answered with status 200 and the failure page, so the body and not
// the status tells the browser's user what happened. The wrong method is the exception and gets
// 405.
TEST_F(WlanTransferTest, FileUploadsThatStoreNothingAnswerTheFailurePage)
{
    login();
    auto failed = document("server_upload-failed");
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int status;
    };
    // This local hides the function of the same name, hence the qualified call. For the truncated
    // case below, 12 bytes are cut off: the 11 after the content and its last letter, leaving
    // "conten" with no delimiter.
    auto form = WlanTransferTest::form("x.txt", "content");
    for (const auto& [name, pieces, status] : std::initializer_list<Case> {
             { "no boundary", post("/upload-file", "multipart/form-data", form), 200 },
             { "no content type", post("/upload-file", "", form), 200 },
             { "no file part",
                 post("/upload-file", kFormType, "--XyZ\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\ny\r\n--XyZ--\r\n"),
                 200 },
             { "a body without its closing delimiter",
                 post("/upload-file", kFormType, form.substr(0, form.size() - 12)), 200 },
         }) {
        auto response = exchange(pieces);
        ASSERT_TRUE(response) << name;
        EXPECT_EQ(response->status, status) << name;
        EXPECT_EQ(response->body, failed) << name;
    }
    EXPECT_EQ(get("/upload-file")->status, 405);
    // Anything still posted by the failed uploads runs first, so the two checks see the final
    // state and would notice a file stored late or a temporary one left behind.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(downloadedNames().empty());
    EXPECT_EQ(temporaryFileCount(), 0u);
}

// An upload of app data replaces what the user has, so it waits for a choice on the device. The
// sent file name plays no part here; the route names the kind of data.
TEST_F(WlanTransferTest, ADataUploadWaitsForTheDevicesAnswer)
{
    login();
    auto bookmarks = platform::readFile(fixturesDirectory() / "bookmarks/firefox-export.html");
    ASSERT_TRUE(bookmarks);
    std::string file(bookmarks->begin(), bookmarks->end());
    struct Case {
        const char* choice;
        bool succeeds;
    };
    for (const auto& [choice, succeeds] : std::initializer_list<Case> { { "Cancel", false }, { "Replace", true } }) {
        auto request = post("/upload-bookmarks", kFormType, form("whatever.html", file));
        // exchange() cannot be used: it returns after the answer has come, but the answer depends
        // on the alert being dismissed by this thread in the meantime.
        auto answer = std::async(std::launch::async,
            [request, port = m_port] { return rawHTTPExchange("127.0.0.1", port, request); });
        // The question is on the device; the browser's request is still open.
        ASSERT_TRUE(runUntil([&] { return m_screen->alert() != nullptr; }));
        // A wait of zero seconds just asks for the state. The request must still be pending here,
        // or the server would have answered before the choice was made.
        EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        m_screen->chooseAlertAction(localizedString(choice));
        ASSERT_TRUE(runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        auto response = answer.get();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, document(succeeds ? "server_upload-ok" : "server_upload-failed")) << choice;
    }
    EXPECT_GT(user().bookmarks().count(), 0);
}

// Each refusal has its own reply: 404 for an empty body, 405 for a GET, the failure page for a
// form without a file, and 413 for a body one byte over the limit.
TEST_F(WlanTransferTest, DataUploadsThatCannotBeImportedAreRefused)
{
    login();
    EXPECT_EQ(exchange(post("/upload-bookmarks", kFormType, ""))->status, 404);
    EXPECT_EQ(get("/upload-bookmarks")->status, 405);
    // A form without the file part offers nothing to import.
    auto noFile = exchange(
        post("/upload-settings", kFormType, "--XyZ\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\ny\r\n--XyZ--\r\n"));
    EXPECT_EQ(noFile->body, document("server_upload-failed"));
    std::string large(wlan::kDataUploadLimit + 1, 'x');
    EXPECT_EQ(exchange(post("/upload-bookmarks", "application/octet-stream", large))->status, 413);
    // None of these uploads may reach the user, so no question may be left standing on the device.
    EXPECT_EQ(m_screen->alert(), nullptr);
}

TEST_F(WlanTransferTest, AnotherUsersRemovalLeavesTheServerServing)
{
    login();
    // The other user has opened the transfer's settings but not started it.
    ASSERT_TRUE(addCustomUser().account("importexport"));
    // The removed user's account was created but never logged in. Its removal must not touch the
    // server that the administrator's account started, which the request below checks by its page.
    manager().removeUser(0);
    platform::RunLoop::main().runUntilIdle();
    auto response = get("/");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, document("server_index"));
}

TEST_F(WlanTransferTest, ARequestAfterItsWindowClosedIsNotFound)
{
    auto bookmarksBefore = user().bookmarks().count();
    login();
    // Releases the fixture's hold on the window while the server goes on listening. The requests
    // are therefore still answered, but with 404, as there is no window left to serve them for.
    m_screen.reset();
    m_pane.reset();
    platform::RunLoop::main().runUntilIdle();
    for (const char* target : { "/", "/tabs.html", "/downloads.html", "/download-bookmarks" }) {
        auto response = get(target);
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->status, 404) << target;
    }
    auto bookmarks = platform::readFile(fixturesDirectory() / "bookmarks/firefox-export.html");
    ASSERT_TRUE(bookmarks);
    // With a window this upload would wait for a choice. Without one it has to be answered at
    // once, and the unchanged count shows that it was not imported unasked.
    auto upload = exchange(post("/upload-bookmarks", kFormType, form("b.html", std::string(bookmarks->begin(), bookmarks->end()))));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 404);
    EXPECT_EQ(user().bookmarks().count(), bookmarksBefore);
}

// Two servers run in one process here, but they share one active user. Once the second user's
// transfer has taken that place and given it up, the first server still accepts connections and
// has nobody to answer for, hence the empty 404.
TEST_F(WlanTransferTest, ARequestAfterTheActiveUserLeftIsNotFound)
{
    login();
    auto firstPort = m_port;
    // Another user's transfer takes over the process-wide user and then stops.
    auto& other = addCustomUser();
    other.settings().setValue(platform::Value(false), "exportImportAuthentication");
    auto pane = BrowserViewController::make({ "pane-3", "session-3", &other, false, 1 });
    bool started = false;
    other.account("importexport")->performAction("login", pane.get(), nullptr, [&](bool) { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }));
    // Closing the second user's settings is what ends that transfer; the first account is not
    // logged out, so its port stays open for the request below.
    BrowserViewController::settingsDidClose(other);
    m_port = firstPort;
    auto response = get("/");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "");
}

} // namespace
} // namespace vu::test

namespace vu::test {
namespace {

// Used on folders of /proc/self, where each thread or open descriptor is one entry. Reading the fd
// folder opens a descriptor that is counted as well, which cancels out when two counts are
// compared.
std::size_t entriesIn(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// What a headless Chromium made of the page: its DOM after loading (`--dump-dom`) or a screenshot.
std::string chromium(const std::filesystem::path& profile, const std::string& arguments)
{
    // Without the browser's own traffic (updates, sync, extensions), which only slows a start.
    return commandOutput("chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions "
                         "--disable-background-networking --disable-component-update --disable-sync "
                         "--disable-default-apps --user-data-dir="
        + profile.string() + " --window-size=800,600 " + arguments + " 2>/dev/null");
}

// Uses a real browser for what a comparison of bytes cannot show: that the pages draw something,
// and that a file name made of markup ends up as text. The test is skipped where the browser is
// not installed.
TEST_F(WlanTransferTest, AHeadlessBrowserShowsThePagesAndRunsNoFileNameAsMarkup)
{
    if (!std::filesystem::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    user().settings().setValue(platform::Value(true), "exportImportAuthentication");
    account().setValue(platform::Value("ann"), "name");
    account().setValue(platform::Value("pw"), "password");
    std::string hostile = "<img src=x onerror=alert(1)>.txt";
    std::string text = "text";
    ASSERT_TRUE(user().downloadManager().importFile(std::nullopt, platform::Data(text.begin(), text.end()), hostile,
        nullptr, true, false).success);
    login();
    // The name and password in the address let the browser answer the 401 challenge without a
    // dialog, which nobody could fill in here.
    auto base = "http://ann:pw@127.0.0.1:" + std::to_string(m_port);
    // The browser runs on a worker because its page loads need the main loop. The limit of 120
    // allows for a slow browser start. The profile folder is the same for each run within the
    // test.
    auto run = [&](const std::string& arguments) {
        auto answer = std::async(std::launch::async, [&, arguments] { return chromium(m_root / "chromium", arguments); });
        EXPECT_TRUE(runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120));
        return answer.get();
    };
    for (std::string target : { "/", "/tabs.html", "/downloads.html" }) {
        auto picture = m_root / "page.png";
        // Without this a failed run would leave the previous page's picture in place, and the
        // check would pass on the wrong page.
        std::filesystem::remove(picture);
        run("--screenshot=" + picture.string() + " " + base + target);
        auto bitmap = platform::decodeImageFile(picture);
        ASSERT_TRUE(bitmap) << target;
        // A blank page has one colour throughout, so a single pixel unlike the top left one is
        // enough. Looking at every third pixel each way takes about a ninth of the reads, and both
        // loops stop at the first difference.
        auto first = (*bitmap)->pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < (*bitmap)->pixelHeight() && !varied; y += 3) {
            for (int x = 0; x < (*bitmap)->pixelWidth() && !varied; x += 3)
                varied = !((*bitmap)->pixel(x, y) == first);
        }
        EXPECT_TRUE(varied) << target << " shows nothing";
    }
    auto downloads = run("--dump-dom " + base + "/downloads.html");
    // The dumped DOM writes the angle brackets of text as entities, so finding the name in this
    // form means it became text. The page has no image of its own, so any "<img" would have come
    // from the file name.
    EXPECT_NE(downloads.find("&lt;img src=x onerror=alert(1)&gt;.txt"), std::string::npos) << downloads;
    EXPECT_EQ(downloads.find("<img"), std::string::npos) << downloads;
}

// Compares the process's threads and descriptors before and after a heavy session. The first,
// quiet round matters: whatever the app opens once and keeps would otherwise count as left behind
// by the load.
TEST_F(WlanTransferTest, ManyClientsAtOnceAreAllAnsweredAndLeaveNoThreadOrFileOpen)
{
    const std::vector<std::string> targets { "/", "/download-settings", "/tabs.html", "/favicon.ico", "/downloads.html" };
    // A first round starts what the app starts once, and gives each route's answer.
    login();
    std::map<std::string, std::pair<int, std::string>> expected;
    for (const auto& target : targets) {
        auto response = get(target);
        ASSERT_TRUE(response);
        expected[target] = { response->status, response->body };
    }
    // The counts are taken with the server stopped, the same state as at the end, so its listening
    // socket and its threads are in neither of them.
    account().logout();
    platform::RunLoop::main().runUntilIdle();
    auto threads = entriesIn("/proc/self/task");
    auto files = entriesIn("/proc/self/fd");

    login();
    constexpr int kClients = 100;
    constexpr int kRequests = 20;
    std::atomic<int> finished { 0 };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&, client, port = m_port] {
            auto source = "127.0.0." + std::to_string(2 + client % 10);
            for (int request = 0; request < kRequests; ++request) {
                // Starting at the client's own number mixes the routes at any moment. Client 3 at
                // its request 4 takes index 7 % 5 = 2, which is "/tabs.html".
                const auto& target = targets[(client + request) % targets.size()];
                std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
                std::optional<RawHTTPResponse> response;
                // A connection refused while the server is at its bound is tried again, a few times.
                for (int attempt = 0; attempt < 50 && !response; ++attempt)
                    response = rawHTTPExchange("127.0.0.1", port, { text }, source);
                // The first round made an entry for each target, so operator[] finds it and
                // inserts nothing. A target missing there would have several threads changing the
                // map at once.
                if (!response || response->status != expected[target].first || response->body != expected[target].second)
                    ++wrong;
            }
            ++finished;
        });
    }
    // The loop has to run until the clients are done, since their pages depend on it. Joining
    // first would block this thread while they wait for answers.
    EXPECT_TRUE(runUntil([&] { return finished == kClients; }, 60));
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(wrong, 0);

    // A hundred connections of one address at once, as a download tool of many files opens them:
    // past the address's share they wait their turn, and every one is answered.
    auto answered = answeredConnections(m_port, 100, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answered, 100);

    account().logout();
    platform::RunLoop::main().runUntilIdle();
    // A helper thread the library started before the test may end meanwhile; none may be added.
    EXPECT_LE(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), files);
}

} // namespace
} // namespace vu::test
