/*
 * Decides which kind of import data a file holds, from its name, its extension or its content.
 * importKindForFile runs the tests in a fixed order and returns at the first match, so moving a
 * test changes the answer for files that fit several. Names are compared in lower case, and a file
 * that cannot be read fails the content tests.
 */
#include "app/ImportFileKinds.h"

#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

constexpr std::string_view kStartPageFileName = "quickstarter.plist";
constexpr std::string_view kSearchEnginesFileName = "searchengines.plist";
// Filter lists and bookmark files are text; judging them needs no more than their beginning,
// and a huge file handed over is not read whole just to be offered to the downloads.
constexpr std::size_t kSniffLength = 1 << 20;

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are.
std::string lowercase(std::string_view text)
{
    std::string result(text);
    for (auto& character : result) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    return result;
}

std::optional<std::string> fileBeginning(const std::filesystem::path& file)
{
    auto data = platform::readFile(file);
    if (!data)
        return std::nullopt;
    // The cut may fall inside a line or a character. An empty file gives an empty string, not
    // nullopt.
    auto length = std::min(data->size(), kSniffLength);
    return std::string(reinterpret_cast<const char*>(data->data()), length);
}

bool hasHostsLine(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.starts_with("0.0.0.0"))
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

bool isCertificateFile(const std::filesystem::path& file)
{
    static constexpr std::array kExtensions { ".p12", ".pfx", ".der", ".cer" };
    // Taken from the path with its dot, not from the name the file was handed over with.
    auto extension = lowercase(file.extension().string());
    return std::ranges::find(kExtensions, extension) != kExtensions.end();
}

bool isFilterListFile(const std::filesystem::path& file, std::string_view fileName)
{
    auto name = lowercase(fileName);
    if (name == "filters.plist")
        return true;
    if (!name.ends_with(".txt"))
        return false;
    auto text = fileBeginning(file);
    if (!text)
        return false;
    auto lower = lowercase(*text);
    return lower.starts_with("[adblock") || lower.starts_with("![adblock") || hasHostsLine(*text);
}

// Only the first set is examined: it needs a text "filter" and a list "rules", which may be empty.
// An empty outer list is refused.
bool isURLRewriteRuleSetsFile(const std::filesystem::path& file)
{
    auto value = platform::readPropertyListFile(file);
    if (!value || !value->array() || value->array()->empty())
        return false;
    auto* first = value->array()->front().dictionary();
    if (!first)
        return false;
    auto* filter = platform::find(*first, "filter");
    auto* rules = platform::find(*first, "rules");
    if (!filter || !filter->string() || !rules || !rules->array())
        return false;
    return std::ranges::all_of(*rules->array(), [](auto& rule) { return rule.isDictionary(); });
}

std::optional<std::string> importKindForFile(const std::filesystem::path& file, std::string_view fileName)
{
    auto name = lowercase(fileName);
    if (isCertificateFile(file))
        return "certificates";
    if (name.find("bookmark") != std::string::npos && name.find(".htm") != std::string::npos)
        return "bookmarks";
    // Comes before the name tests below, so a Netscape bookmark file called "reading.html" counts
    // as bookmarks.
    if (auto text = fileBeginning(file); text && isNetscapeBookmarkFile(*text))
        return "bookmarks";
    if (name.ends_with(kStartPageFileName))
        return "quickstarter";
    // Matches with any extension and before the filter test: a filter list called "reading.txt"
    // ends here.
    if (name.find("reading") != std::string::npos)
        return "localreadinglist";
    if (isFilterListFile(file, fileName))
        return "filter";
    if (name.find("cookie") != std::string::npos && name.ends_with(".plist"))
        return "cookiefilters";
    if (name.ends_with(kSearchEnginesFileName))
        return "searchengines";
    if (isURLRewriteRuleSetsFile(file))
        return "urlrewrites";
    return std::nullopt;
}

} // namespace vu
