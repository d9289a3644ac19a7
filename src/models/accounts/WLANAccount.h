#pragma once

#include "platform/net/NetworkInterfaces.h"
#include "users/AccountObject.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class HTTPServer;
class Responder;
}

namespace vu {

class ShellPane;

// The account that runs the Wi-Fi transfer server: "login" starts it on the port the user's
// settings choose, "logout" stops it. While it listens it answers its address ("url") and a QR
// code of it ("qrcode") for the settings screen.
class WLANAccount final : public AccountObject {
public:
    static constexpr std::string_view kIdentifier = "importexport";

    explicit WLANAccount(User&);
    ~WLANAccount() override;

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    bool isLoggedIn() const override { return m_isStarted; }
    bool isConfigured() const override { return true; }
    void login(platform::ViewController* presenter, Completion) override;
    void logout() override;
    std::optional<std::string> stringValue(std::string_view key) const override;
    std::shared_ptr<platform::Image> imageForKey(std::string_view key) const override;

    // Starts the server for the user; the completion gets true once it listens, false when it
    // cannot, and false once more when a later logout ends the run.
    virtual void startServer(User&, Completion);

    // The user whose data the running server serves, and the window it was started from; read
    // and written on the main loop only.
    static User* activeUser();
    static ShellPane* activeBrowser();

    // The numeric address of the default route's interface: its IPv4 address, else its IPv6
    // address; nothing without one.
    static std::optional<std::string> localAddress();
    static std::optional<std::string> localAddress(
        std::span<const platform::InterfaceAddress>, std::string_view interfaceName);
    // "http://host:port/" with an IPv6 host in brackets and its zone escaped.
    static std::string serverAddress(std::optional<std::string_view> host, int port);

    // Tests serve on a port of their choice (0: any free one) in place of the port table's.
    static void setPortOverride(std::optional<int>);

private:
    void stopServer();

    std::unique_ptr<platform::HTTPServer> m_server;
    Completion m_completion;
    std::optional<std::string> m_address;
    bool m_isStarted { false };
};

} // namespace vu
