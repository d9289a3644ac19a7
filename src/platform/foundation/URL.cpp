/*
 * Parses, builds, resolves and edits URLs. Parsing cuts the text into components and stores each
 * in percent-encoded form, and compose() then joins them into the one string the URL stands for.
 * Building from components writes text and sends it through the same parser, while the editing
 * methods copy the URL, replace its path and compose again. Whatever changes a component must
 * therefore end with compose(), or the string no longer agrees with the parts. Most accessors
 * decode on the way out, so the stored parts stay encoded and can be joined without further
 * escaping.
 */
#include "platform/foundation/URL.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace platform {

URL::URL(const URL&) = default;
URL::URL(URL&&) noexcept = default;
URL& URL::operator=(const URL&) = default;
URL& URL::operator=(URL&&) noexcept = default;
URL::~URL() = default;

namespace {

// What each component may hold unencoded when it is parsed: RFC 3986's unreserved
// characters, sub-delimiters and the extra characters each component allows.
constexpr URLCharacterSet kUnreservedAndSubDelimiters(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=");
// The user set has no ":", since the first one ends the user name. "%" is in none of these sets:
// it may stand only at the start of a valid escape, which the parser checks apart.
constexpr URLCharacterSet kUserSyntax = kUnreservedAndSubDelimiters;
constexpr URLCharacterSet kPasswordSyntax = kUnreservedAndSubDelimiters.adding(":");
constexpr URLCharacterSet kHostSyntax = kUnreservedAndSubDelimiters;
constexpr URLCharacterSet kIPLiteralSyntax = kUnreservedAndSubDelimiters.adding(":");
constexpr URLCharacterSet kPathSyntax = kUnreservedAndSubDelimiters.adding(":@/");
// A "?" may stay as it is in a query or a fragment, because only the first one before the "#"
// separates anything.
constexpr URLCharacterSet kQuerySyntax = kPathSyntax.adding("?");
constexpr URLCharacterSet kFragmentSyntax = kPathSyntax.adding("?");

// A query item's name and value must not end the item or the query early.
constexpr URLCharacterSet kQueryItemAllowed = URLCharacterSet::urlQueryAllowed().removing("&=");

constexpr int kMaximumPort = 65535;

bool isASCIIAlpha(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool isASCIIDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool startsValidEscape(std::string_view text, std::size_t index)
{
    // Both digits must lie inside the text: in "%4" at index 0 the test is 2 < 2, so a cut-off
    // escape is refused before anything past the end is read.
    return index + 2 < text.size() && text[index] == '%' && asciiHexDigitValue(text[index + 1]) >= 0
        && asciiHexDigitValue(text[index + 2]) >= 0;
}

// Takes an unsigned byte so that the shift gives a table index from 0 to 15 for bytes above 127
// too: 0xE9 becomes "%E9".
void appendEscape(std::string& output, unsigned char byte)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    output += '%';
    output += kHexDigits[byte >> 4];
    output += kHexDigits[byte & 0xF];
}

bool isValidScheme(std::string_view scheme)
{
    if (scheme.empty() || !isASCIIAlpha(scheme.front()))
        return false;
    for (char character : scheme) {
        if (!isASCIIAlpha(character) && !isASCIIDigit(character) && character != '+' && character != '-'
            && character != '.')
            return false;
    }
    return true;
}

// The component as it may stand in a URL: valid escapes and allowed characters are kept,
// anything else is encoded or makes the component invalid.
std::optional<std::string> normalizedComponent(
    std::string_view text, const URLCharacterSet& syntax, URL::InvalidCharacters mode)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        // A valid escape is copied as it stands, the case of its digits included, so text that is
        // already encoded is not encoded twice. The index moves by two here and by one more in the
        // loop.
        if (character == '%' && startsValidEscape(text, index)) {
            result.append(text.substr(index, 3));
            index += 2;
            continue;
        }
        if (character != '%' && syntax.contains(character)) {
            result += character;
            continue;
        }
        // A "%" that starts no valid escape ends up here as well: "100%" is refused in Reject mode
        // and otherwise becomes "100%25", which parses back to itself.
        if (mode == URL::InvalidCharacters::Reject)
            return std::nullopt;
        appendEscape(result, static_cast<unsigned char>(character));
    }
    return result;
}

