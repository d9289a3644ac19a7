#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Keys of a cookie's property dictionary, with the system's texts: the app stores cookies
// as these dictionaries and rebuilds them from them.
inline constexpr const char* kHTTPCookieName = "Name";
inline constexpr const char* kHTTPCookieValue = "Value";
inline constexpr const char* kHTTPCookieDomain = "Domain";
inline constexpr const char* kHTTPCookiePath = "Path";
inline constexpr const char* kHTTPCookieExpires = "Expires";
inline constexpr const char* kHTTPCookieMaximumAge = "Max-Age";
inline constexpr const char* kHTTPCookieDiscard = "Discard";
inline constexpr const char* kHTTPCookieSecure = "Secure";
inline constexpr const char* kHTTPCookieHTTPOnly = "HttpOnly";
inline constexpr const char* kHTTPCookieSameSitePolicy = "SameSite";
inline constexpr const char* kHTTPCookieOriginURL = "OriginURL";
inline constexpr const char* kHTTPCookieVersion = "Version";
inline constexpr const char* kHTTPCookieCreated = "Created";

inline constexpr const char* kHTTPCookieSameSiteLax = "lax";
inline constexpr const char* kHTTPCookieSameSiteStrict = "strict";

// One cookie as RFC 6265 stores it. A domain that starts with "." belongs to a cookie sent
// to that domain and its subdomains; without the dot the cookie is host-only.
class HTTPCookie {
public:
    // From a property dictionary: "Name", "Value" and "Domain" (or "OriginURL") are needed;
    // "Path" defaults to "/". Nothing when the dictionary does not make a cookie.
    static std::optional<HTTPCookie> create(const Dictionary& properties);
    // From one "Set-Cookie" line received from the URL, with RFC 6265's parsing and storage
    // rules: nothing when the line is malformed or the server may not set it.
    static std::optional<HTTPCookie> fromSetCookieHeader(std::string_view line, const URL&, Date now = Date::now());
    // Every "Set-Cookie" line of a response that makes a cookie.
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields&, const URL&);
    // { "Cookie": "a=1; b=2" }, or no field for no cookies.
    static HTTPHeaderFields requestHeaderFields(const std::vector<HTTPCookie>&);

    Dictionary properties() const;

    const std::string& name() const { return m_name; }
    const std::string& value() const { return m_value; }
    const std::string& domain() const { return m_domain; }
    const std::string& path() const { return m_path; }
    const std::optional<Date>& expiresDate() const { return m_expiresDate; }
    Date creationDate() const { return m_creationDate; }
    bool isSessionOnly() const { return !m_expiresDate; }
    bool isSecure() const { return m_isSecure; }
    bool isHTTPOnly() const { return m_isHTTPOnly; }
    bool isHostOnly() const { return m_domain.empty() || m_domain.front() != '.'; }
    // "lax", "strict" or nothing; kept as the server set it.
    const std::optional<std::string>& sameSitePolicy() const { return m_sameSitePolicy; }

    bool isExpired(Date now) const { return m_expiresDate && *m_expiresDate <= now; }
    // Whether a request to the URL carries this cookie: domain, path and secure rules.
    bool matchesURL(const URL&) const;
    // Same name, domain and path: a newer cookie of the same identity replaces an older one.
    bool hasSameIdentity(const HTTPCookie&) const;

    bool operator==(const HTTPCookie&) const = default;

private:
    HTTPCookie() = default;

    std::string m_name;
    std::string m_value;
    std::string m_domain;
    std::string m_path { "/" };
    std::optional<Date> m_expiresDate;
    Date m_creationDate;
    bool m_isSecure { false };
    bool m_isHTTPOnly { false };
    std::optional<std::string> m_sameSitePolicy;
};

// RFC 6265 rules that the storage needs as well.
bool cookieDomainMatches(std::string_view host, std::string_view domain);
bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath);
// The "cookie-date" of an "Expires" attribute, read the lenient way RFC 6265 asks for.
std::optional<Date> parseCookieDate(std::string_view);

} // namespace platform
