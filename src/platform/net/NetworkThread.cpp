#include "platform/net/NetworkThread.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Clock.h"
#include "platform/net/URLError.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform {

namespace {

// Bodies of held-back redirects and 401s are small pages; more than this is not kept.
constexpr std::size_t kHeldBodyLimit = 1 << 20;
// Each transfer's receive buffer. Below the allocator's threshold for a mapping of its own: at
// 512 KiB every small request mapped, faulted in and unmapped one, which made 200 small requests
// 1.3x to 2.5x slower, and a large download no faster.
constexpr long kReceiveBufferSize = 64 * 1024;
// A download file's write buffer: the standard one of 4 KiB took two writes for each 16 KiB the
// network hands over. Larger is not faster: at 1 MiB each write copied from outside the cache,
// and a 1 GiB download took twice as long as at 64 to 256 KiB.
constexpr std::size_t kDownloadFileBufferSize = 128 * 1024;
// Progress goes to the main loop at most this often: posted for every chunk, a fast download woke
// it (and the futex behind it) a hundred thousand times a gibibyte.
constexpr std::chrono::milliseconds kProgressInterval { 100 };

std::int64_t uptimeNow()
{
    return currentClock().uptime().count();
}

std::string_view trimmedLine(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasSupportedChallenge(const HTTPHeaderFields& fields, std::string_view field)
{
    for (const auto& value : fields.values(field)) {
        auto scheme = trimmedLine(value).substr(0, trimmedLine(value).find(' '));
        if (equalsIgnoringASCIICase(scheme, "Basic") || equalsIgnoringASCIICase(scheme, "Digest"))
            return true;
    }
    return false;
}

std::optional<std::int64_t> contentRangeStart(const HTTPHeaderFields& fields)
{
    auto range = fields.value("Content-Range");
    if (!range)
        return std::nullopt;
    std::string_view text = trimmedLine(*range);
    if (!text.starts_with("bytes "))
        return std::nullopt;
    text.remove_prefix(6);
    std::int64_t start = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), start);
    if (error != std::errc() || end == text.data() + text.size() || *end != '-')
        return std::nullopt;
    return start;
}

std::optional<std::int64_t> contentRangeTotal(const HTTPHeaderFields& fields)
{
    auto range = fields.value("Content-Range");
    if (!range)
        return std::nullopt;
    auto slash = range->rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    std::string_view text = trimmedLine(std::string_view(*range).substr(slash + 1));
    std::int64_t total = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), total);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return total;
}

Error errorForCurlCode(CURLcode code, const char* detail)
{
    std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return makeURLError(URLErrorCode::TimedOut, text);
    case CURLE_COULDNT_RESOLVE_HOST:
        return makeURLError(URLErrorCode::CannotFindHost, text);
    case CURLE_COULDNT_CONNECT:
        return makeURLError(URLErrorCode::CannotConnectToHost, text);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return makeURLError(URLErrorCode::NetworkConnectionLost, text);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return makeURLError(URLErrorCode::BadServerResponse, text);
    case CURLE_URL_MALFORMAT:
        return makeURLError(URLErrorCode::BadURL, text);
    case CURLE_PEER_FAILED_VERIFICATION:
        return makeURLError(URLErrorCode::ServerCertificateUntrusted, text);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
        return makeURLError(URLErrorCode::SecureConnectionFailed, text);
    case CURLE_WRITE_ERROR:
        return makeURLError(URLErrorCode::CannotWriteToFile, text);
    default:
        return makeURLError(URLErrorCode::Unknown, text);
    }
}

