#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Numbered as the system numbers them. There is no response cache in this layer, so every
// policy loads from the network; the value is kept for the code that reads it back.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
    ReloadRevalidatingCacheData = 5,
};

// What to load and how: method, header fields, a body from memory or streamed from a file,
// the idle timeout and whether the session adds and stores cookies.
class URLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    explicit URLRequest(URL, URLRequestCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = kDefaultTimeoutInterval);

    const URL& url() const { return m_url; }
    void setURL(URL url) { m_url = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return m_httpMethod; }
    void setHTTPMethod(std::string_view method) { m_httpMethod = std::string(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headerFields; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headerFields.value(field); }
    // Replaces the field; an empty value removes it.
    void setValue(std::string_view value, std::string_view field);
    // Adds one more line of the field.
    void addValue(std::string_view value, std::string_view field) { m_headerFields.add(field, value); }

    // A body from memory and a body streamed from a file exclude each other; setting one
    // drops the other.
    const std::optional<Data>& httpBody() const { return m_httpBody; }
    void setHTTPBody(std::optional<Data>);
    const std::optional<std::filesystem::path>& httpBodyFile() const { return m_httpBodyFile; }
    void setHTTPBodyFile(std::optional<std::filesystem::path>);

    // Seconds without any bytes moving after which the load fails with a timeout.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }

    // True unless set: the session sends stored cookies and keeps the ones the server sets.
    bool httpShouldHandleCookies() const { return m_httpShouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { m_httpShouldHandleCookies = handle; }

    // The address of the page this load belongs to; the cookie accept policy
    // "only from the main document's domain" compares with it.
    const std::optional<URL>& mainDocumentURL() const { return m_mainDocumentURL; }
    void setMainDocumentURL(std::optional<URL> url) { m_mainDocumentURL = std::move(url); }

    // False unless set: a redirect from an https address to a plain http one fails the load
    // instead of being followed, for what must arrive as encrypted as its first address promised
    // (code or rules to install).
    bool refusesInsecureRedirects() const { return m_refusesInsecureRedirects; }
    void setRefusesInsecureRedirects(bool refuses) { m_refusesInsecureRedirects = refuses; }

    // Bytes the answer's body may hold; a longer body fails the load with DataLengthExceedsMaximum
    // as soon as it passes the bound, keeping nothing of it. Unset: any size.
    const std::optional<std::int64_t>& maximumBodySize() const { return m_maximumBodySize; }
    void setMaximumBodySize(std::optional<std::int64_t> bytes) { m_maximumBodySize = bytes; }

    bool operator==(const URLRequest&) const = default;

private:
    URL m_url;
    std::string m_httpMethod { "GET" };
    HTTPHeaderFields m_headerFields;
    std::optional<Data> m_httpBody;
    std::optional<std::filesystem::path> m_httpBodyFile;
    double m_timeoutInterval;
    URLRequestCachePolicy m_cachePolicy;
    bool m_httpShouldHandleCookies { true };
    std::optional<URL> m_mainDocumentURL;
    bool m_refusesInsecureRedirects { false };
    std::optional<std::int64_t> m_maximumBodySize;
};

} // namespace platform
