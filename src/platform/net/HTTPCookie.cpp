/*
 * Builds cookies from "Set-Cookie" lines or property dictionaries, decides which requests they go
 * with, and writes them out again as a "Cookie" field or a dictionary. Both ways in fill a default
 * cookie step by step and return nothing as soon as a rule refuses it. The leading dot of the
 * stored domain carries the host-only decision from parsing to matching, so whatever builds a
 * domain must set or omit it on purpose. Hosts are lowercased and lose their IPv6 brackets before
 * they are compared, since the matching functions compare exactly.
 */
#include "platform/net/HTTPCookie.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Strips spaces and tabs only. The result is a view into the argument, so it lives no longer than
// that text; blank text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool hasControlCharacter(std::string_view text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would count as control characters.
    return std::ranges::any_of(text, [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

bool isIPAddress(std::string_view host)
{
    // A host name cannot hold a colon, so one means IPv6; canonicalHost has already taken the
    // brackets off.
    if (host.find(':') != std::string_view::npos)
        return true;
    return !host.empty() && std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// "[::1]" becomes "::1" and "Example.COM" becomes "example.com". A URL without a host gives an
// empty string, which the callers refuse.
std::string canonicalHost(const URL& url)
{
    std::string host = asciiLowercased(url.host().value_or(""));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// Is never empty, which lets defaultPath look at the first character unchecked.
std::string requestPath(const URL& url)
{
    std::string path = url.percentEncodedPath();
    return path.empty() ? "/" : path;
}

// RFC 6265 5.1.4: the folder of the request path.
std::string defaultPath(const URL& url)
{
    std::string path = requestPath(url);
    if (path.front() != '/')
        return "/";
    // "/a/b/c" gives "/a/b" and "/a/" gives "/a"; "/a" has its only slash at 0 and gives "/".
    auto slash = path.rfind('/');
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The colon (0x3a) is left out between the ranges, so that a time such as "10:18:14" stays one
// token. Letters and digits are no delimiters either.
bool isDelimiter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) || (u >= 0x5b && u <= 0x60)
        || (u >= 0x7b && u <= 0x7e);
}

// Reads the digits a token starts with and lets other text follow them. A run longer than
// maxDigits fails instead of being cut: "2021" is no two-digit day, and so stays available as the
// year. `consumed` is written only on success.
std::optional<int> leadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits,
    std::size_t* consumed = nullptr)
{
    std::size_t digits = 0;
    while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9')
        ++digits;
    if (digits < minDigits || digits > maxDigits)
        return std::nullopt;
    int number = 0;
    // The result needs no check: callers ask for one to four digits, which always parse and fit an
    // int.
    std::from_chars(token.data(), token.data() + digits, number);
    if (consumed)
        *consumed = digits;
    return number;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // January and February count as the end of the year before, which puts a leap day last in its
    // year and keeps the month formula free of leap cases.
    year -= month <= 2;
    // Rounds down for negative years too, where plain division would round toward zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Counts from March 1. For 1970-01-01 the year is 1969, the era 4, the year of era 369 and
    // this value 306; the day of era is 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Texts other than these three are false, "TRUE" being what properties() writes; values that are
// not texts go by their own boolean value.
bool isTruthy(const Value& value)
{
    if (const auto* text = value.string())
        return equalsIgnoringASCIICase(*text, "TRUE") || *text == "1" || equalsIgnoringASCIICase(*text, "yes");
    return value.boolValue();
}

} // namespace

// Compares exactly, so both sides must be lowercase and the domain must come without its leading
// dot.
bool cookieDomainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    if (isIPAddress(host) || domain.empty() || host.size() <= domain.size())
        return false;
    // The dot must stand right before the suffix: "a.example.com" has it at 13 - 11 - 1 = 1, while
    // "badexample.com" has a "d" at 2 and does not match "example.com".
    return host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The request path is longer than the cookie path here, so the index is valid. "/docs" covers
    // "/docs/a" but not "/docsearch".
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// Splits the text into tokens and gives each to the first field still unset that accepts it, in
// the order time, day, month, year. In "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" and "GMT" fit
// nothing and are passed over, so the time is read as UTC whatever zone is named.
std::optional<Date> parseCookieDate(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> months { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
        "sep", "oct", "nov", "dec" };
    std::optional<int> hour, minute, second, dayOfMonth, month, year;
    std::size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && isDelimiter(text[index]))
            ++index;
        std::size_t end = index;
        while (end < text.size() && !isDelimiter(text[end]))
            ++end;
        std::string_view token = text.substr(index, end - index);
        index = end;
        if (token.empty())
            continue;
        if (!hour) {
            std::size_t used = 0;
            auto h = leadingNumber(token, 1, 2, &used);
            if (h && used < token.size() && token[used] == ':') {
                std::string_view rest = token.substr(used + 1);
                std::size_t usedMinute = 0;
                auto m = leadingNumber(rest, 1, 2, &usedMinute);
                if (m && usedMinute < rest.size() && rest[usedMinute] == ':') {
                    // The three parts are set together or not at all, which is why the check at
                    // the end asks for the hour alone.
                    if (auto s = leadingNumber(rest.substr(usedMinute + 1), 1, 2)) {
                        hour = h;
                        minute = m;
                        second = s;
                        continue;
                    }
                }
            }
        }
        // The day goes before the year, so a two-digit year is recognised only once the day is
        // taken: "09-Nov-99" gives day 9 and year 99.
        if (!dayOfMonth) {
            if (auto d = leadingNumber(token, 1, 2)) {
                dayOfMonth = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            std::string prefix = asciiLowercased(token.substr(0, 3));
            auto found = std::ranges::find(months, prefix);
            if (found != months.end()) {
                month = static_cast<int>(found - months.begin()) + 1;
                continue;
            }
        }
        if (!year) {
            if (auto y = leadingNumber(token, 2, 4)) {
                year = y;
                continue;
            }
        }
    }
    if (!hour || !dayOfMonth || !month || !year)
        return std::nullopt;
    // 99 becomes 1999, 70 becomes 1970, 69 becomes 2069 and 21 becomes 2021; longer years stay as
    // they are.
    if (*year >= 70 && *year <= 99)
        *year += 1900;
    else if (*year >= 0 && *year <= 69)
        *year += 2000;
    if (*dayOfMonth < 1 || *dayOfMonth > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::int64_t days = daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*dayOfMonth));
    double seconds = static_cast<double>(days) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second;
    return Date::fromTimeIntervalSince1970(seconds);
}