// What names the host a transfer's connection looks up: its proxy (every transfer through it looks up
// the proxy's host alone) when it goes through one.
std::string lookupHostOf(const TransferParameters& parameters)
{
    return parameters.proxyURL ? *parameters.proxyURL : asciiLowercased(parameters.host);
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

// One exchange on the network thread. Everything but the atomics is touched by the network
// thread only, between start and the end of the transfer.
class Transfer {
public:
    Transfer(TransferParameters parameters, std::weak_ptr<TransferClient> client)
        : m_parameters(std::move(parameters))
        , m_client(std::move(client))
        , m_lastActivity(uptimeNow())
    {
    }

    ~Transfer()
    {
        closeFiles();
        if (m_headerList)
            curl_slist_free_all(m_headerList);
        if (m_easy)
            curl_easy_cleanup(m_easy);
    }

    // Sets the easy handle up; an error when the request cannot even be made.
    std::optional<Error> prepare();
    void finish(CURLcode);
    void failBeforeStart(Error error)
    {
        closeFiles();
        TransferOutcome outcome;
        outcome.error = std::move(error);
        post([outcome = std::move(outcome)](TransferClient& client, Transfer& transfer) mutable {
            client.transferDidComplete(transfer, std::move(outcome));
        });
    }
    std::int64_t stop()
    {
        m_isStopped = true;
        closeFiles();
        return m_fileSize;
    }

    CURL* easy() const { return m_easy; }
    std::chrono::nanoseconds lastActivity() const { return std::chrono::nanoseconds(m_lastActivity.load()); }
    bool isStopped() const { return m_isStopped; }

    // What names the host the transfer looks up (its proxy, when it goes through one), and whether
    // the lookup runs now: from libcurl's start of it until the first socket for the address found,
    // or the transfer's end.
    const std::string& lookupHost() const { return m_lookupHost; }
    bool isLookingUp() const { return m_isLookingUp; }
    void lookupEnded() { m_isLookingUp = false; }
    // Why libcurl ended the transfer, in its words (empty when it gave none).
    const char* errorText() const { return m_errorBuffer; }

private:
    static size_t writeCallback(char*, size_t, size_t, void*);
    static size_t headerCallback(char*, size_t, size_t, void*);
    static size_t readCallback(char*, size_t, size_t, void*);
    static int seekCallback(void*, curl_off_t, int);
    static int progressCallback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int resolverStartCallback(void*, void*, void*);
    static int socketOptionCallback(void*, curl_socket_t, curlsocktype);
    static CURLcode sslContextCallback(CURL*, void*, void*);
    static int verifyCallback(X509_STORE_CTX*, void*);
    static int clientCertificateCallback(SSL*, void*);

    size_t receiveBody(const char*, size_t);
    void receiveHeaderLine(std::string_view);
    void headersEnded();
    bool openDownloadFile();
    void closeFiles();
    void touch() { m_lastActivity.store(uptimeNow()); }
    // Posts the progress, unless it was posted less than kProgressInterval ago: then it is due,
    // and postDueProgress() posts it once the interval is over. `Now` posts at once (the end).
    enum class ProgressPost { Throttled, Now };
    void postProgress(ProgressPost = ProgressPost::Throttled);
    void flushData();

public:
    // Posts progress that came due, once its interval is over; how long until it is, if it is still due.
    std::optional<std::chrono::milliseconds> postDueProgress();

private:
    template<typename Function>
    void post(Function&& function)
    {
        RunLoop::main().post([client = m_client, self = m_self.lock(), function = std::forward<Function>(function)]() mutable {
            if (auto strongClient = client.lock())
                function(*strongClient, *self);
        });
    }

public:
    std::weak_ptr<Transfer> m_self;

private:
    TransferParameters m_parameters;
    std::weak_ptr<TransferClient> m_client;
    CURL* m_easy { nullptr };
    curl_slist* m_headerList { nullptr };
    char m_errorBuffer[CURL_ERROR_SIZE] {};

    std::size_t m_bodyOffset { 0 };
    std::FILE* m_bodyFile { nullptr };
    std::FILE* m_downloadFile { nullptr };
    std::unique_ptr<char[]> m_downloadFileBuffer;
    std::int64_t m_fileSize { 0 };
    std::int64_t m_fileBase { 0 };
    bool m_fileWriteFailed { false };
    bool m_bodyTooLarge { false };
    std::int64_t m_receivedBodySize { 0 };
    bool m_isStopped { false };
    std::string m_lookupHost;
    bool m_isLookingUp { false };

    std::optional<ResponseHead> m_head;
    bool m_headersDone { false };
    bool m_isHeld { false };
    Data m_body;

    std::shared_ptr<Trust> m_pendingTrust;
    std::optional<std::vector<Data>> m_pendingClientCertificateRequest;

    std::atomic<std::int64_t> m_lastActivity;
    std::mutex m_progressLock;
    TransferProgress m_progress;
    bool m_progressPosted { false };
    // The network thread's own: when progress was last posted, and whether more came since.
    std::chrono::steady_clock::time_point m_lastProgressPost {};
    bool m_progressDue { false };
    Data m_pendingData;
    bool m_dataPosted { false };
};

std::optional<Error> Transfer::prepare()
{
    m_easy = curl_easy_init();
    if (!m_easy)
        return makeURLError(URLErrorCode::Unknown, "The network library could not start a transfer.");
    curl_easy_setopt(m_easy, CURLOPT_URL, m_parameters.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer removed while its name lookup runs leaves the lookup's thread to end alone rather
    // than joining it: a name server that does not answer would hold this thread, every other
    // transfer and whoever waits for it for as long as the system's resolver tries. Only the
    // process's end does so: a transfer stopped meanwhile stays until its lookup has ended.
    curl_easy_setopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_RESOLVER_START_FUNCTION, resolverStartCallback);
    curl_easy_setopt(m_easy, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTFUNCTION, socketOptionCallback);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTDATA, this);
    m_lookupHost = lookupHostOf(m_parameters);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // TLS sessions are not resumed across transfers: a resumed session skips the trust
    // decision, and that decision belongs to each session object and its delegate.
    curl_easy_setopt(m_easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The host name is checked by our trust evaluation, so that the delegate can see and
    // override a mismatch like any other failure.
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
    curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, this);
    long tlsVersion = CURL_SSLVERSION_TLSv1_2;
    switch (m_parameters.minimumTLSVersion) {
    case TLSProtocolVersion::TLSv10:
        tlsVersion = CURL_SSLVERSION_TLSv1_0;
        break;
    case TLSProtocolVersion::TLSv11:
        tlsVersion = CURL_SSLVERSION_TLSv1_1;
        break;
    case TLSProtocolVersion::TLSv12:
        tlsVersion = CURL_SSLVERSION_TLSv1_2;
        break;
    case TLSProtocolVersion::TLSv13:
        tlsVersion = CURL_SSLVERSION_TLSv1_3;
        break;
    }
    curl_easy_setopt(m_easy, CURLOPT_SSLVERSION, tlsVersion);
    if (m_parameters.proxyURL) {
        curl_easy_setopt(m_easy, CURLOPT_PROXY, m_parameters.proxyURL->c_str());
        // Plain http goes through a CONNECT tunnel too, as the engine's proxies do.
        curl_easy_setopt(m_easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    if (m_parameters.usesIsolatedConnection) {
        curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    }

    // curl's own defaults would change what the caller sends.
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    bool hasContentType = false;
    for (const auto& line : m_parameters.headerLines) {
        hasContentType = hasContentType || equalsIgnoringASCIICase(std::string_view(line).substr(0, 13), "Content-Type:");
        m_headerList = curl_slist_append(m_headerList, line.c_str());
    }
    if (!hasContentType)
        m_headerList = curl_slist_append(m_headerList, "Content-Type:");
    // The Range field is ours, not curl's resume option: curl fails a resumed transfer that
    // gets the whole body, and that whole body is exactly what we then want.
    if (m_parameters.downloadFile && m_parameters.resumeOffset > 0) {
        std::error_code error;
        auto held = std::filesystem::file_size(*m_parameters.downloadFile, error);
        m_parameters.resumeOffset = error ? 0 : std::min(m_parameters.resumeOffset, static_cast<std::int64_t>(held));
    }
    if (m_parameters.resumeOffset > 0) {
        m_headerList = curl_slist_append(m_headerList, ("Range: bytes=" + std::to_string(m_parameters.resumeOffset) + "-").c_str());
        if (m_parameters.resumeValidator)
            m_headerList = curl_slist_append(m_headerList, ("If-Range: " + *m_parameters.resumeValidator).c_str());
    }
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);

    std::optional<curl_off_t> bodySize;
    if (m_parameters.body)
        bodySize = static_cast<curl_off_t>(m_parameters.body->size());
    else if (m_parameters.bodyFile) {
        m_bodyFile = std::fopen(m_parameters.bodyFile->c_str(), "rb");
        if (!m_bodyFile)
            return makeURLError(URLErrorCode::FileDoesNotExist, m_parameters.bodyFile->string());
        std::error_code error;
        auto size = std::filesystem::file_size(*m_parameters.bodyFile, error);
        if (error)
            return makeURLError(URLErrorCode::FileDoesNotExist, m_parameters.bodyFile->string());
        bodySize = static_cast<curl_off_t>(size);
    }
    if (m_parameters.method == "HEAD")
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    else if (bodySize && m_parameters.method == "POST") {
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, *bodySize);
    } else if (bodySize) {
        curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, *bodySize);
        if (m_parameters.method != "PUT")
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_parameters.method.c_str());
    } else if (m_parameters.method == "POST") {
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (m_parameters.method != "GET")
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_parameters.method.c_str());
    if (bodySize) {
        curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, readCallback);
        curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_SEEKFUNCTION, seekCallback);
        curl_easy_setopt(m_easy, CURLOPT_SEEKDATA, this);
        std::lock_guard lock(m_progressLock);
        m_progress.bytesExpectedToSend = *bodySize;
    }
    return std::nullopt;
}

