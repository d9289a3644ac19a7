/*
 * Runs a small web server on the local network through which a browser can exchange data with the
 * app. login() checks the password, records the user and window in the process-wide ActiveTransfer
 * and starts the server; the address it then has is offered as text and as a QR code. stopServer()
 * ends a run and reports that to its completion, and logout() also clears the address and the
 * active transfer. The completion therefore can run twice for one login: true when the server
 * listens, false when it is stopped.
 */
#include "models/accounts/WLANAccount.h"

#include "models/accounts/WlanHTTPHandler.h"
#include "models/tabs/shell/ShellPane.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Base64.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/QRCode.h"
#include "platform/net/HTTPServer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// The QR code sits on white, this many points from each edge.
constexpr double kQRCodeMargin = 12;
constexpr int kQRCodeModuleSize = 8;

// The window and user of the running server: process-wide, as one server runs at a time.
struct ActiveTransfer {
    // A plain pointer, so it has to be cleared before the user goes; the account's destructor and
    // logout() do that.
    User* user { nullptr };
    // Weak, so a running server does not keep a closed window alive.
    std::weak_ptr<platform::Responder> browser;
};

ActiveTransfer& active()
{
    static ActiveTransfer transfer;
    return transfer;
}

std::optional<int>& portOverride()
{
    static std::optional<int> port;
    return port;
}

// Gives an empty text for a missing key or an unusable type, which login() treats as no password.
std::string dictionaryText(const platform::Dictionary& dictionary, std::string_view key)
{
    auto* value = platform::find(dictionary, key);
    if (!value)
        return {};
    if (auto* text = value->string())
        return *text;
    // The account rows write texts; a number from an imported dictionary counts as its digits.
    if (value->isInteger())
        return std::to_string(value->integerValue());
    return {};
}

// The addresses and names a browser on this machine's network may reach it by.
std::vector<std::string> ownHostNames()
{
    std::vector<std::string> names { "localhost" };
    if (auto name = platform::hostName())
        names.push_back(*name);
    for (const auto& address : platform::interfaceAddresses())
        names.push_back(address.address);
    return names;
}

} // namespace

WLANAccount::WLANAccount(User& user)
    : AccountObject(user)
{
}

WLANAccount::~WLANAccount()
{
    // Clears the record only when it is this user's, so the end of one account leaves another
    // user's transfer alone.
    if (active().user == &user())
        active() = {};
}

User* WLANAccount::activeUser() { return active().user; }

ShellPane* WLANAccount::activeBrowser()
{
    // The pointer is not owned: the lock ends with this statement, so callers should use it at
    // once and not store it. It is null when the window is gone.
    return dynamic_cast<ShellPane*>(active().browser.lock().get());
}

// Nothing as the port goes back to the one in the user's settings.
void WLANAccount::setPortOverride(std::optional<int> port) { portOverride() = port; }

void WLANAccount::login(platform::ViewController* presenter, Completion completion)
{
    auto* pane = presenter ? browserViewController(*presenter) : nullptr;
    auto* browser = dynamic_cast<ShellPane*>(pane);
    // The server never runs on the empty credential: a user who asks for a password sets one.
    auto& settings = user().settings();
    // Refused before anything is stopped or recorded, so a server that is already running goes on.
    // Here the completion runs at once, while startServer() posts its answers to the main loop.
    if (settings.boolForKey("exportImportAuthentication")
        && dictionaryText(this->settings().value_or(platform::Dictionary {}), "password").empty()) {
        AlertController::showMessage(localizedString("StartWLANTransfer"), localizedString("WLANPasswordNeeded"),
            presenter);
        if (completion)
            completion(false);
        return;
    }
    // Both are recorded before the server starts, so they are in place for its very first request.
    active().browser = browser ? browser->viewController().weak_from_this() : std::weak_ptr<platform::Responder> {};
    active().user = &user();
    startServer(user(), std::move(completion));
}

