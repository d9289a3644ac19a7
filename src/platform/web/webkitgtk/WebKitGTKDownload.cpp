#include "platform/web/webkitgtk/WebKitGTKDownload.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLError.h"
#include "platform/net/URLResponse.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/CallOnce.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"

#include <webkit/webkit.h>

#include <utility>

namespace platform {

// The data key under which an engine download names the download that stands for it.
constexpr const char* kDownloadKey = "vu-download";

namespace {

Error downloadError(const GError* error)
{
    if (error->domain != WEBKIT_DOWNLOAD_ERROR)
        return navigationError(error);
    switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
        return makeURLError(URLErrorCode::Cancelled);
    case WEBKIT_DOWNLOAD_ERROR_NETWORK:
        return makeURLError(URLErrorCode::NetworkConnectionLost, text(error->message));
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
        return makeURLError(URLErrorCode::CannotCreateFile, text(error->message));
    default:
        return makeURLError(URLErrorCode::Unknown, text(error->message));
    }
}

} // namespace

struct WebKitGTKDownload::Signals {
    static WebKitGTKDownload& download(gpointer data) { return *static_cast<WebKitGTKDownload*>(data); }

    static gboolean decideDestination(WebKitDownload*, gchar* suggestedFilename, gpointer data)
    {
        auto& self = download(data);
        self.whenStarted([&self, name = text(suggestedFilename)] { self.decideDestination(name); });
        // The delegate may answer later; the engine waits for a destination or a cancel.
        return TRUE;
    }
    static void responseChanged(WebKitDownload*, GParamSpec*, gpointer data) { download(data).updateProgress(); }
    static void receivedData(WebKitDownload*, guint64, gpointer data) { download(data).updateProgress(); }
    // The engine tells of a failure, then ends every download with this.
    static void finished(WebKitDownload*, gpointer data)
    {
        auto& self = download(data);
        self.whenStarted([&self] { self.finish(); });
    }
    static void failed(WebKitDownload*, GError* error, gpointer data)
    {
        auto& self = download(data);
        self.whenStarted([&self, failure = downloadError(error)] { self.fail(failure); });
    }
};

WebKitGTKDownload::WebKitGTKDownload(WebKitDownload* download, URLRequest request, std::weak_ptr<WebView> webView)
    : Download(std::move(request), std::move(webView))
    , m_download(GObjectPtr<WebKitDownload>::retain(download))
{
}

WebKitGTKDownload::~WebKitGTKDownload() { end(); }

std::shared_ptr<WebKitGTKDownload> WebKitGTKDownload::wrap(WebKitDownload* engineDownload, URLRequest originalRequest, std::weak_ptr<WebView> webView)
{
    if (auto* existing = static_cast<WebKitGTKDownload*>(g_object_get_data(G_OBJECT(engineDownload), kDownloadKey)))
        return std::static_pointer_cast<WebKitGTKDownload>(existing->shared_from_this());
    auto download = std::shared_ptr<WebKitGTKDownload>(new WebKitGTKDownload(engineDownload, std::move(originalRequest), std::move(webView)));
    download->m_keepAlive = download;
    // The engine's answer to an existing file is to fail, which is what the delegate is promised.
    webkit_download_set_allow_overwrite(engineDownload, FALSE);
    g_object_set_data(G_OBJECT(engineDownload), kDownloadKey, download.get());
    auto* self = download.get();
    g_signal_connect(engineDownload, "decide-destination", G_CALLBACK(Signals::decideDestination), self);
    g_signal_connect(engineDownload, "notify::response", G_CALLBACK(Signals::responseChanged), self);
    g_signal_connect(engineDownload, "received-data", G_CALLBACK(Signals::receivedData), self);
    g_signal_connect(engineDownload, "failed", G_CALLBACK(Signals::failed), self);
    g_signal_connect(engineDownload, "finished", G_CALLBACK(Signals::finished), self);
    return download;
}

bool WebKitGTKDownload::isWrapped(WebKitDownload* engineDownload) { return g_object_get_data(G_OBJECT(engineDownload), kDownloadKey); }