size_t Transfer::readCallback(char* buffer, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    size_t capacity = size * count;
    transfer.touch();
    if (transfer.m_bodyFile) {
        size_t read = std::fread(buffer, 1, capacity, transfer.m_bodyFile);
        if (read == 0 && std::ferror(transfer.m_bodyFile))
            return CURL_READFUNC_ABORT;
        return read;
    }
    const Data& body = *transfer.m_parameters.body;
    size_t length = std::min(capacity, body.size() - transfer.m_bodyOffset);
    std::memcpy(buffer, body.data() + transfer.m_bodyOffset, length);
    transfer.m_bodyOffset += length;
    return length;
}

int Transfer::seekCallback(void* context, curl_off_t offset, int origin)
{
    auto& transfer = *static_cast<Transfer*>(context);
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    if (transfer.m_bodyFile)
        return std::fseek(transfer.m_bodyFile, static_cast<long>(offset), SEEK_SET) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    if (!transfer.m_parameters.body || offset < 0 || static_cast<size_t>(offset) > transfer.m_parameters.body->size())
        return CURL_SEEKFUNC_FAIL;
    transfer.m_bodyOffset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t Transfer::headerCallback(char* buffer, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.touch();
    transfer.receiveHeaderLine(std::string_view(buffer, size * count));
    return size * count;
}

void Transfer::receiveHeaderLine(std::string_view line)
{
    if (line.starts_with("HTTP/")) {
        // A new response begins: an interim 1xx, or the final one.
        m_head = ResponseHead {};
        m_headersDone = false;
        auto space = line.find(' ');
        int status = 0;
        if (space != std::string_view::npos) {
            std::string_view code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), status);
        }
        m_head->statusCode = status;
        return;
    }
    if (!m_head || m_headersDone)
        return;
    if (trimmedLine(line).empty()) {
        if (m_head->statusCode >= 100 && m_head->statusCode < 200) {
            m_head.reset();
            return;
        }
        headersEnded();
        return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !m_head->headerFields.empty()) {
        // An obsolete folded line continues the previous field.
        auto fields = m_head->headerFields.fields();
        auto [name, value] = fields.back();
        m_head->headerFields.remove(name);
        for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
            if (equalsIgnoringASCIICase(fields[index].first, name))
                m_head->headerFields.add(fields[index].first, fields[index].second);
        }
        m_head->headerFields.add(name, value + " " + std::string(trimmedLine(line)));
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    m_head->headerFields.add(trimmedLine(line.substr(0, colon)), trimmedLine(line.substr(colon + 1)));
}