// A registered name: lower-cased, with its escapes checked. Letters outside ASCII keep
// their text until IDNA turns them into "xn--" labels; a space or a broken escape is never
// part of a host, whatever the parsing mode.
std::optional<std::string> normalizedHost(std::string_view host)
{
    // A bracketed literal such as "[::1]" keeps its brackets in the stored host, so its colons
    // cannot be taken for the start of a port.
    if (host.starts_with('[')) {
        if (host.size() < 2 || !host.ends_with(']'))
            return std::nullopt;
        for (char character : host.substr(1, host.size() - 2)) {
            if (!kIPLiteralSyntax.contains(character))
                return std::nullopt;
        }
        return asciiLowercased(host);
    }
    std::string result;
    result.reserve(host.size());
    for (std::size_t index = 0; index < host.size(); ++index) {
        char character = host[index];
        if (character == '%') {
            if (!startsValidEscape(host, index))
                return std::nullopt;
            result.append(host.substr(index, 3));
            index += 2;
            continue;
        }
        // Bytes of 128 and above pass unchecked and unchanged; only ASCII characters are held to
        // the host syntax.
        if (static_cast<unsigned char>(character) < 128 && !kHostSyntax.contains(character))
            return std::nullopt;
        result += asciiLowercase(character);
    }
    return result;
}

// Digits only, 0 to 65535.
std::optional<int> parsedPort(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    for (char character : text) {
        if (!isASCIIDigit(character))
            return std::nullopt;
    }
    // Leading zeros do not count towards the length: "00080" is read as "80". In a text of zeros
    // only, the search finds nothing and the last zero is kept, giving port 0.
    auto significant = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    int port = 0;
    // More than five significant digits are over the limit anyway, and refusing them first means
    // from_chars cannot overflow: at most it reads 99999.
    if (significant.size() > 5)
        return std::nullopt;
    std::from_chars(significant.data(), significant.data() + significant.size(), port);
    if (port > kMaximumPort)
        return std::nullopt;
    return port;
}

// The text decoded where it is known to hold only valid escapes.
std::string decodedComponent(std::string_view text)
{
    return percentDecode(text).value_or(std::string(text));
}

std::optional<std::string> decodedOptionalComponent(const std::optional<std::string>& text)
{
    // A missing component stays distinct from an empty one: "a?" has an empty query, "a" has none.
    if (!text)
        return std::nullopt;
    return decodedComponent(std::string_view(*text));
}

void removeLastSegment(std::string& output)
{
    // The slash goes with the segment: "/a/b" becomes "/a". With no slash left the output is
    // emptied, so ".." above the root has no further effect.
    auto slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, section 5.2.4.
std::string removingDotSegments(std::string_view path)
{
    std::string input(path);
    std::string output;
    output.reserve(input.size());
    // Marks how much of the input is used up, so that the front need not be erased for each
    // segment. For "/a/./b/../c" the output grows to "/a" and "/a/b", falls back to "/a" and ends
    // as "/a/c".
    std::size_t position = 0;
    auto remaining = [&] { return std::string_view(input).substr(position); };
    while (position < input.size()) {
        // Taken anew in each round, because the replacements below change the string it points
        // into.
        auto rest = remaining();
        if (rest.starts_with("../")) {
            position += 3;
        } else if (rest.starts_with("./")) {
            position += 2;
        } else if (rest.starts_with("/./")) {
            // Moves two characters, not three: the second slash begins the next segment.
            position += 2;
        } else if (rest == "/.") {
            // A final "/." leaves its slash to be copied in the next round, so "/a/." ends as
            // "/a/" and still names a folder.
            input.replace(position, 2, "/");
        } else if (rest.starts_with("/../")) {
            position += 3;
            removeLastSegment(output);
        } else if (rest == "/..") {
            input.replace(position, 3, "/");
            removeLastSegment(output);
        } else if (rest == "." || rest == "..") {
            position = input.size();
        } else {
            // The search starts after the first character, so a segment carries its leading slash
            // along and each round uses up at least one character.
            auto end = rest.find('/', 1);
            if (end == std::string_view::npos)
                end = rest.size();
            output.append(rest.substr(0, end));
            position += end;
        }
    }
    return output;
}

// An item without a value is written without "=", unlike one whose value is empty. The items a =
// "1&2" and b without a value give "a=1%262&b".
std::string joinedQueryItems(const std::vector<URLQueryItem>& items)
{
    std::string query;
    for (const auto& item : items) {
        if (!query.empty())
            query += '&';
        query += percentEncode(item.name, kQueryItemAllowed);
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, kQueryItemAllowed);
        }
    }
    return query;
}