void WLANAccount::startServer(User& owner, Completion completion)
{
    // A second start stops the first server: two would hold two ports and one handle.
    stopServer();
    auto port = portOverride().value_or(owner.settings().exportImportPort());
    WlanServerSettings serverSettings;
    if (owner.settings().boolForKey("exportImportAuthentication")) {
        auto dictionary = settings().value_or(platform::Dictionary {});
        // The form HTTP Basic authentication uses: the name "me" and the password "pw" are joined
        // to "me:pw" and encoded as "bWU6cHc=".
        serverSettings.expectedCredential = platform::base64Encoded(
            dictionaryText(dictionary, "name") + ":" + dictionaryText(dictionary, "password"));
    }
    serverSettings.temporaryFolder
        = StorageManager::shared().temporaryFolder().value_or(std::filesystem::temp_directory_path());
    serverSettings.hostNames = ownHostNames();
    platform::HTTPServerLimits limits;
    limits.connections = wlan::kConnections;
    limits.connectionsPerAddress = wlan::kConnectionsPerAddress;
    limits.idleTimeout = wlan::kIdleTimeout;
    limits.headerTimeout = wlan::kHeaderTimeout;
    m_isStarted = true;
    // "::" is the IPv6 wildcard address, so the server is not tied to one interface. The port has
    // to fit 16 bits, as the cast would turn 65537 into 1.
    auto server = platform::HTTPServer::create({ "::", static_cast<std::uint16_t>(port), limits },
        std::make_shared<WlanHTTPHandler>(std::move(serverSettings)));
    // Posted, so the caller's completion never runs inside login() itself.
    auto finish = [completion](bool listens) {
        if (completion)
            platform::RunLoop::main().post([completion, listens] { completion(listens); });
    };
    if (!server) {
        finish(false);
        return;
    }
    m_server = std::move(*server);
    // The port is asked of the server, so the address shows the one it reports and not merely the
    // one requested.
    m_address = serverAddress(localAddress(), m_server->port());
    // Kept for stopServer(), and only after a successful start: a start that failed has already
    // reported false and must not do so again.
    m_completion = completion;
    finish(true);
}

void WLANAccount::stopServer()
{
    // Without a server there is no run to end, so repeated stops report nothing.
    if (!m_server)
        return;
    m_server.reset();
    // The run that the stop ended reports false, as a cancelled run does.
    if (auto completion = std::exchange(m_completion, nullptr))
        platform::RunLoop::main().post([completion] { completion(false); });
}

void WLANAccount::logout()
{
    stopServer();
    m_isStarted = false;
    m_address.reset();
    active() = {};
}

std::optional<std::string> WLANAccount::stringValue(std::string_view key) const
{
    if (key == "url")
        return m_address;
    return AccountObject::stringValue(key);
}

std::shared_ptr<platform::Image> WLANAccount::imageForKey(std::string_view key) const
{
    if (key != "qrcode" || !m_address)
        return nullptr;
    auto bitmap = platform::qrCodeBitmap(*m_address, kQRCodeModuleSize);
    if (!bitmap || !*bitmap)
        return nullptr;
    auto size = (*bitmap)->size();
    auto code = platform::Image::withBitmap(*bitmap, size, 1);
    // Scanners need a light border around the code to find it, which a dark background would not
    // give.
    return imageWithWhiteBackground(code, true, kQRCodeMargin);
}

// Prefers IPv4: the first such address of the interface is returned at once, even if IPv6 ones
// come before it. Otherwise the first IPv6 address is the answer, and nothing if the interface has
// none.
std::optional<std::string> WLANAccount::localAddress(
    std::span<const platform::InterfaceAddress> addresses, std::string_view interfaceName)
{
    std::optional<std::string> answer;
    for (const auto& address : addresses) {
        if (address.interfaceName != interfaceName)
            continue;
        if (!address.isIPv6)
            return address.address;
        if (!answer)
            answer = address.address;
    }
    return answer;
}

std::optional<std::string> WLANAccount::localAddress()
{
    // The interface of the default route is taken as the one other devices share. Without it the
    // result is nothing, and serverAddress() falls back to "localhost".
    auto interface = platform::defaultRouteInterface();
    if (!interface)
        return std::nullopt;
    auto addresses = platform::interfaceAddresses();
    return localAddress(addresses, *interface);
}

std::string WLANAccount::serverAddress(std::optional<std::string_view> host, int port)
{
    std::string text(host.value_or("localhost"));
    // A colon marks an IPv6 host, so the host must be passed without a port. "::1" becomes
    // "[::1]", and a zone "%en0" becomes "%25en0" inside the brackets.
    if (text.find(':') != std::string::npos) {
        // A browser reads an IPv6 host in brackets, its zone after an escaped "%".
        if (auto zone = text.find('%'); zone != std::string::npos)
            text.replace(zone, 1, "%25");
        text = "[" + text + "]";
    }
    return "http://" + text + ":" + std::to_string(port) + "/";
}

} // namespace vu
