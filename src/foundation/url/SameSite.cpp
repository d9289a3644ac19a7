/*
 * Decides whether two addresses or two host names count as one site. The address check settles
 * file, page-less and absent addresses first, then compares ports and hosts, and hands two
 * differing names that are not IP addresses to the host check. That one splits both names into
 * lowercase labels, counts how many agree from the right, and asks the suffix tables only when
 * exactly two agree and the names differ. The tables are constants and the functions keep no
 * state, so the order of calls does not matter.
 */
#include "foundation/url/SameSite.h"

#include "foundation/url/TextParts.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URL.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace vu {

namespace {

// Top-level labels under which a registrable domain always has two labels.
constexpr std::array<std::string_view, 102> kGenericTopLevel { "com", "org", "net", "mil", "int", "gov", "edu", "local",
    "aero", "am", "as", "ax", "bg", "ba", "biz", "cat", "fo", "gl", "cc", "cf", "cl", "cz", "de", "dj", "dk", "eu",
    "fm", "gm", "hm", "info", "jobs", "km", "la", "md", "mn", "mp", "mq", "mr", "nc", "nu", "si", "sm", "sn", "sr",
    "st", "su", "nl", "sz", "td", "tk", "travel", "uz", "vc", "vu", "ws", "bh", "bi", "bj", "bz", "cg", "ci", "cm",
    "coop", "cv", "er", "ga", "gd", "gf", "gq", "gs", "gt", "gu", "gw", "gy", "io", "ke", "kg", "ki", "kn", "ml", "mm",
    "ms", "museum", "mz", "na", "ne", "nf", "pn", "pw", "qa", "re", "sh", "sk", "sl", "tc", "tf", "tg", "vg", "um",
    "tm", "name", "gov" };

// Top-level labels under which every second-level label is a public suffix.
constexpr std::array<std::string_view, 55> kPublicSecondLevelTopLevel { "ao", "ar", "arpa", "bd", "bn", "co", "cr",
    "cy", "do", "eg", "et", "fj", "fk", "gh", "gn", "id", "il", "jm", "kh", "kw", "kz", "lb", "lc", "lr", "ls", "mv",
    "mw", "mx", "my", "ng", "ni", "np", "nz", "om", "pa", "pe", "pg", "py", "sa", "sb", "sv", "sy", "th", "tn", "tz",
    "uk", "uy", "va", "ve", "ye", "yu", "za", "zm", "zw", "name" };

// Second-level labels that are public suffixes under any top-level label.
constexpr std::array<std::string_view, 13> kGenericSecondLevel { "com", "org", "net", "mil", "int", "gov", "edu", "co",
    "ac", "nom", "info", "biz", "name" };

// One row joins a top-level label with its suffixes in a single string. Adjacent literals in a row
// are joined without a separator, so every piece but the last has to end in a space; otherwise two
// labels would run together and neither would be found.
struct CountrySecondLevel {
    std::string_view country;
    std::string_view labels; // separated by single spaces
};

// Second-level public suffixes of single countries.
constexpr std::array<CountrySecondLevel, 55> kCountrySecondLevel { {
    { "us",
        "ak al ar az ca ct dc de dni fed fl ga hi ia id il in isa kids ks ky la ma md me mi mn mo ms mt nc nd ne "
        "nh "
        "nj nm nsn nv ny oh ok or pa ri sc sd tn tx ut vt va wa wi wv wy k12 cc tec lib state gen" },
    { "au", "asn id csiro oz conf act nsw nt qld sa tas vic wa" },
    { "ca", "ab bc mb nb nf nl ns nt nu on pe qc sk yk" },
    { "jp",
        "ad ed go gr lg ne or hokkaido aomori iwate nagoya miyagi akita yamagata fukushima ibaraki tochigi gunma "
        "kawasaki saitama chiba tokyo kanagawa niigata toyama ishikawa fukui yamanashi nagano gifu shizuoka aichi "
        "mie "
        "shiga kyoto kobe osaka hyogo nara wakayama tottori shimane okayama kagawa hiroshima yamaguchi tokushima "
        "kochi "
        "fukuoka saga nagasaki oita ehime kumamoto miyazaki kagoshima okinawa sapporo sendai yokohama kitakyushu" },
    { "tr", "web gen av dr bbs tel bel pol k12" },
    { "cn", "ah bj cq fj gd gs gz gx ha hb he hi hl hn jl js jx ln nm nx qh sc sd sh sn sx tj xj xz yn zj" },
    { "ht", "firm shop pro adult art pol rel asso perso coop med gouv" },
    { "hu",
        "priv sport 2000 agrar bolt casino city erotica erotika film forum games hotel ingatlan jogasz konyvelo "
        "lakas "
        "media news reklam sex shop suli szex tozsde utazas video" },
    { "no",
        "stat kommune herad priv vgs fhs museum fylkesbibl folkebibl idrett oslo of ah hm ol bu vf tm aa va rl hl "
        "sf "
        "mr st nt nl tr fm svalbard jan-mayen" },
    { "pl",
        "art ngo waw warszawa wroc wroclaw krakow poznan lodz gda gdansk slupsk szczecin lublin bialystok olsztyn "
        "torun "
        "biz auto info mail waw olsztyn bydgoszcz katowice sklep opole rzeszow zgora bialystok radom slask "
        "nieruchomosci czest malopolska pila" },
    { "se",
        "pp tm brand parti press komforb kommunalforbund komvux lanarb lanbib naturbruksgymn sshn fhv fhsk fh ab c "
        "d e "
        "f g h i k m n o s t u w x y z ac bd" },
    { "ua",
        "cherkassy ck chernigov cn chernovtsy cv crimea dnepropetrovsk dp donetsk dn ivano-frankivsk if kharkov kh "
        "kherson ks khmelnitskiy km kiev kv kirovograd kr lugansk lg lutsk lviv nikolaev mk odessa od poltava pl "
        "rovno "
        "rv sebastopol sumy ternopil te uzhgorod vinnica vn zaporizhzhe zp zhitomir zt" },
    { "tw", "idv game ebiz club xn--uc0atv xn--czrw28b xn--zf0ao64a" },
    { "es", "gob" },
    { "cu", "inf" },
    { "ge", "pvt" },
    { "gp", "asso" },
    { "hk", "idv" },
    { "hn", "sch" },
    { "ai", "off" },
    { "az", "pp" },
    { "fi", "aland" },
    { "kr", "gouv" },
    { "bo", "gob tv" },
    { "ae", "sch pro" },
    { "ee", "fie pri" },
    { "gi", "ltd mod" },
    { "hr", "iz from" },
    { "mc", "tm asso" },
    { "mg", "prd tm" },
    { "mobi", "weather music" },
    { "pr", "isla pro" },
    { "ps", "sec plo" },
    { "pt", "nome publ" },
    { "ru", "pp msk" },
    { "sd", "med tv" },
    { "sg", "per idn" },
    { "tj", "web go" },
    { "tt", "pro us" },
    { "vn", "pro health" },
    { "at", "gv or priv" },
    { "be", "to xa ap" },
    { "dz", "asso pol art" },
    { "ec", "fin med pro" },
    { "im", "ltd plc nic" },
    { "lv", "id asn conf" },
    { "pro", "law med cpa" },
    { "ly", "plc sch med id" },
    { "ro", "ne or sa srl" },
    { "ug", "sc go ne or" },
    { "al", "uniti tirana soros upt inima" },
    { "fr", "tm asso prd presse gouv" },
    { "in", "firm gen ind nic res" },
    { "lk", "sch ngo soc web ltd assn grp hotel" },
    { "pk", "fam web gob gok gon gop gos" },
} };

// The comparison is exact, so the label must already be lowercase, as labels() delivers it.
template<std::size_t size>
bool contains(const std::array<std::string_view, size>& table, std::string_view label)
{
    return std::ranges::find(table, label) != table.end();
}

// Compares whole words instead of searching for a substring: in "k12 cc" the label "cc" is found,
// but "k1" is not. The view is shortened from the front after each word.
bool listsLabel(std::string_view labels, std::string_view label)
{
    while (!labels.empty()) {
        auto space = labels.find(' ');
        // After the last word the position is npos and substr yields the whole rest, so that word
        // needs no case of its own.
        if (labels.substr(0, space) == label)
            return true;
        labels = space == std::string_view::npos ? std::string_view() : labels.substr(space + 1);
    }
    return false;
}

// The first row of a country answers, so all its suffixes must stand in one row. No value means
// that the country has no row, which is different from a row that lacks the label.
std::optional<std::string_view> countrySecondLevelLabels(std::string_view country)
{
    for (const auto& row : kCountrySecondLevel) {
        if (row.country == country)
            return row.labels;
    }
    return std::nullopt;
}

std::vector<std::string> labels(std::string_view host)
{
    auto lower = platform::asciiLowercased(host);
    std::vector<std::string> result;
    for (auto label : splitAt(lower, '.'))
        result.emplace_back(label);
    return result;
}

bool isIPHost(std::string_view host)
{
    if (host.starts_with('['))
        return true;
    return host.find('.') != std::string_view::npos && std::ranges::all_of(host, [](char character) {
        return character == '.' || (character >= '0' && character <= '9');
    });
}

bool isPagelessScheme(std::string_view scheme)
{
    auto lower = platform::asciiLowercased(scheme);
    return lower == "data" || lower == "javascript" || lower == "quickstarter" || lower == "about";
}

} // namespace