std::string encodedHost(std::string_view host)
{
    constexpr auto allowed = URLCharacterSet::urlHostAllowed();
    std::string result;
    for (char character : host) {
        // Bytes outside ASCII are left as they are, since normalizedHost() accepts them when the
        // composed text is parsed, even in Reject mode.
        if (static_cast<unsigned char>(character) >= 128 || allowed.contains(character))
            result += asciiLowercase(character);
        else
            appendEscape(result, static_cast<unsigned char>(character));
    }
    return result;
}

bool firstSegmentHasColon(std::string_view path)
{
    // Only the part before the first slash counts: "a:b/c" would read back as having a scheme,
    // "a/b:c" would not.
    return path.substr(0, path.find('/')).find(':') != std::string_view::npos;
}

} // namespace

std::string percentEncode(std::string_view text, const URLCharacterSet& allowed)
{
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        if (allowed.contains(character))
            result += character;
        else
            appendEscape(result, static_cast<unsigned char>(character));
    }
    return result;
}

// Gives nothing if any "%" lacks its two hex digits, never a partly decoded text. The result is
// raw bytes, so it need not be valid UTF-8 and may hold a NUL.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            result += text[index];
            continue;
        }
        if (!startsValidEscape(text, index))
            return std::nullopt;
        result += static_cast<char>(asciiHexDigitValue(text[index + 1]) * 16 + asciiHexDigitValue(text[index + 2]));
        index += 2;
    }
    return result;
}

std::optional<URL> URL::create(std::string_view text, InvalidCharacters mode)
{
    // An empty text is no URL by itself. With a base it is a valid reference, so the other
    // create() goes to parse() without this check.
    if (text.empty())
        return std::nullopt;
    return parse(text, mode);
}

std::optional<URL> URL::create(std::string_view text, const URL& base, InvalidCharacters mode)
{
    auto reference = parse(text, mode);
    if (!reference)
        return std::nullopt;
    return reference->resolvedAgainst(base);
}

std::optional<URL> URL::parse(std::string_view text, InvalidCharacters mode)
{
    URL url;
    std::string_view rest = text;

    // Whichever delimiter comes first decides: "a/b:c" has no scheme, while "localhost:8080" reads
    // as the scheme "localhost" with the path "8080". A colon in first place makes an empty
    // scheme, which is refused.
    auto delimiter = rest.find_first_of(":/?#");
    if (delimiter != std::string_view::npos && rest[delimiter] == ':') {
        // A colon before any "/" can only end a scheme; a relative reference cannot hold one there.
        auto scheme = rest.substr(0, delimiter);
        if (!isValidScheme(scheme))
            return std::nullopt;
        url.m_scheme = asciiLowercased(scheme);
        rest.remove_prefix(delimiter + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?#");
        if (!url.parseAuthority(rest.substr(0, end), mode))
            return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }

    // The fragment is cut off before the query because it may hold a "?" of its own: "a?b#c?d" has
    // the query "b" and the fragment "c?d".
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = normalizedComponent(rest.substr(hash + 1), kFragmentSyntax, mode);
        if (!url.m_fragment)
            return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.m_query = normalizedComponent(rest.substr(question + 1), kQuerySyntax, mode);
        if (!url.m_query)
            return std::nullopt;
        rest = rest.substr(0, question);
    }
    auto path = normalizedComponent(rest, kPathSyntax, mode);
    if (!path)
        return std::nullopt;
    url.m_path = std::move(*path);

    url.compose();
    return url;
}

