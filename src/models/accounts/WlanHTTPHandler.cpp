/*
 * Decides how a request's body is taken in, then routes the request by its path and answers it.
 * bodyReading picks the way of reading from the request's head, and handleRequest later works with
 * what that choice produced; both apply the same refusal check. An uploaded file streams through a
 * sink into a temporary file that passes to the download manager, while an uploaded data kind is
 * held in memory and goes to the import manager. Work on user data is posted to the main loop with
 * a copy of the responder, which answers from there, for an accepted data upload once the import's
 * completion runs.
 */
#include "models/accounts/WlanHTTPHandler.h"

#include "models/accounts/ExportImportManager.h"
#include "models/accounts/MultipartFileReader.h"
#include "models/accounts/UserDataKinds.h"
#include "models/accounts/UserDataStore.h"
#include "models/accounts/WLANAccount.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "users/User.h"
#include "users/UserType.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

using platform::HTTPServerResponse;
using platform::HTTPServerResponder;

// Compared with the lower-cased path, so it has to stay in lower case itself.
constexpr std::string_view kFileDownloadPrefix = "/download-file-";
// The server's pages run no script and are never read as anything but HTML, so that a name
// another part of the app left unescaped stays text.
constexpr std::string_view kPageSecurityPolicy = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'";

// The data kinds the server offers for download and takes for import.
constexpr std::array<std::string_view, 10> kServedKinds { "bookmarks", "quickstarter", "cookiefilters", "urlrewrites",
    "filters", "searchengines", "settings", "history", "tabs", "readinglist" };

platform::Data bytesOf(std::string_view text) { return platform::Data(text.begin(), text.end()); }

HTTPServerResponse notFound() { return { 404, {}, platform::Data {} }; }

HTTPServerResponse status(int code) { return { code, {}, platform::Data {} }; }

HTTPServerResponse page(platform::Data bytes)
{
    return { 200,
        { { "Content-Type", "text/html; charset=UTF-8" }, { "Content-Security-Policy", std::string(kPageSecurityPolicy) },
            { "X-Content-Type-Options", "nosniff" } },
        std::move(bytes) };
}

// The WWW-Authenticate header is what makes a browser ask for a name and password and send the
// request again with them.
HTTPServerResponse unauthorized()
{
    return { 401,
        { { "Content-Type", "text/html" }, { "WWW-Authenticate", "Basic realm=\"Viduv Vidazi Export/Import\"" },
            { "X-Content-Type-Options", "nosniff" } },
        bytesOf("<html><title>Unauthorized</title><body><h3>Unauthorized</h3>") };
}

// The name goes between the quotes unescaped, so it must hold no quote or line break; the caller
// passes a name from fileNameForKind, not text from the request.
HTTPServerResponse dataDownload(platform::Data data, std::string_view fileName)
{
    return { 200,
        { { "Content-Type", "application/octet-stream" },
            { "Content-Disposition", "attachment; filename=\"" + std::string(fileName) + "\"" } },
        std::move(data) };
}

// Equal texts take as long to compare as unequal ones of the same length: the time of a
// refused credential tells nothing of how much of it was right.
bool equalInConstantTime(std::string_view given, std::string_view expected)
{
    // Starting at 1 for different lengths settles the result even if the loop finds no difference.
    // Given "ab" and expected "abc", it starts at 1, 'c' against 0 adds 99, and the result is
    // unequal.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    // The loop has no early exit and runs over the expected text, so its length doesn't depend on
    // where the first mismatch is. Positions past the end of the given text count as 0 rather than
    // being read.
    for (std::size_t index = 0; index < expected.size(); ++index)
        difference |= static_cast<unsigned char>(expected[index] ^ (index < given.size() ? given[index] : 0));
    return !difference;
}