// Names with different last labels never match, and three shared trailing labels are enough for a
// match. Two shared labels may be a domain or just a public suffix, so the tables decide, from the
// general ones to the single countries.
bool isSameRegistrableDomain(std::string_view host1, std::string_view host2)
{
    auto labels1 = labels(host1);
    auto labels2 = labels(host2);
    if (labels1.back() != labels2.back())
        return false;

    std::size_t trailing = 0;
    while (trailing < 3 && trailing < labels1.size() && trailing < labels2.size()
        && labels1[labels1.size() - 1 - trailing] == labels2[labels2.size() - 1 - trailing])
        ++trailing;
    if (trailing == 3 && labels1.size() >= 4 && labels2.size() >= 4)
        return true;
    // Equal names of one or two labels have to be caught here: "localhost" against itself shares
    // only one label and would be refused below.
    if (labels1 == labels2)
        return true;
    if (trailing == 3)
        return true;
    if (trailing == 1)
        return false;

    // Exactly two labels are shared from here on, so both names have a second-level label and the
    // index is valid.
    const auto& top = labels1.back();
    const auto& second = labels1[labels1.size() - 2];
    if (contains(kGenericTopLevel, top))
        return true;
    if (contains(kPublicSecondLevelTopLevel, top))
        return false;
    // "a.com.fr" and "b.com.fr" share only the suffix "com.fr" and end here.
    if (contains(kGenericSecondLevel, second))
        return false;
    // With "fr" as the top label, a shared "gouv" is a listed suffix and gives false, while a
    // shared "example" is not listed and gives true.
    if (auto row = countrySecondLevelLabels(top))
        return !listsLabel(*row, second);
    return true;
}

// The order of the tests matters: the special schemes come before ports and hosts, and the absent
// address is dealt with before `other` is dereferenced. Past the special schemes the scheme is no
// longer compared, so an http and an https address can be one site.
bool isSameSite(const platform::URL& url, const platform::URL* other)
{
    if (url.isFileURL() && other && other->isFileURL())
        return true;
    if (other && url.scheme() && other->scheme()
        && platform::asciiLowercased(*url.scheme()) == platform::asciiLowercased(*other->scheme())
        && isPagelessScheme(*url.scheme()))
        return true;

    if (!other)
        return !url.port() && !url.host();
    if (url.port() != other->port())
        return false;

    auto host = url.host();
    auto otherHost = other->host();
    // Two addresses without a host match; a host against none does not.
    if (!host || !otherHost)
        return !host && !otherHost;
    // Has to precede the IP test, which would otherwise refuse an IP address compared with itself.
    if (*host == *otherHost)
        return true;
    if (isIPHost(*host) || isIPHost(*otherHost))
        return false;
    return isSameRegistrableDomain(*host, *otherHost);
}

} // namespace vu