bool URL::parseAuthority(std::string_view authority, InvalidCharacters mode)
{
    m_hasAuthority = true;

    // The last "@" ends the user information: an "@" inside a password is more likely than
    // one inside a host.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        auto userInfo = authority.substr(0, at);
        // The first colon ends the user name, so later ones belong to the password. In "u:p@x@h"
        // the user is "u" and the password "p@x"; its "@" is then encoded as "%40", or refused in
        // Reject mode.
        auto colon = userInfo.find(':');
        m_user = normalizedComponent(userInfo.substr(0, colon), kUserSyntax, mode);
        if (!m_user)
            return false;
        if (colon != std::string_view::npos) {
            m_password = normalizedComponent(userInfo.substr(colon + 1), kPasswordSyntax, mode);
            if (!m_password)
                return false;
        }
        authority.remove_prefix(at + 1);
    }

    std::string_view host = authority;
    std::string_view portText;
    bool hasPort = false;
    // The colons inside brackets belong to the address, so a port is looked for only after the
    // "]": "[::1]:80" splits into "[::1]" and "80". Anything but a colon after the bracket is an
    // error.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            portText = after.substr(1);
            hasPort = true;
        }
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so a host such as "h:1:2" leaves "1:2" as its port, which
        // parsedPort() refuses.
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
        hasPort = true;
    }

    auto normalized = normalizedHost(host);
    if (!normalized)
        return false;
    m_host = std::move(*normalized);

    // "host:" with nothing after the colon names no port.
    if (hasPort && !portText.empty()) {
        m_port = parsedPort(portText);
        if (!m_port)
            return false;
    }
    return true;
}

std::optional<URL> URL::fromComponents(const Components& components)
{
    if (components.scheme && !isValidScheme(*components.scheme))
        return std::nullopt;
    bool hasAuthority = components.host.has_value();
    // User, password and port can only be written beside a host; without one they are refused, not
    // dropped silently.
    if (!hasAuthority && (components.user || components.password || components.port))
        return std::nullopt;

    std::string text;
    if (components.scheme)
        text += *components.scheme + ':';
    if (hasAuthority) {
        text += "//";
        if (components.user || components.password) {
            text += percentEncode(components.user.value_or(""), URLCharacterSet::urlUserInfoAllowed());
            if (components.password)
                text += ':' + percentEncode(*components.password, URLCharacterSet::urlUserInfoAllowed());
            text += '@';
        }
        text += encodedHost(*components.host);
        if (components.port)
            text += ':' + std::to_string(*components.port);
    }

    auto path = percentEncode(components.path, URLCharacterSet::urlPathAllowed());
    // These three refusals keep the path from being read as another component: "b" after the host
    // "a" would give "//ab", "//a" without a host would become an authority, and "a:b" without a
    // scheme would gain one.
    if (hasAuthority && !path.empty() && !path.starts_with('/'))
        return std::nullopt;
    if (!hasAuthority && path.starts_with("//"))
        return std::nullopt;
    if (!components.scheme && !hasAuthority && firstSegmentHasColon(path))
        return std::nullopt;
    text += path;

    // A list that is present but empty still writes the "?", and so reads back as an empty query
    // and not as a missing one.
    if (components.queryItems)
        text += '?' + joinedQueryItems(*components.queryItems);
    if (components.fragment)
        text += '#' + percentEncode(*components.fragment, URLCharacterSet::urlFragmentAllowed());

    // Parsing what was composed checks the rest (a port out of range, a host that is no
    // host) and gives a URL whose text is stable.
    return create(text, InvalidCharacters::Reject);
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory)
{
    std::string absolutePath(path);
    if (!absolutePath.starts_with('/')) {
        // A relative path is taken from the process's current folder at the time of the call, or
        // from "/" when that folder cannot be read.
        std::error_code error;
        auto folder = std::filesystem::current_path(error).string();
        if (error || folder.empty())
            folder = "/";
        if (!folder.ends_with('/'))
            folder += '/';
        absolutePath = folder + absolutePath;
    }
    // The final slash matters when the URL serves as a base: resolving "x" against "/a/" gives
    // "/a/x", but against "/a" it gives "/x".
    if (isDirectory && !absolutePath.ends_with('/'))
        absolutePath += '/';

    URL url;
    url.m_scheme = "file";
    url.m_hasAuthority = true;
    url.m_path = percentEncode(absolutePath, URLCharacterSet::urlPathAllowed());
    url.compose();
    return url;
}

