/*
 * Builds a map link and a contact card from a postal address. The link is the web address from the
 * settings, or the default one, with the percent-encoded address behind it; the card carries the
 * address, escaped, as name and street.
 */
#include "browser/window/AddressActions.h"

#include "users/Settings.h"

namespace vu {

namespace {

// RFC 6350: backslash, comma, semicolon and line breaks are escaped in a text value.
std::string escapedCardText(std::string_view text)
{
    std::string escaped;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        switch (character) {
        case '\\':
        case ',':
        case ';':
            escaped += '\\';
            escaped += character;
            break;
        case '\r':
            // A CR LF pair is one line break: skipping the LF here keeps it from being escaped a
            // second time.
            if (index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
            escaped += "\\n";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

} // namespace

std::optional<platform::URL> mapURLForAddress(const Settings& settings, std::string_view address)
{
    if (address.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    auto base = settings.stringForKey(kMapWebAddressKey).value_or(std::string(kDefaultMapWebAddress));
    // A setting stored empty counts as unset; the encoded address alone would make a URL without a
    // scheme.
    if (base.empty())
        base = kDefaultMapWebAddress;
    // An & left as it is would end the query value, so "Smith & Co" has to become
    // "Smith%20%26%20Co".
    auto query = platform::percentEncode(address, platform::URLCharacterSet::urlQueryAllowed().removing("!$&'()*+,/:;=?@"));
    auto url = platform::URL::create(base + query);
    if (!url || !url->scheme() || !(*url->scheme() == "https" || *url->scheme() == "http"))
        return std::nullopt;
    return url;
}

std::string contactCardForAddress(std::string_view address)
{
    auto text = escapedCardText(address);
    // The two leading semicolons skip the post office box and the extended address, so the whole
    // text lands in the street component.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:" + text + "\r\nADR;TYPE=HOME:;;" + text
        + ";;;;\r\nEND:VCARD\r\n";
}

} // namespace vu