void Transfer::headersEnded()
{
    m_headersDone = true;
    int status = m_head->statusCode;
    bool isRedirect = isRedirectStatus(status) && m_head->headerFields.contains("Location");
    bool isAuthentication = (status == 401 && hasSupportedChallenge(m_head->headerFields, "WWW-Authenticate"))
        || (status == 407 && hasSupportedChallenge(m_head->headerFields, "Proxy-Authenticate"));
    m_isHeld = (isRedirect && m_parameters.holdsRedirects) || (isAuthentication && m_parameters.holdsAuthenticationRequests);
    if (m_isHeld)
        return;

    std::int64_t expected = -1;
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        expected = length;
    if (m_parameters.downloadFile) {
        if (!openDownloadFile()) {
            m_fileWriteFailed = true;
            return;
        }
        if (m_parameters.resumeOffset > 0)
            m_head->resumedFileBytes = m_fileBase;
    }
    {
        std::lock_guard lock(m_progressLock);
        m_progress.bytesReceived = m_fileBase;
        m_progress.bytesExpectedToReceive = expected >= 0 ? expected + m_fileBase : -1;
        if (auto total = contentRangeTotal(m_head->headerFields); total && m_fileBase > 0)
            m_progress.bytesExpectedToReceive = *total;
    }
    post([head = *m_head](TransferClient& client, Transfer& transfer) mutable {
        client.transferDidReceiveResponse(transfer, std::move(head));
    });
}

bool Transfer::openDownloadFile()
{
    bool appends = m_parameters.resumeOffset > 0 && m_head->statusCode == 206
        && contentRangeStart(m_head->headerFields) == m_parameters.resumeOffset;
    if (appends) {
        std::error_code error;
        std::filesystem::resize_file(*m_parameters.downloadFile, static_cast<std::uintmax_t>(m_parameters.resumeOffset), error);
        m_downloadFile = error ? nullptr : std::fopen(m_parameters.downloadFile->c_str(), "ab");
        m_fileBase = m_parameters.resumeOffset;
    } else {
        // Not the range asked for (the server ignored it, or this is a fresh download): the
        // whole body comes and replaces whatever the file held.
        m_downloadFile = std::fopen(m_parameters.downloadFile->c_str(), "wb");
        m_fileBase = 0;
    }
    m_fileSize = m_fileBase;
    if (m_downloadFile) {
        // Given no buffer, the library keeps its own 4 KiB one whatever size is asked for.
        if (!m_downloadFileBuffer)
            m_downloadFileBuffer = std::make_unique_for_overwrite<char[]>(kDownloadFileBufferSize);
        std::setvbuf(m_downloadFile, m_downloadFileBuffer.get(), _IOFBF, kDownloadFileBufferSize);
    }
    return m_downloadFile;
}