// May change m_path as well as m_string. Composing again adds nothing more, because a path that
// has its prefix no longer meets either condition.
void URL::compose()
{
    // Paths that would read back as something else get a harmless prefix: "//a" without an
    // authority would become one, and "a:b" without a scheme would become a scheme.
    if (!m_hasAuthority && m_path.starts_with("//"))
        m_path.insert(0, "/.");
    else if (!m_scheme && !m_hasAuthority && firstSegmentHasColon(m_path))
        m_path.insert(0, "./");

    m_string.clear();
    if (m_scheme)
        m_string += *m_scheme + ':';
    if (m_hasAuthority) {
        m_string += "//";
        // The password is written only along with a user. The parser always sets a user when it
        // finds a password, if need be an empty one, so "//:p@h" keeps both.
        if (m_user) {
            m_string += *m_user;
            if (m_password)
                m_string += ':' + *m_password;
            m_string += '@';
        }
        m_string += m_host;
        if (m_port)
            m_string += ':' + std::to_string(*m_port);
    }
    m_string += m_path;
    if (m_query)
        m_string += '?' + *m_query;
    if (m_fragment)
        m_string += '#' + *m_fragment;
}

URL URL::resolvedAgainst(const URL& base) const
{
    // RFC 3986, section 5.2.2, without the loophole that lets "http:g" borrow the base's path.
    if (m_scheme) {
        // A reference with a scheme takes nothing from the base; only its dot segments are
        // removed.
        URL target = *this;
        target.m_path = removingDotSegments(m_path);
        target.compose();
        return target;
    }

    URL target;
    if (m_hasAuthority) {
        target = *this;
        target.m_path = removingDotSegments(m_path);
    } else {
        target.m_hasAuthority = base.m_hasAuthority;
        target.m_user = base.m_user;
        target.m_password = base.m_password;
        target.m_host = base.m_host;
        target.m_port = base.m_port;
        if (m_path.empty()) {
            target.m_path = base.m_path;
            // A bare "?" counts as a query and replaces the base's with an empty one; only a
            // reference with no "?" at all inherits it.
            target.m_query = m_query ? m_query : base.m_query;
        } else {
            if (m_path.starts_with('/')) {
                target.m_path = removingDotSegments(m_path);
            } else if (base.m_hasAuthority && base.m_path.empty()) {
                target.m_path = removingDotSegments("/" + m_path);
            } else {
                // The reference replaces what follows the base's last slash: "/a/b" leaves the
                // folder "/a/". A base path without a slash leaves nothing.
                auto slash = base.m_path.rfind('/');
                auto folder = slash == std::string::npos ? std::string() : base.m_path.substr(0, slash + 1);
                target.m_path = removingDotSegments(folder + m_path);
            }
            target.m_query = m_query;
        }
    }
    target.m_scheme = base.m_scheme;
    // The fragment comes from the reference alone, so the base's is dropped even when the
    // reference is empty.
    target.m_fragment = m_fragment;
    target.compose();
    return target;
}

std::string URL::resourceSpecifier() const
{
    if (!m_scheme)
        return m_string;
    // Relies on compose() writing the scheme and its colon first; the one added to the size skips
    // the colon.
    return m_string.substr(m_scheme->size() + 1);
}

std::optional<std::string> URL::user() const
{
    return decodedOptionalComponent(m_user);
}

std::optional<std::string> URL::password() const
{
    return decodedOptionalComponent(m_password);
}

std::optional<std::string> URL::host() const
{
    if (!m_hasAuthority || m_host.empty())
        return std::nullopt;
    return decodedComponent(std::string_view(m_host));
}

std::optional<std::string> URL::hostWithPort() const
{
    auto name = host();
    if (!name || !m_port)
        return name;
    return *name + ':' + std::to_string(*m_port);
}