std::optional<HTTPCookie> HTTPCookie::create(const Dictionary& properties)
{
    const Value* name = find(properties, kHTTPCookieName);
    const Value* value = find(properties, kHTTPCookieValue);
    if (!name || !name->string() || !value || !value->string())
        return std::nullopt;
    HTTPCookie cookie;
    cookie.m_name = *name->string();
    cookie.m_value = *value->string();
    // requestHeaderFields joins names and values without escaping, so a character that would end
    // the pair is refused here. The value may hold "=", since a pair is split at its first one.
    if (cookie.m_name.empty() || cookie.m_name.find_first_of(";=") != std::string::npos || hasControlCharacter(cookie.m_name)
        || cookie.m_value.find(';') != std::string::npos || hasControlCharacter(cookie.m_value))
        return std::nullopt;

    // A given domain is kept with or without its dot, so the dictionary decides whether the cookie
    // is host-only. The origin URL counts only when the domain is missing or empty, and gives a
    // host-only cookie.
    if (const Value* domain = find(properties, kHTTPCookieDomain); domain && domain->string() && !domain->string()->empty())
        cookie.m_domain = asciiLowercased(*domain->string());
    else if (const Value* origin = find(properties, kHTTPCookieOriginURL); origin && origin->string()) {
        auto url = URL::create(*origin->string());
        if (!url || canonicalHost(*url).empty())
            return std::nullopt;
        cookie.m_domain = canonicalHost(*url);
    } else
        return std::nullopt;

    if (const Value* path = find(properties, kHTTPCookiePath); path && path->string() && !path->string()->empty())
        cookie.m_path = *path->string();

    Date now = Date::now();
    if (const Value* created = find(properties, kHTTPCookieCreated); created && created->isNumber())
        cookie.m_creationDate = Date::fromTimeIntervalSinceReferenceDate(created->realValue());
    else
        cookie.m_creationDate = now;

    const Value* discard = find(properties, kHTTPCookieDiscard);
    // A truthy "Discard" leaves the cookie without an expiry, whatever the two expiry keys say.
    if (!(discard && isTruthy(*discard))) {
        if (const Value* maxAge = find(properties, kHTTPCookieMaximumAge)) {
            std::optional<double> seconds;
            if (maxAge->isNumber())
                seconds = maxAge->realValue();
            else if (const auto* text = maxAge->string(); text && !text->empty()) {
                double parsed = 0;
                auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
                // The whole text must be a number: "3600" counts, "3600s" is ignored and leaves
                // the decision to "Expires".
                if (error == std::errc() && end == text->data() + text->size())
                    seconds = parsed;
            }
            if (seconds)
                cookie.m_expiresDate = now.addingTimeInterval(*seconds);
        }
        if (!cookie.m_expiresDate) {
            if (const Value* expires = find(properties, kHTTPCookieExpires)) {
                if (expires->isDate())
                    cookie.m_expiresDate = expires->dateValue();
                else if (const auto* text = expires->string())
                    cookie.m_expiresDate = parseCookieDate(*text);
            }
        }
    }
    if (const Value* secure = find(properties, kHTTPCookieSecure))
        cookie.m_isSecure = isTruthy(*secure);
    if (const Value* httpOnly = find(properties, kHTTPCookieHTTPOnly))
        cookie.m_isHTTPOnly = isTruthy(*httpOnly);
    if (const Value* sameSite = find(properties, kHTTPCookieSameSitePolicy); sameSite && sameSite->string()) {
        std::string policy = asciiLowercased(*sameSite->string());
        if (policy == kHTTPCookieSameSiteLax || policy == kHTTPCookieSameSiteStrict)
            cookie.m_sameSitePolicy = policy;
    }
    return cookie;
}