size_t Transfer::writeCallback(char* buffer, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.touch();
    return transfer.receiveBody(buffer, size * count);
}

size_t Transfer::receiveBody(const char* bytes, size_t length)
{
    if (m_isStopped)
        return 0;
    if (m_isHeld || !m_head) {
        if (m_body.size() < kHeldBodyLimit)
            m_body.insert(m_body.end(), bytes, bytes + std::min(length, kHeldBodyLimit - m_body.size()));
        return length;
    }
    if (m_parameters.maximumBodySize) {
        m_receivedBodySize += static_cast<std::int64_t>(length);
        if (m_receivedBodySize > *m_parameters.maximumBodySize) {
            m_bodyTooLarge = true;
            m_body.clear();
            m_body.shrink_to_fit();
            return 0;
        }
    }
    if (m_parameters.downloadFile) {
        if (!m_downloadFile || std::fwrite(bytes, 1, length, m_downloadFile) != length) {
            m_fileWriteFailed = true;
            return 0;
        }
        m_fileSize += static_cast<std::int64_t>(length);
        {
            std::lock_guard lock(m_progressLock);
            m_progress.bytesReceived = m_fileSize;
        }
        postProgress();
        return length;
    }
    if (!m_parameters.deliversData) {
        m_body.insert(m_body.end(), bytes, bytes + length);
        return length;
    }
    bool shouldPost = false;
    {
        std::lock_guard lock(m_progressLock);
        m_pendingData.insert(m_pendingData.end(), bytes, bytes + length);
        m_progress.bytesReceived += static_cast<std::int64_t>(length);
        shouldPost = !m_dataPosted;
        m_dataPosted = true;
    }
    if (shouldPost)
        flushData();
    return length;
}

// Chunks that arrive while one post is waiting are added to it, so a fast body does not
// flood the main loop with one function per network read.
void Transfer::flushData()
{
    post([](TransferClient& client, Transfer& transfer) {
        Data data;
        {
            std::lock_guard lock(transfer.m_progressLock);
            data.swap(transfer.m_pendingData);
            transfer.m_dataPosted = false;
        }
        if (!data.empty())
            client.transferDidReceiveData(transfer, std::move(data));
    });
}

void Transfer::postProgress(ProgressPost when)
{
    auto now = std::chrono::steady_clock::now();
    if (when == ProgressPost::Throttled && now - m_lastProgressPost < kProgressInterval) {
        m_progressDue = true;
        return;
    }
    m_progressDue = false;
    {
        std::lock_guard lock(m_progressLock);
        // One still waiting takes the progress as it is when it runs.
        if (m_progressPosted)
            return;
        m_progressPosted = true;
    }
    m_lastProgressPost = now;
    post([](TransferClient& client, Transfer& transfer) {
        TransferProgress progress;
        {
            std::lock_guard lock(transfer.m_progressLock);
            progress = transfer.m_progress;
            transfer.m_progressPosted = false;
        }
        client.transferDidProgress(transfer, progress);
    });
}

std::optional<std::chrono::milliseconds> Transfer::postDueProgress()
{
    if (!m_progressDue)
        return std::nullopt;
    auto left = kProgressInterval - (std::chrono::steady_clock::now() - m_lastProgressPost);
    if (left > std::chrono::milliseconds(0))
        return std::chrono::ceil<std::chrono::milliseconds>(left);
    postProgress(ProgressPost::Now);
    return std::nullopt;
}

int Transfer::progressCallback(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(context);
    // A stopped transfer that still looks up stays until the lookup has ended (its socket is refused).
    if (transfer.m_isStopped)
        return transfer.m_isLookingUp ? 0 : 1;
    bool sentMore = false;
    {
        std::lock_guard lock(transfer.m_progressLock);
        if (uploaded > transfer.m_progress.bytesSent) {
            transfer.m_progress.bytesSent = uploaded;
            sentMore = true;
        }
    }
    if (sentMore) {
        transfer.touch();
        transfer.postProgress();
    }
    return 0;
}

int Transfer::resolverStartCallback(void*, void*, void* context)
{
    static_cast<Transfer*>(context)->m_isLookingUp = true;
    return 0;
}

// A socket for an address the lookup found: the lookup has ended. A transfer stopped while it looked
// up goes no further.
int Transfer::socketOptionCallback(void* context, curl_socket_t, curlsocktype)
{
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.m_isLookingUp = false;
    return transfer.m_isStopped ? CURL_SOCKOPT_ERROR : CURL_SOCKOPT_OK;
}

CURLcode Transfer::sslContextCallback(CURL*, void* context, void* transfer)
{
    auto* sslContext = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_cert_verify_callback(sslContext, verifyCallback, transfer);
    SSL_CTX_set_cert_cb(sslContext, clientCertificateCallback, transfer);
    return CURLE_OK;
}

