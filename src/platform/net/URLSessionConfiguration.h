#pragma once

#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/ProxyConfiguration.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/net/URLRequest.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// TLS protocol versions by their protocol numbers.
enum class TLSProtocolVersion : unsigned {
    TLSv10 = 0x0301,
    TLSv11 = 0x0302,
    TLSv12 = 0x0303,
    TLSv13 = 0x0304,
};

// How a session loads: timeouts, extra header fields, where cookies and credentials come
// from and go to, and for a background session its name and where its records live.
class URLSessionConfiguration {
public:
    // The process-wide cookie and credential stores.
    static URLSessionConfiguration defaultConfiguration();
    // Fresh in-memory cookie and credential stores that die with the session.
    static URLSessionConfiguration ephemeral();
    // A session whose download tasks outlive the session object: their state is recorded
    // under backgroundStorageFolder()/<identifier>, and a session made later with the same
    // identifier lists them again, resumes the running ones and hands over finished files.
    static URLSessionConfiguration background(std::string identifier);

    const std::optional<std::string>& identifier() const { return m_identifier; }

    double timeoutIntervalForRequest() const { return m_timeoutIntervalForRequest; }
    void setTimeoutIntervalForRequest(double seconds) { m_timeoutIntervalForRequest = seconds; }

    // Added to every request that does not set the field itself.
    const HTTPHeaderFields& httpAdditionalHeaders() const { return m_httpAdditionalHeaders; }
    void setHTTPAdditionalHeaders(HTTPHeaderFields fields) { m_httpAdditionalHeaders = std::move(fields); }

    const std::shared_ptr<HTTPCookieStorage>& httpCookieStorage() const { return m_httpCookieStorage; }
    void setHTTPCookieStorage(std::shared_ptr<HTTPCookieStorage> storage) { m_httpCookieStorage = std::move(storage); }
    bool httpShouldSetCookies() const { return m_httpShouldSetCookies; }
    void setHTTPShouldSetCookies(bool should) { m_httpShouldSetCookies = should; }

    const std::shared_ptr<URLCredentialStorage>& urlCredentialStorage() const { return m_urlCredentialStorage; }
    void setURLCredentialStorage(std::shared_ptr<URLCredentialStorage> storage) { m_urlCredentialStorage = std::move(storage); }

    URLRequestCachePolicy requestCachePolicy() const { return m_requestCachePolicy; }
    void setRequestCachePolicy(URLRequestCachePolicy policy) { m_requestCachePolicy = policy; }

    int httpMaximumConnectionsPerHost() const { return m_httpMaximumConnectionsPerHost; }
    void setHTTPMaximumConnectionsPerHost(int count) { m_httpMaximumConnectionsPerHost = count; }

    // Loads of a host that a proxy of the list applies to go through the first such proxy.
    const std::vector<ProxyConfiguration>& proxyConfigurations() const { return m_proxyConfigurations; }
    void setProxyConfigurations(std::vector<ProxyConfiguration> proxies) { m_proxyConfigurations = std::move(proxies); }

    TLSProtocolVersion tlsMinimumSupportedProtocolVersion() const { return m_tlsMinimumSupportedProtocolVersion; }
    void setTLSMinimumSupportedProtocolVersion(TLSProtocolVersion version) { m_tlsMinimumSupportedProtocolVersion = version; }

    // Kept for the code that sets them; a process on this system is not relaunched for
    // session events and transfers are never deferred.
    bool sessionSendsLaunchEvents() const { return m_sessionSendsLaunchEvents; }
    void setSessionSendsLaunchEvents(bool sends) { m_sessionSendsLaunchEvents = sends; }
    bool isDiscretionary() const { return m_isDiscretionary; }
    void setDiscretionary(bool discretionary) { m_isDiscretionary = discretionary; }

    // Where a background session records its tasks; by default a folder under the system's
    // temporary folder. The app points it into its data folder, a test into a temporary one.
    const std::filesystem::path& backgroundStorageFolder() const { return m_backgroundStorageFolder; }
    void setBackgroundStorageFolder(std::filesystem::path folder) { m_backgroundStorageFolder = std::move(folder); }

    // Where download tasks write while they run; the system's temporary folder by default.
    const std::filesystem::path& downloadsFolder() const { return m_downloadsFolder; }
    void setDownloadsFolder(std::filesystem::path folder) { m_downloadsFolder = std::move(folder); }

private:
    URLSessionConfiguration();

    std::optional<std::string> m_identifier;
    double m_timeoutIntervalForRequest { URLRequest::kDefaultTimeoutInterval };
    HTTPHeaderFields m_httpAdditionalHeaders;
    std::shared_ptr<HTTPCookieStorage> m_httpCookieStorage;
    bool m_httpShouldSetCookies { true };
    std::shared_ptr<URLCredentialStorage> m_urlCredentialStorage;
    URLRequestCachePolicy m_requestCachePolicy { URLRequestCachePolicy::UseProtocolCachePolicy };
    int m_httpMaximumConnectionsPerHost { 6 };
    TLSProtocolVersion m_tlsMinimumSupportedProtocolVersion { TLSProtocolVersion::TLSv12 };
    std::vector<ProxyConfiguration> m_proxyConfigurations;
    bool m_sessionSendsLaunchEvents { false };
    bool m_isDiscretionary { false };
    std::filesystem::path m_backgroundStorageFolder;
    std::filesystem::path m_downloadsFolder;
};

} // namespace platform