std::string_view trimmed(std::string_view text)
{
    auto isSpace = [](char character) { return character == ' ' || character == '\t' || character == '\r' || character == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The host of a Host header: without its port, an IPv6 address without brackets and with its
// zone unescaped.
std::string hostOf(std::string_view header)
{
    // An IPv6 address holds colons of its own, so it can't be cut at the first one as below. The
    // part between the brackets is taken instead, or all that follows "[" when the closing one is
    // missing.
    if (header.starts_with('[')) {
        auto end = header.find(']');
        std::string host(header.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
        // In a URL the zone's "%" is written "%25", so a host ending in "%25en0" becomes one
        // ending in "%en0", the form an interface address has.
        if (auto zone = host.find("%25"); zone != std::string::npos)
            host.replace(zone, 3, "%");
        return host;
    }
    // "box.local:8080" gives "box.local"; without a colon find returns npos and the whole header
    // is the host.
    return std::string(header.substr(0, header.find(':')));
}

// The user's page document read whole; nothing when it is missing or unreadable.
std::optional<platform::Data> documentBytes(std::string_view name, User* user)
{
    // Without a user the document is looked up with no user id, so result pages can still be made
    // after a logout.
    auto document = LocaleManager::shared().localizedDocument(name, "html",
        user ? std::optional<std::string>(user->id()) : std::nullopt, nullptr, true);
    if (!document)
        return std::nullopt;
    auto bytes = platform::readFile(*document);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// Falls back to 404 when the page document can't be read, even if the upload itself succeeded.
HTTPServerResponse resultPage(bool succeeded, User* user)
{
    auto bytes = documentBytes(succeeded ? "server_upload-ok" : "server_upload-failed", user);
    return bytes ? page(std::move(*bytes)) : notFound();
}

// A file upload written to a file of its own in the temporary folder as it arrives. A file not
// handed on is deleted with the sink: an upload cut short leaves nothing behind.
class UploadFileSink final : public platform::HTTPBodySink {
public:
    static std::unique_ptr<UploadFileSink> create(const std::filesystem::path& folder, std::string_view boundary)
    {
        // The file is created before the sink, so a sink always starts with an open file and its
        // path. On failure the null result makes bodyReading discard the body.
        auto file = platform::createUniqueFile(folder, "upload-");
        if (!file)
            return nullptr;
        return std::make_unique<UploadFileSink>(folder, std::move(file->first), std::move(file->second), boundary);
    }

    // The reader's callback holds this, so the sink must stay at one address; create puts it on
    // the heap and it is passed on by pointer.
    UploadFileSink(std::filesystem::path folder, std::filesystem::path path, platform::FileHandle file,
        std::string_view boundary)
        : m_folder(std::move(folder))
        , m_path(std::move(path))
        , m_file(std::move(file))
        , m_reader(boundary, [this](std::span<const std::uint8_t> bytes) { return write(bytes); })
    {
    }

    ~UploadFileSink() override
    {
        // The path is empty once takeFile has handed the file on; otherwise the file still belongs
        // to the sink and is removed. The error_code overload keeps a failed removal from throwing
        // out of the destructor.
        if (!m_path.empty()) {
            std::error_code error;
            std::filesystem::remove(m_path, error);
        }
    }

    bool consume(std::span<const std::uint8_t> bytes) override { return m_reader.consume(bytes); }

    // The stored file and its client's name once the file part came whole; the caller owns the
    // file from then on.
    std::optional<std::pair<std::filesystem::path, std::string>> takeFile()
    {
        // Closes the file first, so whoever takes the path finds no handle of the sink's still
        // open on it. No more bytes can be consumed after this call.
        m_file.reset();
        if (!m_reader.hasCompleteFile())
            return std::nullopt;
        // Emptying m_path is what passes ownership: the destructor then leaves the file alone.
        // When the file part is incomplete the path is kept, and the destructor deletes the file.
        return std::pair { std::exchange(m_path, {}), m_reader.fileName() };
    }

private:
    bool write(std::span<const std::uint8_t> bytes)
    {
        // Asking for free space on each piece would be costly, so it happens once at least 1 MiB
        // has come in since the last check. With pieces of 64 KiB that is the first piece and then
        // every 16th.
        m_sinceSpaceCheck += bytes.size();
        if (m_sinceSpaceCheck >= kSpaceCheckInterval) {
            m_sinceSpaceCheck = 0;
            std::error_code error;
            auto space = std::filesystem::space(m_folder, error);
            // The piece about to be written is counted too, so that the 256 MiB reserve would
            // still be there after it. A failed query counts as a full volume.
            if (error || space.available < wlan::kMinimumFreeSpace + bytes.size())
                return false;
        }
        return m_file.write(bytes).has_value();
    }

    static constexpr std::size_t kSpaceCheckInterval = 1024 * 1024;

    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    platform::FileHandle m_file;
    MultipartFileReader m_reader;
    // The first bytes are checked as well.
    std::size_t m_sinceSpaceCheck { kSpaceCheckInterval };
};

// Runs on the main loop, where the stores and the active user and window live; the request waits.
void onMain(std::function<void()> work) { platform::RunLoop::main().post(std::move(work)); }

// Dereferences the active user unchecked, so it may run only through withUser, which checks in the
// same main-loop task.
void answerFileDownload(const std::string& path, const HTTPServerResponder& responder)
{
    auto* user = WLANAccount::activeUser();
    auto& manager = user->downloadManager();
    auto file = manager.fileForTransferPath(path);
    auto root = manager.rootFolder();
    if (!file || !root)
        return responder.respond(notFound());
    std::error_code error;
    // lexically_relative compares path names without following links, so the folder is resolved
    // first. With the folder "/a/d" and the file "/a/d/x.txt", the name opened below it is
    // "x.txt".
    auto folder = std::filesystem::canonical(root->folderURL(), error);
    if (error)
        return responder.respond(notFound());
    // Opened below the downloads folder by the kernel, so that a link swapped in after the check
    // leads nowhere else.
    auto opened = platform::openFileBeneath(folder, file->lexically_relative(folder));
    if (!opened)
        return responder.respond(notFound());
    auto size = opened->size().value_or(0);
    // release gives the open file to the response body, so the size has to be read before this
    // point.
    responder.respond({ 200, { { "Content-Type", "application/octet-stream" } },
        platform::HTTPFileBody { opened->release(), size } });
}

void answerDataDownload(const std::string& kind, const HTTPServerResponder& responder)
{
    auto fileName = WlanHTTPHandler::fileNameForKind(kind);
    auto dataKind = userDataKind(kind);
    auto* browser = WLANAccount::activeBrowser();
    if (!fileName || !dataKind)
        return responder.respond(notFound());
    // The store gets the window as well as the user. A missing store and an export that yields
    // nothing both end in 404.
    auto store = userDataStore(*WLANAccount::activeUser(), *dataKind, browser);
    auto data = store ? store->exportData() : std::nullopt;
    if (!data)
        return responder.respond(notFound());
    responder.respond(dataDownload(std::move(*data), *fileName));
}

void answerFileUpload(std::optional<std::pair<std::filesystem::path, std::string>> upload, const HTTPServerResponder& responder)
{
    auto* user = WLANAccount::activeUser();
    if (!upload) {
        // Nothing to delete here: a file that didn't come whole stayed with its sink.
        return responder.respond(resultPage(false, user));
    }
    auto& [path, name] = *upload;
    bool stored = false;
    if (user) {
        auto result = user->downloadManager().importFile(
            platform::URL::fileURLWithPath(path.string()), std::nullopt, name, nullptr, false, true);
        stored = result.success;
    }
    std::error_code error;
    // takeFile made this function the owner of the file. Unless the import reports success, it
    // must be deleted here, also when there is no user to import it for.
    if (!stored)
        std::filesystem::remove(path, error);
    responder.respond(resultPage(stored, user));
}

void answerDataUpload(std::optional<platform::Data> data, const std::string& kind, const HTTPServerResponder& responder)
{
    auto* user = WLANAccount::activeUser();
    auto* browser = WLANAccount::activeBrowser();
    if (!user || !browser)
        return responder.respond(notFound());
    if (!data)
        return responder.respond(resultPage(false, user));
    auto name = WlanHTTPHandler::fileNameForKind(kind).value_or("");
    // The completion may run after a logout or a change of user, so it keeps the id and not the
    // pointer. It looks the active user up again and passes one to the page only if the id still
    // matches.
    std::string userId = user->id();
    user->exportImportManager().confirmImport(std::move(data), std::nullopt, kind, name, &browser->viewController(),
        [responder, userId](ImportOutcome outcome) {
            // A cancel stores nothing: the browser is told so, as after a failure.
            auto* user = WLANAccount::activeUser();
            responder.respond(resultPage(outcome == ImportOutcome::imported, user && user->id() == userId ? user : nullptr));
        });
}

} // namespace

WlanHTTPHandler::WlanHTTPHandler(WlanServerSettings settings)
    : m_settings(std::move(settings))
{
}

// "/upload-bookmarks" gives "bookmarks". A path without a dash comes back whole; fileNameForKind
// then decides whether a kind is offered.
std::string WlanHTTPHandler::kindFromPath(std::string_view lowercasedPath)
{
    auto dash = lowercasedPath.rfind('-');
    return std::string(dash == std::string_view::npos ? lowercasedPath : lowercasedPath.substr(dash + 1));
}

// A kind has to be known, have a file name and be in kServedKinds; a kind added to the app is
// therefore not served until it is listed there.
std::optional<std::string> WlanHTTPHandler::fileNameForKind(std::string_view kind)
{
    auto dataKind = userDataKind(kind);
    if (!dataKind || !dataKind->fileName || std::ranges::find(kServedKinds, dataKind->name) == kServedKinds.end())
        return std::nullopt;
    return std::string(*dataKind->fileName);
}

bool WlanHTTPHandler::isAuthorized(const platform::HTTPServerRequest& request) const
{
    if (!m_settings.expectedCredential)
        return true;
    auto header = request.headers.value("Authorization").value_or("");
    std::string_view credential = header;
    // Only the scheme is compared without regard to case; Base64 is case-sensitive, so the
    // credential keeps its letters. "basic  YTpi " leaves "YTpi".
    if (credential.size() >= 5 && platform::asciiLowercased(credential.substr(0, 5)) == "basic")
        credential = trimmed(credential.substr(5));
    return equalInConstantTime(credential, *m_settings.expectedCredential);
}

bool WlanHTTPHandler::isOwnHost(const platform::HTTPServerRequest& request) const
{
    auto header = request.headers.value("Host");
    if (!header)
        return false;
    auto host = platform::asciiLowercased(hostOf(*header));
    bool known = std::ranges::any_of(
        m_settings.hostNames, [&](const auto& name) { return platform::asciiLowercased(name) == host; });
    if (!known)
        return false;
    // A page of another site may post here; it names its own origin.
    auto origin = request.headers.value("Origin");
    return !origin || platform::asciiLowercased(*origin) == "http://" + platform::asciiLowercased(*header);
}

WlanHTTPHandler::Refusal WlanHTTPHandler::refusal(const platform::HTTPServerRequest& request) const
{
    // The host is checked first, so a request under a foreign name gets 403 and never the 401 that
    // would prompt for a password.
    if (!isOwnHost(request))
        return Refusal::forbidden;
    if (!isAuthorized(request))
        return Refusal::unauthorized;
    return Refusal::none;
}

platform::HTTPBodyReading WlanHTTPHandler::bodyReading(const platform::HTTPServerRequest& request)
{
    // A refused request's body is never stored; handleRequest finds the refusal again and sends
    // the answer.
    if (request.method != "POST" || refusal(request) != Refusal::none)
        return { platform::HTTPBodyReading::Discard {} };
    auto path = platform::asciiLowercased(request.path);
    if (path.starts_with("/upload-file")) {
        auto boundary = multipartBoundary(request.headers.value("Content-Type").value_or(""));
        auto sink = boundary ? UploadFileSink::create(m_settings.temporaryFolder, *boundary) : nullptr;
        // With the body discarded there is no sink, so handleRequest has no file to take and
        // answers with the failure page.
        if (!sink)
            return { platform::HTTPBodyReading::Discard {} };
        return { platform::HTTPBodyReading::Chunks { std::move(sink) } };
    }
    // Must come after the "/upload-file" test, whose paths also start this way and would otherwise
    // be held in memory.
    if (path.starts_with("/upload-"))
        return { platform::HTTPBodyReading::Whole { wlan::kDataUploadLimit } };
    return { platform::HTTPBodyReading::Discard {} };
}

void WlanHTTPHandler::handleRequest(platform::HTTPServerRequest request, HTTPServerResponder responder)
{
    switch (refusal(request)) {
    case Refusal::forbidden:
        return responder.respond(status(403));
    case Refusal::unauthorized:
        return responder.respond(unauthorized());
    case Refusal::none:
        break;
    }
    auto path = platform::asciiLowercased(request.path);
    bool isUpload = path.starts_with("/upload-");
    if (isUpload && request.method != "POST")
        return responder.respond(status(405));
    // Everything below reads the active user's stores on the main loop; a server whose user is
    // gone answers nothing more.
    auto withUser = [responder](std::function<void()> work) {
        onMain([responder, work = std::move(work)] {
            if (!WLANAccount::activeUser() || !WLANAccount::activeBrowser())
                return responder.respond(notFound());
            work();
        });
    };
    // Tested before the general upload branch for the same reason as in bodyReading.
    if (path.starts_with("/upload-file")) {
        auto* sink = dynamic_cast<UploadFileSink*>(request.sink.get());
        auto upload = sink ? sink->takeFile() : std::nullopt;
        // Posted without withUser on purpose: a file taken from the sink has to be deleted even
        // when no user is left, and answerFileUpload does that.
        return onMain([responder, upload = std::move(upload)] { answerFileUpload(upload, responder); });
    }
    if (isUpload) {
        std::optional<platform::Data> data;
        if (!request.body || request.body->empty())
            return responder.respond(notFound());
        // A form sends the file inside a multipart body; a body of another type is taken as the
        // file's bytes themselves.
        if (auto boundary = multipartBoundary(request.headers.value("Content-Type").value_or("")))
            data = multipartFileContent(*request.body, *boundary);
        else
            data = std::move(request.body);
        return onMain([responder, data = std::move(data), kind = kindFromPath(path)] {
            answerDataUpload(data, kind, responder);
        });
    }
    // Comes before "/download-", which would match too. The handler gets the path as sent, since
    // lower-casing would change the file names in it.
    if (path.starts_with(kFileDownloadPrefix))
        return withUser([responder, raw = request.path] { answerFileDownload(raw, responder); });
    if (path.starts_with("/download-"))
        return withUser([responder, kind = kindFromPath(path)] { answerDataDownload(kind, responder); });
    if (path == "/" || path == "/index.html") {
        return withUser([responder] {
            auto* user = WLANAccount::activeUser();
            auto bytes = documentBytes(user->type() == UserType::kiosk ? "server_kiosk" : "server_index", user);
            responder.respond(bytes ? page(std::move(*bytes)) : notFound());
        });
    }
    if (path == "/tabs.html")
        return withUser([responder] { responder.respond(page(bytesOf(WLANAccount::activeBrowser()->openTabsHTML()))); });
    if (path == "/downloads.html") {
        return withUser([responder] {
            responder.respond(page(bytesOf(WLANAccount::activeUser()->downloadManager().downloadsTableHTML())));
        });
    }
    responder.respond(notFound());
}

} // namespace vu
