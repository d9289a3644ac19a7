/*
 * Derives what a loader needs to know about an answer from its URL and header fields: MIME type,
 * charset, expected length, a file name to save under and a phrase for the status. The HTTP
 * response parses the type and length headers while it is constructed and hands the results to its
 * base class, but reads the disposition header only when a name is asked for. Headers that are
 * absent or cannot be parsed give unset values or -1 rather than an error.
 */
#include "platform/net/URLResponse.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/net/HTTPURLResponse.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace platform {

namespace {

std::string trimmedText(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    // Blank text must leave here, as substr throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

struct ContentType {
    std::optional<std::string> mimeType;
    std::optional<std::string> charset;
};

// Splits at semicolons: `Text/HTML; Charset="UTF-8"` gives the type "text/html" and the charset
// "utf-8". An empty type stays unset, and of several non-empty charsets the last one wins.
ContentType parseContentType(const std::optional<std::string>& header)
{
    ContentType result;
    if (!header)
        return result;
    std::string_view text = *header;
    auto semicolon = text.find(';');
    std::string type = asciiLowercased(trimmedText(text.substr(0, semicolon)));
    if (!type.empty())
        result.mimeType = type;
    while (semicolon != std::string_view::npos) {
        // Text and semicolon move on before the checks below, so that a continue cannot loop on
        // the same parameter.
        text = text.substr(semicolon + 1);
        semicolon = text.find(';');
        std::string_view parameter = text.substr(0, semicolon);
        auto equals = parameter.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (asciiLowercased(trimmedText(parameter.substr(0, equals))) != "charset")
            continue;
        std::string value = trimmedText(parameter.substr(equals + 1));
        // The size check leaves a lone quote as it is, since it would match as both front and
        // back.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            result.charset = asciiLowercased(value);
    }
    return result;
}

// Gives -1 when the length is unknown. The whole trimmed text must be one number: "12 " gives 12,
// while "12abc", "-5", an empty value and one too large for 64 bits give -1.
std::int64_t parseContentLength(const std::optional<std::string>& header)
{
    if (!header)
        return -1;
    std::string text = trimmedText(*header);
    std::int64_t length = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size() || length < 0)
        return -1;
    return length;
}

// The file name of a "Content-Disposition" header: the plain "filename" parameter, quoted
// or not. Path separators are replaced so that the name cannot leave a folder.
std::optional<std::string> dispositionFilename(const std::optional<std::string>& header)
{
    if (!header)
        return std::nullopt;
    // Lowercasing ASCII keeps the length, so a position found here also fits the original header,
    // from which the name is taken with its case intact.
    std::string lower = asciiLowercased(*header);
    auto position = lower.find("filename=");
    if (position == std::string::npos)
        return std::nullopt;
    // 9 is the length of "filename=".
    std::string_view value = std::string_view(*header).substr(position + 9);
    std::string name;
    if (!value.empty() && value.front() == '"') {
        // A backslash makes the next character literal, so `"a\"b.txt"` gives `a"b.txt`. A missing
        // closing quote ends the name at the end of the header.
        for (std::size_t index = 1; index < value.size() && value[index] != '"'; ++index) {
            if (value[index] == '\\' && index + 1 < value.size())
                ++index;
            name += value[index];
        }
    } else
        name = trimmedText(value.substr(0, value.find(';')));
    // Runs after unescaping, so that separators written as escapes are replaced too: "../a"
    // becomes ".._a".
    std::ranges::replace(name, '/', '_');
    std::ranges::replace(name, '\\', '_');
    // "." and ".." contain no separator but still name folders; with nullopt the caller falls back
    // to the URL's name.
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return name;
}

} // namespace

URLResponse::URLResponse(URL url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
    std::optional<std::string> textEncodingName)
    : m_url(std::move(url))
    , m_mimeType(std::move(mimeType))
    , m_expectedContentLength(expectedContentLength)
    , m_textEncodingName(std::move(textEncodingName))
{
}

std::string URLResponse::suggestedFilename() const
{
    std::string name = m_url.lastPathComponent();
    if (name.empty() || name == "/")
        return "Unknown";
    return name;
}

// The base is initialised before the members, so the header fields are parsed before they are
// moved from.
HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields)
    : URLResponse(url, parseContentType(headerFields.value("Content-Type")).mimeType,
          parseContentLength(headerFields.value("Content-Length")), parseContentType(headerFields.value("Content-Type")).charset)
    , m_statusCode(statusCode)
    , m_headerFields(std::move(headerFields))
{
}

std::string HTTPURLResponse::suggestedFilename() const
{
    // A usable name from the server goes before the one in the URL.
    if (auto name = dispositionFilename(m_headerFields.value("Content-Disposition")))
        return *name;
    return URLResponse::suggestedFilename();
}

std::string HTTPURLResponse::localizedStringForStatusCode(int statusCode)
{
    // Built once, on the first call.
    static const std::map<int, std::string> phrases {
        { 100, "continue" }, { 101, "switching protocols" }, { 200, "no error" }, { 201, "created" },
        { 202, "accepted" }, { 203, "non-authoritative information" }, { 204, "no content" },
        { 205, "reset content" }, { 206, "partial content" }, { 300, "multiple choices" },
        { 301, "moved permanently" }, { 302, "found" }, { 303, "see other" }, { 304, "not modified" },
        { 305, "needs proxy" }, { 307, "temporarily redirected" }, { 308, "permanent redirect" },
        { 400, "bad request" }, { 401, "unauthorized" }, { 402, "payment required" }, { 403, "forbidden" },
        { 404, "not found" }, { 405, "method not allowed" }, { 406, "unacceptable" },
        { 407, "proxy authentication required" }, { 408, "request timed out" }, { 409, "conflict" },
        { 410, "no longer exists" }, { 411, "length required" }, { 412, "precondition failed" },
        { 413, "request too large" }, { 414, "requested URL too long" }, { 415, "unsupported media type" },
        { 416, "requested range not satisfiable" }, { 417, "expectation failed" }, { 429, "too many requests" },
        { 500, "internal server error" }, { 501, "unimplemented" }, { 502, "bad gateway" },
        { 503, "service unavailable" }, { 504, "gateway timed out" }, { 505, "unsupported version" },
    };
    if (auto found = phrases.find(statusCode); found != phrases.end())
        return found->second;
    // Codes without a phrase of their own get one for their class: 418 gives "client error".
    if (statusCode >= 100 && statusCode < 200)
        return "informational";
    if (statusCode >= 200 && statusCode < 300)
        return "success";
    if (statusCode >= 300 && statusCode < 400)
        return "redirected";
    if (statusCode >= 400 && statusCode < 500)
        return "client error";
    if (statusCode >= 500 && statusCode < 600)
        return "server error";
    // Codes outside 100 to 599 end here.
    return "server error";
}

} // namespace platform
