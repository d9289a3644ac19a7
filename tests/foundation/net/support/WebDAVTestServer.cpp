/*
 * Runs a lighttpd process that serves WebDAV to the tests. The constructor lays out the folders
 * and the user file, start() writes the configuration, spawns the process and polls its port, and
 * the destructor ends it. m_process ties them together: it is above zero only while there is a
 * child to signal and reap. The port is chosen in start(), so url() gives a usable address only
 * after that call.
 */
#include "WebDAVTestServer.h"

#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace vu::test {

namespace {

    sockaddr_in loopback(int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    bool acceptsConnections(int port)
    {
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        auto address = loopback(port);
        bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    }

    // lighttpd reads its strings with backslash escapes.
    std::string quoted(const std::filesystem::path& path)
    {
        std::string text = "\"";
        for (char character : path.string()) {
            // Without the backslash a quote in the path would end the string early: a"b is written
            // as "a\"b".
            if (character == '"' || character == '\\')
                text.push_back('\\');
            text.push_back(character);
        }
        return text + "\"";
    }

} // namespace

std::optional<std::filesystem::path> WebDAVTestServer::binary()
{
    for (const char* candidate : { "/usr/sbin/lighttpd", "/usr/local/sbin/lighttpd" }) {
        if (::access(candidate, X_OK) == 0)
            return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

WebDAVTestServer::WebDAVTestServer(std::filesystem::path folder)
    : m_folder(std::move(folder))
    , m_documentRoot(m_folder / "root")
{
    std::filesystem::create_directories(m_documentRoot / kReadOnlyFolder);
    // One "name:password" line in clear text, the form the "plain" backend of the configuration
    // reads.
    std::ofstream(m_folder / "users") << kUserName << ':' << kPassword << '\n';
}

WebDAVTestServer::~WebDAVTestServer()
{
    if (m_process <= 0)
        return;
    ::kill(m_process, SIGTERM);
    // Waiting reaps the child and keeps the destructor from returning while the server may still
    // use the folder.
    int status = 0;
    ::waitpid(m_process, &status, 0);
}

std::optional<std::string> WebDAVTestServer::start()
{
    auto server = binary();
    if (!server)
        return "lighttpd is not installed";
    m_port = vu::test::unusedLoopbackPort();
    auto configuration = m_folder / "lighttpd.conf";
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the server is spawned. Doubled braces are how fmt writes a single literal one.
    std::ofstream(configuration) << fmt::format(R"(server.document-root = {}
server.bind = "127.0.0.1"
server.port = {}
server.errorlog = {}
server.modules = ("mod_webdav", "mod_auth", "mod_authn_file")
auth.backend = "plain"
auth.backend.plain.userfile = {}
auth.require = ("/" => ("method" => "basic", "realm" => "WebDAV", "require" => "valid-user"))
webdav.activate = "enable"
$HTTP["url"] =^ "/{}/" {{
    webdav.is-readonly = "enable"
}}
)",
        quoted(m_documentRoot), m_port, quoted(m_folder / "error.log"), quoted(m_folder / "users"), kReadOnlyFolder);

    std::string program = server->string();
    std::string configurationPath = configuration.string();
    // "-D" keeps lighttpd in the foreground. If it went to the background, the process behind
    // m_process would exit at once and the loop below would take that for a failed start.
    std::vector<char*> arguments { program.data(), const_cast<char*>("-D"), const_cast<char*>("-f"),
        configurationPath.data(), nullptr };
    if (::posix_spawn(&m_process, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
        // The process id is unspecified after a failed spawn; -1 keeps the destructor from
        // signalling it.
        m_process = -1;
        return "lighttpd could not be started";
    }

    // Poll the port until the server listens; a server that exits early reports its log.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acceptsConnections(m_port)) {
        int status = 0;
        // WNOHANG makes this return 0 while the child runs. Once it returns the id, the child is
        // reaped and the number may go to another process, so m_process is cleared.
        if (::waitpid(m_process, &status, WNOHANG) == m_process) {
            m_process = -1;
            return "lighttpd exited: " + errorLog();
        }
        // The child is still running here, so m_process keeps its id and the destructor ends it.
        if (std::chrono::steady_clock::now() > deadline)
            return "lighttpd does not accept connections: " + errorLog();
        ::poll(nullptr, 0, 5);
    }
    return std::nullopt;
}

std::string WebDAVTestServer::url(std::string_view path) const
{
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

std::string WebDAVTestServer::errorLog() const
{
    std::ostringstream text;
    // A missing or empty log adds nothing, and the result is an empty text.
    text << std::ifstream(m_folder / "error.log").rdbuf();
    return text.str();
}

} // namespace vu::test