int Transfer::verifyCallback(X509_STORE_CTX* context, void* argument)
{
    auto& transfer = *static_cast<Transfer*>(argument);
    std::vector<Certificate> chain;
    auto appendCertificate = [&](X509* certificate) {
        unsigned char* der = nullptr;
        int length = i2d_X509(certificate, &der);
        if (length <= 0)
            return;
        if (auto parsed = Certificate::fromDER(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length))))
            chain.push_back(*parsed);
        OPENSSL_free(der);
    };
    if (X509* leaf = X509_STORE_CTX_get0_cert(context))
        appendCertificate(leaf);
    if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context)) {
        for (int index = 0; index < sk_X509_num(untrusted); ++index) {
            X509* certificate = sk_X509_value(untrusted, index);
            if (X509_STORE_CTX_get0_cert(context) && X509_cmp(certificate, X509_STORE_CTX_get0_cert(context)) == 0)
                continue;
            appendCertificate(certificate);
        }
    }
    auto accept = [&] {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    };
    if (!chain.empty()) {
        Data fingerprint = chain.front().sha256Fingerprint();
        for (const auto& accepted : transfer.m_parameters.acceptedServerCertificates) {
            if (accepted == fingerprint)
                return accept();
        }
    }
    auto trust = Trust::create(std::move(chain), transfer.m_parameters.host);
    if (trust->isTrusted())
        return accept();
    if (transfer.m_parameters.asksServerTrust)
        transfer.m_pendingTrust = trust;
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_UNTRUSTED);
    return 0;
}

int Transfer::clientCertificateCallback(SSL* ssl, void* argument)
{
    auto& transfer = *static_cast<Transfer*>(argument);
    if (transfer.m_parameters.clientIdentity) {
        const Identity& identity = *transfer.m_parameters.clientIdentity;
        const Data& certificateDER = identity.certificate().derData();
        const Data& keyDER = identity.privateKeyDER();
        const unsigned char* keyCursor = keyDER.data();
        EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &keyCursor, static_cast<long>(keyDER.size()));
        bool ok = key && SSL_use_certificate_ASN1(ssl, certificateDER.data(), static_cast<int>(certificateDER.size())) == 1
            && SSL_use_PrivateKey(ssl, key) == 1;
        EVP_PKEY_free(key);
        return ok ? 1 : 0;
    }
    if (transfer.m_parameters.clientCertificateDecided || !transfer.m_parameters.asksClientCertificate)
        return 1; // go on without a certificate; the server decides
    std::vector<Data> names;
    if (STACK_OF(X509_NAME)* issuers = SSL_get_client_CA_list(ssl)) {
        for (int index = 0; index < sk_X509_NAME_num(issuers); ++index) {
            unsigned char* der = nullptr;
            int length = i2d_X509_NAME(sk_X509_NAME_value(issuers, index), &der);
            if (length > 0)
                names.emplace_back(der, der + length);
            OPENSSL_free(der);
        }
    }
    transfer.m_pendingClientCertificateRequest = std::move(names);
    return 0; // stops the handshake; it is made again once the delegate has answered
}

void Transfer::closeFiles()
{
    if (m_bodyFile) {
        std::fclose(m_bodyFile);
        m_bodyFile = nullptr;
    }
    if (m_downloadFile) {
        if (std::fflush(m_downloadFile) != 0)
            m_fileWriteFailed = true;
        if (std::fclose(m_downloadFile) != 0)
            m_fileWriteFailed = true;
        m_downloadFile = nullptr;
    }
}

void Transfer::finish(CURLcode code)
{
    closeFiles();
    // Stopped while it looked up: its client heard of the stop already.
    if (m_isStopped)
        return;
    TransferOutcome outcome;
    outcome.fileSize = m_fileSize;
    if (m_pendingTrust && code != CURLE_OK)
        outcome.pendingServerTrust = std::move(m_pendingTrust);
    else if (m_pendingClientCertificateRequest && code != CURLE_OK)
        outcome.pendingClientCertificateRequest = std::move(m_pendingClientCertificateRequest);
    else if (m_bodyTooLarge)
        outcome.error = makeURLError(URLErrorCode::DataLengthExceedsMaximum,
            "The answer holds more than " + std::to_string(*m_parameters.maximumBodySize) + " bytes.");
    else if (m_fileWriteFailed)
        outcome.error = makeURLError(URLErrorCode::CannotWriteToFile, m_parameters.downloadFile ? m_parameters.downloadFile->string() : "");
    else if (code != CURLE_OK)
        outcome.error = errorForCurlCode(code, m_errorBuffer);
    else if (!m_head)
        outcome.error = makeURLError(URLErrorCode::BadServerResponse, "The server sent no HTTP response.");
    if (!outcome.error && m_isHeld && m_head)
        outcome.heldResponse = std::move(m_head);
    outcome.body = std::move(m_body);
    if (m_parameters.deliversData && !outcome.heldResponse) {
        bool hasPending = false;
        {
            std::lock_guard lock(m_progressLock);
            hasPending = !m_pendingData.empty();
        }
        if (hasPending)
            flushData();
    }
    if (m_parameters.downloadFile || m_progress.bytesExpectedToSend > 0)
        postProgress(ProgressPost::Now);
    post([outcome = std::move(outcome)](TransferClient& client, Transfer& transfer) mutable {
        client.transferDidComplete(transfer, std::move(outcome));
    });
}