void WebKitGTKDownload::cancel(std::function<void(std::optional<Data>)> completion)
{
    const char* engineDestination = !m_hasEnded && m_download ? webkit_download_get_destination(m_download.get()) : nullptr;
    auto destination = engineDestination ? std::optional<std::filesystem::path>(engineDestination) : std::nullopt;
    // The engine writes to its destination with ".wkdownload" appended until the file is whole.
    auto partial = destination ? std::optional<std::filesystem::path>(destination->string() + ".wkdownload") : std::nullopt;
    auto resumeData = partial ? keepPartialFile(*partial) : std::nullopt;
    if (completion)
        RunLoop::main().post([completion, resumeData = std::move(resumeData)] { completion(resumeData); });
    if (m_hasEnded)
        return;
    m_hasEnded = true;
    auto keep = std::exchange(m_keepAlive, nullptr);
    auto download = m_download;
    end();
    webkit_download_cancel(download.get());
    // The bytes that came live on under their second name, if at all; what the engine made under
    // its own names (the partial file and the empty file it keeps the destination with) goes now.
    std::error_code error;
    if (partial) {
        std::filesystem::remove(*partial, error);
        std::filesystem::remove(*destination, error);
    }
}

std::optional<Data> WebKitGTKDownload::keepPartialFile(const std::filesystem::path& partial)
{
    // The engine has no resume data of its own: a second name of the partial file keeps the bytes,
    // and resume data of the app's URL sessions goes on from them with a Range request where the
    // server validates one.
    auto* engineResponse = webkit_download_get_response(m_download.get());
    if (!engineResponse)
        return std::nullopt;
    auto kept = partial.parent_path() / (partial.filename().string() + ".resume");
    std::error_code error;
    std::filesystem::remove(kept, error);
    std::filesystem::create_hard_link(partial, kept, error);
    auto size = error ? 0 : static_cast<std::int64_t>(std::filesystem::file_size(kept, error));
    auto response = urlResponse(engineResponse);
    const auto* http = response->httpResponse();
    std::optional<Data> resumeData;
    if (!error && size > 0 && http)
        resumeData = URLSession::resumeData(originalRequest(), kept, size, http->valueForHTTPHeaderField("ETag"),
            http->valueForHTTPHeaderField("Last-Modified"));
    if (!resumeData)
        std::filesystem::remove(kept, error);
    return resumeData;
}

void WebKitGTKDownload::start()
{
    if (std::exchange(m_isStarted, true))
        return;
    auto keep = shared_from_this();
    for (auto& event : std::exchange(m_heldEvents, {}))
        event();
}

void WebKitGTKDownload::whenStarted(std::function<void()> event)
{
    if (m_isStarted)
        return event();
    m_heldEvents.push_back(std::move(event));
}

void WebKitGTKDownload::decideDestination(const std::string& suggestedFilename)
{
    if (m_hasEnded || std::exchange(m_isDecidingDestination, true))
        return;
    auto delegate = this->delegate();
    auto* engineResponse = webkit_download_get_response(m_download.get());
    if (!delegate || !engineResponse)
        return destinationWasDecided(std::nullopt);
    auto weak = std::weak_ptr(std::static_pointer_cast<WebKitGTKDownload>(shared_from_this()));
    delegate->decideDestination(*this, *urlResponse(engineResponse), suggestedFilename,
        once<std::optional<std::filesystem::path>>([weak](std::optional<std::filesystem::path> destination) {
            if (auto download = weak.lock())
                download->destinationWasDecided(std::move(destination));
        }));
}

void WebKitGTKDownload::destinationWasDecided(std::optional<std::filesystem::path> destination)
{
    if (m_hasEnded)
        return;
    if (!destination)
        return abort(makeURLError(URLErrorCode::Cancelled));
    std::error_code error;
    // The engine takes absolute paths only.
    auto path = std::filesystem::absolute(*destination, error);
    if (error)
        return abort(makeURLError(URLErrorCode::CannotCreateFile, error.message()));
    // Checked here too so that the error names the reason; the engine refuses it as well.
    bool exists = std::filesystem::exists(path, error);
    if (error)
        return abort(makeURLError(URLErrorCode::CannotCreateFile, error.message()));
    if (exists)
        return abort(makeURLError(URLErrorCode::CannotCreateFile, "A file exists at the destination"));
    // The engine writes beside the destination ("<name>.wkdownload") while the transfer runs,
    // where a folder that lists its files would show it; under a hidden name it shows nothing
    // until the whole file is moved to the destination.
    m_destination = path;
    auto partial = path.parent_path() / ("." + path.filename().string());
    webkit_download_set_destination(m_download.get(), partial.c_str());
}