std::string URL::path() const
{
    // An encoded slash comes out as a plain one: "/a%2Fb" and "/a/b" give the same text here, so
    // the result cannot always be turned back into the same URL.
    return decodedComponent(std::string_view(m_path));
}

std::optional<std::string> URL::query() const
{
    // Decodes the query as a whole, so an encoded "&" looks like a separator afterwards;
    // queryItems() splits first and decodes after that.
    return decodedOptionalComponent(m_query);
}

std::optional<std::string> URL::fragment() const
{
    return decodedOptionalComponent(m_fragment);
}

std::optional<std::vector<URLQueryItem>> URL::queryItems() const
{
    if (!m_query)
        return std::nullopt;
    std::vector<URLQueryItem> items;
    std::string_view rest = *m_query;
    while (!rest.empty()) {
        auto ampersand = rest.find('&');
        auto piece = rest.substr(0, ampersand);
        rest = ampersand == std::string_view::npos ? std::string_view() : rest.substr(ampersand + 1);
        // Empty pieces are skipped, so "a=1&&b" gives two items: a with the value "1" and b
        // without a value.
        if (piece.empty())
            continue;
        // Only the first "=" separates, so "x=a=b" has the value "a=b". A "+" stays a plus sign,
        // since percentDecode() changes nothing but escapes.
        auto equals = piece.find('=');
        URLQueryItem item { decodedComponent(piece.substr(0, equals)), std::nullopt };
        if (equals != std::string_view::npos)
            item.value = decodedComponent(piece.substr(equals + 1));
        items.push_back(std::move(item));
    }
    return items;
}

std::string URL::lastPathComponent() const
{
    std::string decoded = path();
    // Trailing slashes are ignored, so "/a/b/" gives "b", but a path of slashes only is cut down
    // to "/" and returned as such.
    while (decoded.size() > 1 && decoded.ends_with('/'))
        decoded.pop_back();
    if (decoded == "/")
        return decoded;
    // With no slash in the text rfind() gives npos, and adding one wraps it to 0, so the whole
    // text is the name.
    return decoded.substr(decoded.rfind('/') + 1);
}

std::string URL::pathExtension() const
{
    auto name = lastPathComponent();
    auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".profile" has none, while
    // "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

URL URL::deletingLastPathComponent() const
{
    std::string_view current = m_path;
    auto end = current.size();
    while (end > 1 && current[end - 1] == '/')
        --end;
    // An empty path or the root has no last component to delete, so the URL comes back unchanged.
    if (end == 0 || current.substr(0, end) == "/")
        return *this;
    // The search starts before any trailing slashes: in "/a/b/" it finds the slash at index 2, and
    // the result is "/a/". The slash that is kept marks the result as a folder.
    auto slash = current.rfind('/', end - 1);
    if (slash == std::string_view::npos)
        return withPath(m_scheme ? "" : "./");
    return withPath(std::string(current.substr(0, slash + 1)));
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const
{
    auto encoded = percentEncode(component, URLCharacterSet::urlPathAllowed());
    // A component that is empty or all slashes has no such position, and the minimum then makes
    // erase() remove everything instead of receiving npos.
    auto leadingSlashes = std::min(encoded.find_first_not_of('/'), encoded.size());
    std::string newPath = m_path;
    // Exactly one slash is added where the path lacks one, and the component's own are dropped:
    // "/a" and "/b" give "/a/b". An empty path without an authority takes the component as it is,
    // so a relative URL stays relative.
    if (!newPath.empty() || m_hasAuthority) {
        if (!newPath.ends_with('/'))
            newPath += '/';
        encoded.erase(0, leadingSlashes);
    }
    newPath += encoded;
    if (isDirectory && !newPath.ends_with('/'))
        newPath += '/';
    return withPath(std::move(newPath));
}

// Expects a path that is already encoded, since compose() writes it unchecked. The query and the
// fragment are carried over from this URL.
URL URL::withPath(std::string path) const
{
    URL url = *this;
    url.m_path = std::move(path);
    url.compose();
    return url;
}

} // namespace platform