// The system's resolver takes a thread for each name lookup, and a transfer removed while it looks
// up leaves that thread running for as long as the resolver tries (a silent name server: tens of
// seconds), so that each cancelled load left one more. So a host is looked up by one transfer at a
// time: one started meanwhile waits until that lookup has ended, and finds its answer in the multi
// handle's cache of names then, or ends with its failure, which the cache does not keep; and a
// transfer stopped while it looks up is kept (parked, heard by nobody) until its lookup has ended,
// so that its thread ends with it.
struct NetworkThread::State {
    CurlGlobal global;
    CURLM* multi { nullptr };
    std::thread thread;
    std::mutex lock;
    std::vector<std::function<void()>> commands;
    std::map<CURL*, std::shared_ptr<Transfer>> transfers;
    // Stopped while they looked up: in the multi handle until the lookup has ended.
    std::map<CURL*, std::shared_ptr<Transfer>> parked;
    // Transfers that wait for another's lookup of their host, by host, in the order started.
    std::map<std::string, std::deque<std::shared_ptr<Transfer>>> waitingForLookup;
    // The hosts of the transfers added since the last perform, whose lookup may start in the next.
    std::set<std::string> addedSincePerform;
    std::atomic<std::size_t> activeCount { 0 };
    std::atomic<bool> stopping { false };
    // The thread has ended, and the multi handle with it: a command has nowhere to run (under the lock).
    bool hasEnded { false };

    void enqueue(std::function<void()> command)
    {
        {
            std::lock_guard guard(lock);
            if (!hasEnded) {
                commands.push_back(std::move(command));
                curl_multi_wakeup(multi);
                return;
            }
        }
        // Let go here, outside the lock.
    }

    void countActive()
    {
        auto count = transfers.size();
        for (auto& [host, waiting] : waitingForLookup)
            count += waiting.size();
        activeCount = count;
    }

    bool isLookingUp(const std::string& host) const
    {
        auto looksUp = [&](const auto& entry) { return entry.second->isLookingUp() && entry.second->lookupHost() == host; };
        return std::ranges::any_of(transfers, looksUp) || std::ranges::any_of(parked, looksUp);
    }

    void admit(std::shared_ptr<Transfer> transfer)
    {
        const auto& host = transfer->lookupHost();
        if (waitingForLookup.contains(host) || addedSincePerform.contains(host) || isLookingUp(host))
            waitingForLookup[host].push_back(std::move(transfer));
        else
            add(transfer);
        countActive();
    }

    void add(const std::shared_ptr<Transfer>& transfer)
    {
        transfers[transfer->easy()] = transfer;
        addedSincePerform.insert(transfer->lookupHost());
        curl_multi_add_handle(multi, transfer->easy());
    }

    // After a perform: the next transfer of each host that nobody looks up now.
    void admitWaiting()
    {
        for (auto entry = waitingForLookup.begin(); entry != waitingForLookup.end();) {
            auto& [host, waiting] = *entry;
            if (!addedSincePerform.contains(host) && !isLookingUp(host)) {
                add(waiting.front());
                waiting.pop_front();
            }
            entry = waiting.empty() ? waitingForLookup.erase(entry) : std::next(entry);
        }
        countActive();
    }

    // Takes the transfer off the network thread: off the multi handle, or out of its wait. One that
    // looks up stays in the multi handle, parked, until the lookup has ended.
    void stop(const std::shared_ptr<Transfer>& transfer)
    {
        if (auto waiting = waitingForLookup.find(transfer->lookupHost()); waiting != waitingForLookup.end()) {
            std::erase(waiting->second, transfer);
            if (waiting->second.empty())
                waitingForLookup.erase(waiting);
        }
        if (transfer->easy() && transfer->isLookingUp() && transfers.erase(transfer->easy()))
            parked[transfer->easy()] = transfer;
        else
            remove(transfer);
        countActive();
    }