void WebKitGTKDownload::updateProgress()
{
    if (m_hasEnded)
        return;
    std::int64_t total = -1;
    if (auto* response = webkit_download_get_response(m_download.get()))
        total = urlResponse(response)->expectedContentLength();
    setProgress(static_cast<std::int64_t>(webkit_download_get_received_data_length(m_download.get())), total);
}

void WebKitGTKDownload::finish()
{
    if (m_hasEnded)
        return;
    auto received = static_cast<std::int64_t>(webkit_download_get_received_data_length(m_download.get()));
    std::optional<std::filesystem::path> partial;
    if (const char* engineDestination = webkit_download_get_destination(m_download.get()))
        partial = engineDestination;
    // The engine tells of a transfer the server broke off as finished when the server said it
    // would close the connection: fewer bytes than announced is a failure, not a short file.
    // A chunked body announces no length: cut inside a chunk the engine fails the transfer
    // itself, but cut between two chunks it ends as finished, and nothing it hands over tells
    // that from a whole body.
    if (isCutShort(received)) {
        // As the engine does with a transfer that fails: no partial file stays behind.
        std::error_code error;
        if (partial)
            std::filesystem::remove(*partial, error);
        return fail(makeURLError(URLErrorCode::NetworkConnectionLost, "The server ended the transfer early"));
    }
    if (partial && m_destination) {
        if (auto moved = moveItemWithoutReplacing(*partial, *m_destination); !moved) {
            std::error_code error;
            std::filesystem::remove(*partial, error);
            return fail(makeURLError(URLErrorCode::CannotMoveFile, moved.error().message));
        }
    }
    setProgress(received, totalUnitCount() < 0 ? received : totalUnitCount());
    m_hasEnded = true;
    auto keep = std::exchange(m_keepAlive, nullptr);
    if (auto delegate = this->delegate())
        delegate->downloadDidFinish(*this);
    end();
}

bool WebKitGTKDownload::isCutShort(std::int64_t received) const
{
    auto* engineResponse = webkit_download_get_response(m_download.get());
    if (!engineResponse)
        return false;
    auto response = urlResponse(engineResponse);
    auto expected = response->expectedContentLength();
    if (expected < 0 || received >= expected)
        return false;
    // The announced length of an encoded body is that of the bytes on the wire, not of the
    // decoded ones the engine counts.
    const auto* http = response->httpResponse();
    auto encoding = http ? http->valueForHTTPHeaderField("Content-Encoding") : std::nullopt;
    return !encoding || asciiLowercased(*encoding) == "identity";
}

void WebKitGTKDownload::fail(Error error)
{
    if (m_hasEnded)
        return;
    m_hasEnded = true;
    auto keep = std::exchange(m_keepAlive, nullptr);
    end();
    if (auto delegate = this->delegate())
        delegate->didFailWithError(*this, error, std::nullopt);
}

void WebKitGTKDownload::abort(Error error)
{
    if (m_hasEnded)
        return;
    auto keep = shared_from_this();
    auto download = m_download;
    // Unhooked first: the engine's own failure event for this is not heard.
    end();
    webkit_download_cancel(download.get());
    fail(std::move(error));
}

void WebKitGTKDownload::end()
{
    if (!m_download)
        return;
    auto* object = G_OBJECT(m_download.get());
    g_signal_handlers_disconnect_by_data(object, this);
    if (g_object_get_data(object, kDownloadKey) == this)
        g_object_set_data(object, kDownloadKey, nullptr);
    m_download.reset();
}

} // namespace platform
