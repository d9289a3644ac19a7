#pragma once

#include "platform/net/HTTPServer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The Wi-Fi transfer server's bounds, in one place.
namespace wlan {
inline constexpr unsigned kConnections = 64;
// What one computer holds while it sends; its connections past that wait their turn, and those
// of its kept-alive ones that only wait for their next request give their places to them.
inline constexpr unsigned kConnectionsPerAddress = 16;
inline constexpr std::chrono::seconds kIdleTimeout { 240 };
// A request's head must be whole within seconds of its connection's accept (or of the end of the
// previous request on it), however it trickles: half-sent requests cannot hold every connection
// while a person's browser waits.
inline constexpr std::chrono::seconds kHeaderTimeout { 10 };
// Data kinds are small property lists; a larger upload is refused (413).
inline constexpr std::size_t kDataUploadLimit = 32 * 1024 * 1024;
// A file upload stops (507) rather than leave the temporary volume less than this.
inline constexpr std::uint64_t kMinimumFreeSpace = 256ull * 1024 * 1024;
} // namespace wlan

// What the server was started with; the settings screen lets none of it change while it runs.
struct WlanServerSettings {
    // The Base64 "name:password" a request must carry; nothing when authentication is off.
    std::optional<std::string> expectedCredential;
    // Where file uploads are written while they arrive.
    std::filesystem::path temporaryFolder;
    // The names and numeric addresses of this machine that a request's Host may name.
    std::vector<std::string> hostNames;
};

// Answers the requests of a computer's browser: the start page, the tabs and downloads pages,
// downloads of the user's data kinds and downloaded files, and uploads of files and data kinds.
// The checks that need no store run on the server's thread; everything that reads the active
// user's stores, or the active user and window themselves, runs on the main loop while the request
// waits.
class WlanHTTPHandler final : public platform::HTTPServerHandler {
public:
    explicit WlanHTTPHandler(WlanServerSettings);

    platform::HTTPBodyReading bodyReading(const platform::HTTPServerRequest&) override;
    void handleRequest(platform::HTTPServerRequest, platform::HTTPServerResponder) override;

    // The text after the last "-" of the lower-cased path.
    static std::string kindFromPath(std::string_view lowercasedPath);
    // The file name of a data kind's download and upload; nothing for a kind the server does not offer.
    static std::optional<std::string> fileNameForKind(std::string_view kind);

private:
    enum class Refusal { none, unauthorized, forbidden };
    Refusal refusal(const platform::HTTPServerRequest&) const;
    bool isAuthorized(const platform::HTTPServerRequest&) const;
    bool isOwnHost(const platform::HTTPServerRequest&) const;

    WlanServerSettings m_settings;
};

} // namespace vu