// Reads the name and value first, then collects the attributes, and settles domain, path and
// expiry only after the last one, because their precedence does not depend on their order in the
// line.
std::optional<HTTPCookie> HTTPCookie::fromSetCookieHeader(std::string_view line, const URL& url, Date now)
{
    std::string host = canonicalHost(url);
    if (host.empty() || hasControlCharacter(line))
        return std::nullopt;
    auto semicolon = line.find(';');
    std::string_view pair = line.substr(0, semicolon);
    // Splits at the first "=", so "a=b=c" is named "a" with the value "b=c".
    auto equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    HTTPCookie cookie;
    cookie.m_name = std::string(trimmed(pair.substr(0, equals)));
    cookie.m_value = std::string(trimmed(pair.substr(equals + 1)));
    if (cookie.m_name.empty())
        return std::nullopt;
    cookie.m_creationDate = now;

    std::optional<std::string> domainAttribute;
    std::optional<std::string> pathAttribute;
    std::optional<Date> maxAgeExpiry;
    std::optional<Date> expiresExpiry;
    std::vector<std::string_view> attributes;
    // `position` stands on a semicolon in each round; a line without one skips the loop. "a=1;
    // Path=/; Secure" yields " Path=/" and " Secure", trimmed later.
    for (auto position = semicolon; position != std::string_view::npos;) {
        auto next = line.find(';', position + 1);
        attributes.push_back(line.substr(position + 1, next == std::string_view::npos ? std::string_view::npos : next - position - 1));
        position = next;
    }
    for (std::string_view attribute : attributes) {
        auto attributeEquals = attribute.find('=');
        std::string key = asciiLowercased(trimmed(attribute.substr(0, attributeEquals)));
        std::string_view value = attributeEquals == std::string_view::npos ? std::string_view {} : trimmed(attribute.substr(attributeEquals + 1));
        if (key == "expires") {
            if (auto date = parseCookieDate(value))
                expiresExpiry = date;
        } else if (key == "max-age") {
            if (value.empty() || !((value[0] >= '0' && value[0] <= '9') || value[0] == '-'))
                continue;
            long long seconds = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // On overflow from_chars still moves past all the digits, so a huge number passes this
            // test and is clamped below, while "12x" or a lone "-" is ignored.
            if (end != value.data() + value.size())
                continue;
            if (error == std::errc::result_out_of_range)
                seconds = value[0] == '-' ? -1 : (1LL << 40);
            else if (error != std::errc())
                continue;
            // Zero or less gives a date long past, so that HTTPCookieStorage::setCookie takes the
            // cookie as a deletion.
            maxAgeExpiry = seconds <= 0 ? Date::distantPast() : now.addingTimeInterval(static_cast<double>(seconds));
        } else if (key == "domain") {
            if (value.empty())
                continue;
            std::string domain = asciiLowercased(value);
            if (domain.front() == '.')
                domain.erase(0, 1);
            domainAttribute = domain;
        } else if (key == "path") {
            // A path that is empty or relative also cancels an earlier valid one, so the default
            // path applies.
            pathAttribute = (value.empty() || value.front() != '/') ? std::optional<std::string>() : std::string(value);
        } else if (key == "secure")
            cookie.m_isSecure = true;
        else if (key == "httponly")
            cookie.m_isHTTPOnly = true;
        else if (key == "samesite") {
            std::string policy = asciiLowercased(value);
            if (policy == kHTTPCookieSameSiteLax || policy == kHTTPCookieSameSiteStrict)
                cookie.m_sameSitePolicy = policy;
        }
    }
    // "Max-Age" wins over "Expires" in whichever order they came.
    cookie.m_expiresDate = maxAgeExpiry ? maxAgeExpiry : expiresExpiry;

    if (domainAttribute && !domainAttribute->empty() && *domainAttribute != host) {
        // A domain the request host is not inside of, or a bare top-level label, would let a
        // site set cookies for others.
        if (!cookieDomainMatches(host, *domainAttribute) || domainAttribute->find('.') == std::string::npos)
            return std::nullopt;
        cookie.m_domain = "." + *domainAttribute;
    } else if (domainAttribute && *domainAttribute == host && !isIPAddress(host))
        cookie.m_domain = "." + host;
    else
        cookie.m_domain = host;
    cookie.m_path = pathAttribute.value_or(defaultPath(url));

    // Only a secure origin may set a secure cookie, so that a plain-HTTP page cannot plant
    // or overwrite one.
    bool isSecureOrigin = equalsIgnoringASCIICase(url.scheme().value_or(""), "https");
    if (cookie.m_isSecure && !isSecureOrigin)
        return std::nullopt;
    return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields, const URL& url)
{
    std::vector<HTTPCookie> cookies;
    Date now = Date::now();
    for (const auto& line : fields.values("Set-Cookie")) {
        if (auto cookie = fromSetCookieHeader(line, url, now))
            cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

// Keeps the order it is given; HTTPCookieStorage::cookiesForURL is what sorts.
HTTPHeaderFields HTTPCookie::requestHeaderFields(const std::vector<HTTPCookie>& cookies)
{
    HTTPHeaderFields fields;
    if (cookies.empty())
        return fields;
    std::string header;
    for (const auto& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.m_name + "=" + cookie.m_value;
    }
    fields.set("Cookie", header);
    return fields;
}

// Writes what create() reads back: the domain with its dot, the creation date as seconds since the
// reference date, and either "Expires" or "Discard".
Dictionary HTTPCookie::properties() const
{
    Dictionary properties {
        { kHTTPCookieName, Value(m_name) },
        { kHTTPCookieValue, Value(m_value) },
        { kHTTPCookieDomain, Value(m_domain) },
        { kHTTPCookiePath, Value(m_path) },
        { kHTTPCookieVersion, Value("0") },
        { kHTTPCookieCreated, Value(m_creationDate.timeIntervalSinceReferenceDate()) },
    };
    if (m_expiresDate)
        properties[kHTTPCookieExpires] = Value(*m_expiresDate);
    else
        properties[kHTTPCookieDiscard] = Value("TRUE");
    if (m_isSecure)
        properties[kHTTPCookieSecure] = Value("TRUE");
    if (m_isHTTPOnly)
        properties[kHTTPCookieHTTPOnly] = Value("TRUE");
    if (m_sameSitePolicy)
        properties[kHTTPCookieSameSitePolicy] = Value(*m_sameSitePolicy);
    return properties;
}

bool HTTPCookie::matchesURL(const URL& url) const
{
    std::string host = canonicalHost(url);
    if (host.empty())
        return false;
    // A domain that is not host-only starts with the dot, so dropping one character is valid.
    // ".example.com" matches both "example.com" and "a.example.com"; "example.com" matches only
    // itself.
    bool domainMatches = isHostOnly() ? host == m_domain : cookieDomainMatches(host, std::string_view(m_domain).substr(1));
    if (!domainMatches || !cookiePathMatches(requestPath(url), m_path))
        return false;
    return !m_isSecure || equalsIgnoringASCIICase(url.scheme().value_or(""), "https");
}

// The dot counts: a host-only cookie and a domain cookie of the same host are two different
// cookies.
bool HTTPCookie::hasSameIdentity(const HTTPCookie& other) const
{
    return m_name == other.m_name && m_domain == other.m_domain && m_path == other.m_path;
}

} // namespace platform
