#pragma once

#include "platform/foundation/URLCharacterSet.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One "name=value" pair of a query, decoded. A bare "name" without "=" has no value.
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const URLQueryItem&) const = default;
};

// A URL reference, absolute ("https://example.com/a?b#c") or relative ("../a?b").
//
// Components are kept percent-encoded as written; the plain accessors decode them, the
// percentEncoded...() ones give them as they stand in the text. The scheme and the ASCII
// letters of the host are lower-cased, an explicit port stays even when it is the scheme's
// default, and a host outside ASCII keeps its text (it is converted to its "xn--" form
// before it reaches the parser, where that is wanted). Two URLs are equal when their text
// forms are, and parsing absoluteString() gives back an equal URL.
class URL {
public:
    // Ten text components: copying, moving and destroying them is defined once in URL.cpp
    // rather than again in every file that passes a URL around.
    URL(const URL&);
    URL(URL&&) noexcept;
    URL& operator=(const URL&);
    URL& operator=(URL&&) noexcept;
    ~URL();

    // What parsing does with a character that may not stand where it is: a space, a
    // letter outside ASCII anywhere but in the host, a "%" that starts no escape.
    enum class InvalidCharacters {
        Encode, // percent-encode it, as browsers do with typed addresses
        Reject, // the text is no URL
    };

    // Nothing for text that is no URL reference: the empty text, a scheme with characters
    // a scheme cannot hold, a host with a broken escape or a space, a port that is not a
    // number from 0 to 65535, an unclosed "[" of an IP literal.
    static std::optional<URL> create(std::string_view text, InvalidCharacters = InvalidCharacters::Encode);
    // The reference in text resolved against base, dot segments removed.
    static std::optional<URL> create(
        std::string_view text, const URL& base, InvalidCharacters = InvalidCharacters::Encode);

    // Decoded parts to compose a URL from; each is percent-encoded with its component's
    // set. A host (even the empty one) makes the URL have an authority ("//").
    struct Components {
        std::optional<std::string> scheme;
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::optional<std::string> host;
        std::optional<int> port;
        std::string path;
        // Names and values are encoded so that "&", "=" and "#" stay inside them; "+" stays "+".
        std::optional<std::vector<URLQueryItem>> queryItems;
        std::optional<std::string> fragment;
    };
    // Nothing when the parts do not make a URL: a bad scheme, a port out of range, a user,
    // password or port without a host, a path that does not start with "/" after a host.
    static std::optional<URL> fromComponents(const Components&);

    // "file://" and the absolute, percent-encoded path. A relative path is taken from the
    // current folder. A directory's URL ends with "/".
    static URL fileURLWithPath(std::string_view path, bool isDirectory = false);

    const std::string& absoluteString() const { return m_string; }
    // Everything after the scheme and its colon ("//host/path?query" or "a,b" of "icon:a,b").
    std::string resourceSpecifier() const;

    const std::optional<std::string>& scheme() const { return m_scheme; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Nothing when the URL has no authority or an empty one ("file:///tmp"). An IP literal
    // keeps its brackets.
    std::optional<std::string> host() const;
    std::optional<int> port() const { return m_port; }
    // "example.com:8080", or the host alone when the URL names no port.
    std::optional<std::string> hostWithPort() const;
    // Decoded; for a file URL this is the file-system path.
    std::string path() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    const std::string& percentEncodedPath() const { return m_path; }
    const std::optional<std::string>& percentEncodedQuery() const { return m_query; }
    const std::optional<std::string>& percentEncodedFragment() const { return m_fragment; }

    // The query split at "&" (empty pieces dropped) and each piece at its first "=";
    // nothing when the URL has no query. "+" stays "+".
    std::optional<std::vector<URLQueryItem>> queryItems() const;

    bool isFileURL() const { return m_scheme == "file"; }

    // The last segment of the path, decoded, a trailing "/" ignored; "/" for the root.
    std::string lastPathComponent() const;
    // What follows the last "." of lastPathComponent(); empty for "name", ".hidden" and "name.".
    std::string pathExtension() const;
    // The URL of the folder that holds the last path component (it ends with "/").
    URL deletingLastPathComponent() const;
    // The path with "/" and the percent-encoded component added; "/" inside the component
    // separates further segments.
    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;

    bool operator==(const URL& other) const { return m_string == other.m_string; }

private:
    URL() = default;
    static std::optional<URL> parse(std::string_view text, InvalidCharacters);
    bool parseAuthority(std::string_view authority, InvalidCharacters);
    URL resolvedAgainst(const URL& base) const;
    URL withPath(std::string path) const;
    // Builds m_string from the components; every URL passes through here once.
    void compose();

    std::string m_string;
    std::optional<std::string> m_scheme;
    bool m_hasAuthority { false };
    // The remaining components are kept percent-encoded.
    std::optional<std::string> m_user;
    std::optional<std::string> m_password;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// Every byte that is not in the allowed set, and every byte outside ASCII, as "%XX".
std::string percentEncode(std::string_view text, const URLCharacterSet& allowed);
// The text with each "%XX" replaced by its byte; nothing when a "%" is not followed by two
// hexadecimal digits. "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);

} // namespace platform

template<>
struct std::hash<platform::URL> {
    std::size_t operator()(const platform::URL& url) const noexcept
    {
        return std::hash<std::string>()(url.absoluteString());
    }
};