    void remove(const std::shared_ptr<Transfer>& transfer)
    {
        if (!transfer->easy() || !transfers.erase(transfer->easy()))
            return;
        curl_multi_remove_handle(multi, transfer->easy());
        countActive();
    }

    void finishDone()
    {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURLcode result = message->data.result;
            if (auto found = parked.find(message->easy_handle); found != parked.end()) {
                failWaitingIfNotFound(*found->second, result);
                curl_multi_remove_handle(multi, found->first);
                parked.erase(found);
                continue;
            }
            auto found = transfers.find(message->easy_handle);
            if (found == transfers.end())
                continue;
            auto transfer = found->second;
            failWaitingIfNotFound(*transfer, result);
            remove(transfer);
            transfer->finish(result);
        }
    }

    // A lookup that ended without an address is the answer of those that waited for it too: each
    // would otherwise wait for the resolver to give up once more.
    void failWaitingIfNotFound(const Transfer& lookedUp, CURLcode result)
    {
        if (result != CURLE_COULDNT_RESOLVE_HOST && result != CURLE_COULDNT_RESOLVE_PROXY)
            return;
        auto waiting = waitingForLookup.find(lookedUp.lookupHost());
        if (waiting == waitingForLookup.end())
            return;
        for (auto& transfer : waiting->second)
            transfer->failBeforeStart(errorForCurlCode(result, lookedUp.errorText()));
        waitingForLookup.erase(waiting);
        countActive();
    }

    void run()
    {
        while (!stopping) {
            std::vector<std::function<void()>> pending;
            {
                std::lock_guard guard(lock);
                pending.swap(commands);
            }
            for (auto& command : pending)
                command();
            int running = 0;
            curl_multi_perform(multi, &running);
            addedSincePerform.clear();
            finishDone();
            admitWaiting();
            // Progress held back by its interval is posted once the interval is over, also when
            // nothing more arrives.
            auto wait = std::chrono::milliseconds(1000);
            for (auto& [easy, transfer] : transfers) {
                if (auto due = transfer->postDueProgress())
                    wait = std::min(wait, *due);
            }
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }
};

NetworkThread& NetworkThread::shared()
{
    static NeverDestroyed<NetworkThread> thread;
    static std::once_flag endAdded;
    std::call_once(endAdded, [] { addProcessThreadEnd([] { thread.get().end(); }); });
    return thread.get();
}

NetworkThread::NetworkThread()
    : m_state(std::make_unique<State>())
{
    m_state->multi = curl_multi_init();
    // A handful of connections per host, as browsers keep: more would queue on servers that
    // give each connection a thread.
    curl_multi_setopt(m_state->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

NetworkThread::~NetworkThread() = default;

void NetworkThread::end()
{
    m_state->stopping = true;
    curl_multi_wakeup(m_state->multi);
    m_state->thread.join();
    std::vector<std::function<void()>> leftover;
    {
        std::lock_guard guard(m_state->lock);
        m_state->hasEnded = true;
        leftover.swap(m_state->commands);
    }
    // A download's file is whole as far as it came: a later start resumes it from there. A lookup
    // still running is left to end alone now.
    for (auto* held : { &m_state->transfers, &m_state->parked }) {
        for (auto& [easy, transfer] : *held) {
            curl_multi_remove_handle(m_state->multi, easy);
            transfer->stop();
        }
        held->clear();
    }
    for (auto& [host, waiting] : m_state->waitingForLookup) {
        for (auto& transfer : waiting)
            transfer->stop();
    }
    m_state->waitingForLookup.clear();
    m_state->activeCount = 0;
    curl_multi_cleanup(std::exchange(m_state->multi, nullptr));
}

std::shared_ptr<Transfer> NetworkThread::start(TransferParameters parameters, std::weak_ptr<TransferClient> client)
{
    auto transfer = std::make_shared<Transfer>(std::move(parameters), std::move(client));
    transfer->m_self = transfer;
    m_state->enqueue([state = m_state.get(), transfer] {
        if (auto error = transfer->prepare()) {
            transfer->failBeforeStart(std::move(*error));
            return;
        }
        state->admit(transfer);
    });
    return transfer;
}

void NetworkThread::stop(const std::shared_ptr<Transfer>& transfer, StoppedHandler stopped)
{
    m_state->enqueue([state = m_state.get(), transfer, stopped = std::move(stopped)]() mutable {
        state->stop(transfer);
        std::int64_t fileSize = transfer->stop();
        if (stopped)
            RunLoop::main().post([stopped = std::move(stopped), fileSize] { stopped(fileSize); });
    });
}

std::chrono::nanoseconds NetworkThread::lastActivity(const Transfer& transfer)
{
    return transfer.lastActivity();
}

std::size_t NetworkThread::activeTransferCount() const
{
    return m_state->activeCount;
}

} // namespace platform
