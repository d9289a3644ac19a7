#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vu::test {

// A real WebDAV server for the account's tests: lighttpd with mod_webdav on 127.0.0.1 and a
// free port, Basic authentication for one user, files under a folder of the test. Everything
// below "/readonly/" refuses changes. The server runs from start() until the object ends.
class WebDAVTestServer {
public:
    static constexpr std::string_view kUserName = "joe";
    static constexpr std::string_view kPassword = "s3cret=;x";
    static constexpr std::string_view kReadOnlyFolder = "readonly";

    // Where lighttpd is installed; nothing when it is not.
    static std::optional<std::filesystem::path> binary();

    // Writes the configuration, the password file and the document root into `folder`.
    explicit WebDAVTestServer(std::filesystem::path folder);
    ~WebDAVTestServer();
    WebDAVTestServer(const WebDAVTestServer&) = delete;
    WebDAVTestServer& operator=(const WebDAVTestServer&) = delete;

    // Starts the server and waits until it accepts connections. The error text when it does not.
    std::optional<std::string> start();
    std::string url(std::string_view path) const;
    const std::filesystem::path& documentRoot() const { return m_documentRoot; }

private:
    std::string errorLog() const;

    std::filesystem::path m_folder;
    std::filesystem::path m_documentRoot;
    int m_port { 0 };
    pid_t m_process { -1 };
};

} // namespace vu::test
