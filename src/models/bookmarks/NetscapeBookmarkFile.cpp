/*
 * Turns a bookmark tree of nested dictionaries into Netscape bookmark HTML and back. Writing
 * recurses through writeFolder, one list for each folder, with the heading written by the level
 * above. Reading first turns the bytes into text, then finds the first entry and runs
 * BookmarkHTMLReader over it, a single forward pass whose position is handed from call to call. A
 * folder's title and attributes stand in a heading before its list, so the reader holds them as
 * pending until the list opens. Attributes that one side writes must be understood by the other,
 * or they are lost on a round trip.
 */
#include "models/bookmarks/NetscapeBookmarkFile.h"

#include "models/bookmarks/BookmarkItems.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/HTMLTagReader.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/TextEncoding.h"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vu {

namespace {

    constexpr std::string_view kHead = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
                                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
                                       "<title>Bookmarks</title>\r\n"
                                       "<body>\r\n"
                                       "<h1>Bookmarks</h1>\r\n";
    // Kept in lower case because findIgnoringCase lowers the text it searches but not the word it
    // looks for.
    constexpr std::string_view kDoctype = "<!doctype netscape-bookmark-file";
    constexpr std::size_t kRecognitionLength = 101;
    // Far deeper than anyone files bookmarks; it keeps a hostile file from exhausting the stack, and
    // the tree it gives can still be stored as a property list.
    constexpr int kMaximumFolderDepth = 200;
    // The head of a file, where its meta names the charset.
    constexpr std::size_t kCharsetSearchLength = 4096;
    // One decoding pass keeps text that itself looks like an entity: "&amp;lt;" becomes "&lt;",
    // where a second pass would turn it into "<".
    constexpr auto kEntityPasses = HTMLEntityPasses::once;

    // MARK: Writing

    bool isSchemeLetter(char character)
    {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    }
    bool isDecimalDigit(char character) { return character >= '0' && character <= '9'; }

    // "name:" at the start, the name a scheme's letters; "host:8080" names a port, not a scheme.
    bool hasScheme(std::string_view address)
    {
        auto colon = address.find(':');
        // A colon that was found means the address is not empty, so front() may be read here.
        if (colon == 0 || colon == std::string_view::npos || !isSchemeLetter(address.front()))
            return false;
        for (char character : address.substr(0, colon)) {
            bool isSchemeCharacter = isSchemeLetter(character) || isDecimalDigit(character) || character == '+'
                || character == '-' || character == '.';
            if (!isSchemeCharacter)
                return false;
        }
        // An address that ends at its colon, such as "about:", counts as having a scheme; the
        // length test comes first so that the index stays in range.
        return colon + 1 >= address.size() || !isDecimalDigit(address[colon + 1]);
    }

    std::string adjustedAddress(std::string_view address)
    {
        if (hasScheme(address))
            return std::string(address);
        return "http://" + std::string(address);
    }

    // Reads integers and reals alike through the real value. A missing or non-numeric value gives
    // nothing, and the callers then leave the attribute out.
    std::optional<std::int64_t> wholeSeconds(const platform::Dictionary& node, std::string_view key)
    {
        auto* value = platform::find(node, key);
        if (!value || !value->isNumber())
            return std::nullopt;
        return integerFromReal(value->realValue());
    }

    // A flag counts only when it is stored as a boolean; a number 1 under the same key is not
    // taken as true.
    bool isTrueFlag(const platform::Dictionary& node, std::string_view key)
    {
        auto* value = platform::find(node, key);
        return value && value->isBoolean() && value->boolValue();
    }

    // Recursive counterpart of valueOfJSON, used to store a smart folder's rules in one attribute.
    nlohmann::json jsonOf(const platform::Value& value)
    {
        switch (value.type()) {
        case platform::Value::Type::String:
            return *value.string();
        case platform::Value::Type::Integer:
            return value.integerValue();
        case platform::Value::Type::Real:
            return value.realValue();
        case platform::Value::Type::Boolean:
            return value.boolValue();
        case platform::Value::Type::Array: {
            auto list = nlohmann::json::array();
            for (const auto& element : *value.array())
                list.push_back(jsonOf(element));
            return list;
        }
        case platform::Value::Type::Dictionary: {
            auto object = nlohmann::json::object();
            for (const auto& [key, element] : *value.dictionary())
                object[key] = jsonOf(element);
            return object;
        }
        // These have no JSON form here and become null, which valueOfJSON drops: an array of a
        // date and a string comes back with the string alone.
        case platform::Value::Type::Null:
        case platform::Value::Type::Date:
        case platform::Value::Type::Data:
            return nullptr;
        }
        return nullptr;
    }

    // Gives nothing for null and for values nested too deeply. The calling level then leaves that
    // element out and keeps the rest, so one unusable element does not cost the whole rule set.
    std::optional<platform::Value> valueOfJSON(const nlohmann::json& json, int depth = 0)
    {
        if (depth > kMaximumFolderDepth)
            return std::nullopt;
        if (json.is_string())
            return platform::Value(json.get<std::string>());
        if (json.is_boolean())
            return platform::Value(json.get<bool>());
        // Tested before the general number case, since is_number() is also true of integers and
        // would turn 3 into the real 3.0.
        if (json.is_number_integer())
            return platform::Value(json.get<std::int64_t>());
        if (json.is_number())
            return platform::Value(json.get<double>());
        if (json.is_array()) {
            platform::Array list;
            for (const auto& element : json) {
                if (auto value = valueOfJSON(element, depth + 1))
                    list.push_back(std::move(*value));
            }
            return platform::Value(std::move(list));
        }
        if (json.is_object()) {
            platform::Dictionary object;
            for (const auto& [key, element] : json.items()) {
                if (auto value = valueOfJSON(element, depth + 1))
                    object.emplace(key, std::move(*value));
            }
            return platform::Value(std::move(object));
        }
        return std::nullopt;
    }

    // Without a value the bare name is written, as for "folded". A value goes between the quotes
    // unchanged, so the caller must have escaped it; numbers and base64 hold nothing that needs
    // escaping.
    void appendAttribute(std::string& line, std::string_view name, std::optional<std::string_view> value = std::nullopt)
    {
        line += ' ';
        line += name;
        if (value) {
            line += "=\"";
            line += *value;
            line += '"';
        }
    }

    void appendFolderAttributes(std::string& line, const platform::Dictionary& folder)
    {
        if (isTrueFlag(folder, "folded"))
            appendAttribute(line, "folded");
        if (isTrueFlag(folder, "tabGroup"))
            appendAttribute(line, "tabgroup");
        if (isTrueFlag(folder, "watch"))
            appendAttribute(line, "watch", "watch");
        // The favourites folder is marked with both spellings; the reader accepts either of them.
        if (isTrueFlag(folder, "favorites")) {
            appendAttribute(line, "favorite");
            appendAttribute(line, "favorites", "favorites");
        }
        if (auto* tags = platform::find(folder, "tags"); tags && tags->isString())
            appendAttribute(line, "tags", escapingHTML(*tags->string(), HTMLApostrophe::kept));
        // A label of 0 is left out, and the reader takes a missing label as 0, so the two sides
        // agree.
        if (auto label = bookmarkLabel(folder); label > 0)
            appendAttribute(line, "label", std::to_string(label));
        if (auto date = wholeSeconds(folder, "date"))
            appendAttribute(line, "date", std::to_string(*date));
        if (isSmartFolder(folder)) {
            if (auto* rules = platform::find(folder, "rules")) {
                // Compact output without ASCII escaping. The replace handler puts a replacement
                // character in place of invalid UTF-8, where the default handler would throw and
                // end the export.
                auto json = jsonOf(*rules).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                appendAttribute(line, "smartfolder", platform::base64Encoded(json));
            }
        }
    }

    void appendBookmarkAttributes(std::string& line, const platform::Dictionary& bookmark)
    {
        if (auto* tags = platform::find(bookmark, "tags"); tags && tags->isString())
            appendAttribute(line, "tags", escapingHTML(*tags->string(), HTMLApostrophe::kept));
        if (auto label = bookmarkLabel(bookmark); label > 0)
            appendAttribute(line, "label", std::to_string(label));
        if (auto date = wholeSeconds(bookmark, "date"))
            appendAttribute(line, "date", std::to_string(*date));
        if (auto accessed = wholeSeconds(bookmark, "accessed"))
            appendAttribute(line, "lastaccess", std::to_string(*accessed));
        if (auto* shortcut = platform::find(bookmark, "shortcut"); shortcut && shortcut->isString())
            appendAttribute(line, "shortcut", escapingHTML(*shortcut->string(), HTMLApostrophe::kept));
        // The href is written for every bookmark, while the attributes above appear only when the
        // bookmark holds a usable value. The scheme is added before escaping, so the address is
        // escaped as a whole.
        appendAttribute(line, "href", escapingHTML(adjustedAddress(nodeText(bookmark, "url")), HTMLApostrophe::kept));
    }

    // Writes the list alone; the folder's heading comes from the caller, one level up. The depth
    // must not be negative, because it becomes the length of the indentation, and each child must
    // be a dictionary, because it is dereferenced without a test.
    void writeFolder(std::string& output, const platform::Dictionary& folder, int depth)
    {
        std::string indent(static_cast<std::size_t>(depth), '\t');
        std::string entryIndent(static_cast<std::size_t>(depth) + 1, '\t');
        output += indent;
        output += "<dl><p>\r\n";
        // A smart folder still gets its empty list: the reader creates a folder when it meets the
        // "dl" after a heading, so without one the folder would vanish on import.
        if (auto* childs = childsOf(folder); childs && !isSmartFolder(folder)) {
            for (const auto& element : *childs) {
                const auto& child = *element.dictionary();
                output += entryIndent;
                // Having children outweighs being a separator: a separator node for which
                // hasChilds is true goes on to the folder branch instead of becoming a bare rule.
                if (isSeparator(child) && !hasChilds(child)) {
                    output += "<hr>\r\n";
                } else if (hasChilds(child)) {
                    std::string line = "<dt><h3";
                    appendFolderAttributes(line, child);
                    output += line;
                    output += '>';
                    output += escapingHTML(nodeText(child, "title"), HTMLApostrophe::kept);
                    output += "</h3>\r\n";
                    writeFolder(output, child, depth + 1);
                } else {
                    std::string line = "<dt><a";
                    appendBookmarkAttributes(line, child);
                    output += line;
                    output += '>';
                    output += escapingHTML(nodeText(child, "title"), HTMLApostrophe::kept);
                    output += "</a>\r\n";
                    // The description has to follow its bookmark directly, since the reader gives
                    // a "dd" to the last child it has added.
                    if (auto description = nodeText(child, "description"); !description.empty()) {
                        output += entryIndent;
                        output += "<dd>";
                        output += escapingHTML(description, HTMLApostrophe::kept);
                        output += "\r\n";
                    }
                }
            }
        }
        output += indent;
        output += "</dl><p>\r\n";
    }

    // MARK: Reading

    std::optional<std::int64_t> integerAttribute(const HTMLTag& tag, std::string_view name)
    {
        auto found = tag.attributes.find(std::string(name));
        if (found == tag.attributes.end())
            return std::nullopt;
        return integerFromText(found->second);
    }

    std::optional<std::string> textAttribute(const HTMLTag& tag, std::string_view name)
    {
        auto found = tag.attributes.find(std::string(name));
        if (found == tag.attributes.end())
            return std::nullopt;
        return found->second;
    }

    bool hasAttribute(const HTMLTag& tag, std::string_view name) { return tag.attributes.contains(std::string(name)); }

    // Undoes the encoding of appendFolderAttributes. Text that is not base64, not JSON or not a
    // JSON object gives nothing, and makeFolder then leaves the new smart folder's rules alone.
    std::optional<platform::Dictionary> decodedRules(std::string_view text)
    {
        // Blanks are skipped so that a long attribute broken over several lines still decodes.
        auto bytes = platform::base64Decoded(text, platform::Base64Spaces::skipped);
        if (!bytes)
            return std::nullopt;
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next test catches.
        auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return std::nullopt;
        auto value = valueOfJSON(json);
        if (!value || !value->dictionary())
            return std::nullopt;
        return std::move(*value->dictionary());
    }

    // Holds a view of the text and no copy, so the text must outlive the reader. The reader has no
    // position of its own; each method is told where to go on from.
    class BookmarkHTMLReader {
    public:
        explicit BookmarkHTMLReader(std::string_view text)
            : m_text(text)
        {
        }

        // Reads from the position up to the matching end tag or the end of the text. On entry the
        // position lies inside the folder's list, past its own "dl". The result carries the place
        // just after the end tag, from which the level above continues.
        ParsedBookmarkFolder readFolder(
            std::string title, const BookmarkFolderAttributes& attributes, std::size_t position, int depth)
        {
            auto folder = makeFolder(std::move(title), attributes);
            // The lookup is not tested, so makeFolder must give ordinary and smart folders alike a
            // "childs" array.
            auto& childs = *folder.find("childs")->second.array();
            // Until a heading has been read, a nested list takes this folder's own title and
            // attributes.
            std::string pendingTitle = std::string(nodeText(folder, "title"));
            BookmarkFolderAttributes pending = attributes;

            while (position < m_text.size()) {
                auto tag = parseHTMLTag(m_text, position, kEntityPasses);
                if (!tag)
                    break;
                position = tag->endPosition;
                const auto& name = tag->name;
                // At the depth limit a further "dl" is passed over, and the entries in it are
                // added to the current folder instead of to a deeper one.
                if (name == "dl" && depth < kMaximumFolderDepth) {
                    auto nested = readFolder(pendingTitle, pending, position, depth + 1);
                    if (nested.folder)
                        childs.emplace_back(std::move(*nested.folder));
                    // No end position means that the text ran out inside the nested list. Every
                    // enclosing level returns in the same way, so a file cut short keeps the
                    // entries read so far.
                    if (!nested.endPosition)
                        return finish(std::move(folder), std::nullopt);
                    position = *nested.endPosition;
                } else if (name == "/dl") {
                    return finish(std::move(folder), position);
                } else if (name == "dt") {
                    readEntry(childs, pendingTitle, pending, position);
                } else if (name == "dd") {
                    auto description = readHTMLText(m_text, position, kEntityPasses);
                    position = description.endPosition;
                    // The line break and indentation before the next entry are the file's layout, not the
                    // description: kept, they would grow by a line with every export and import.
                    auto text = std::string_view(description.text);
                    // "Notes\r\n\t" has its last visible character at 4, so 5 characters are kept.
                    // For blank text the search gives npos, and npos + 1 wraps to 0, which leaves
                    // an empty description.
                    text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
                    // A description that comes before any child has no entry to belong to and is
                    // dropped.
                    if (!childs.empty())
                        childs.back().dictionary()->insert_or_assign("description", platform::Value(text));
                } else if (name == "hr") {
                    childs.emplace_back(makeSeparatorItem());
                }
            }
            return finish(std::move(folder), std::nullopt);
        }

    private:
        static platform::Dictionary makeFolder(std::string title, const BookmarkFolderAttributes& attributes)
        {
            platform::Dictionary folder;
            if (attributes.rules) {
                folder = makeSmartFolderItem(std::move(title));
                // Rules that cannot be decoded do not cost the folder: it stays a smart folder, as
                // makeSmartFolderItem made it.
                if (auto rules = decodedRules(*attributes.rules))
                    folder.insert_or_assign("rules", platform::Value(std::move(*rules)));
            } else {
                folder = { { "childs", platform::Value(platform::Array {}) },
                    { "title", platform::Value(std::move(title)) }, { "id", platform::Value(makeNodeId()) } };
            }
            setFlagOfItem(attributes.folded, "folded", folder);
            if (attributes.kind == 1)
                setFlagOfItem(true, "favorites", folder);
            else if (attributes.kind == 2)
                setFlagOfItem(true, "tabGroup", folder);
            setWatchOfItem(attributes.watch, folder);
            setLabelOfItem(attributes.label, folder);
            // Dates are stored as reals though the file carries whole seconds, so a fraction of a
            // second does not survive an export and import.
            if (attributes.date)
                folder.insert_or_assign("date", platform::Value(static_cast<double>(*attributes.date)));
            return folder;
        }

        static ParsedBookmarkFolder finish(platform::Dictionary folder, std::optional<std::size_t> endPosition)
        {
            auto* childs = childsOf(folder);
            bool isEmpty = !childs || childs->empty();
            // A smart folder is written with an empty list, so its rules alone are enough to keep
            // it here, even without a title.
            if (isEmpty && nodeText(folder, "title").empty() && !platform::find(folder, "rules"))
                return { std::nullopt, endPosition };
            return { std::move(folder), endPosition };
        }

        // Looks at the one tag after a "dt". A heading adds no child: it replaces the pending
        // title and attributes, which readFolder uses when the list opens. A link becomes a child
        // at once. Other tags are consumed without effect.
        void readEntry(platform::Array& childs, std::string& pendingTitle, BookmarkFolderAttributes& pending,
            std::size_t& position)
        {
            auto tag = parseHTMLTag(m_text, position, kEntityPasses);
            if (!tag)
                return;
            position = tag->endPosition;
            bool watch = hasAttribute(*tag, "watch");
            auto label = integerAttribute(*tag, "label").value_or(0);
            auto date = integerAttribute(*tag, "date");
            if (tag->name == "h3") {
                auto title = readHTMLText(m_text, position, kEntityPasses);
                position = title.endPosition;
                pendingTitle = std::move(title.text);
                // Every pending field is set anew for each heading, so that nothing from an
                // earlier folder carries over to this one.
                pending.folded = hasAttribute(*tag, "folded");
                // The kind holds a single value, and the favourites mark wins: a heading with both
                // "favorites" and "tabgroup" gives kind 1.
                if (hasAttribute(*tag, "favorite") || hasAttribute(*tag, "favorites"))
                    pending.kind = 1;
                else
                    pending.kind = hasAttribute(*tag, "tabgroup") ? 2 : 0;
                pending.rules = textAttribute(*tag, "smartfolder");
                pending.watch = watch;
                pending.label = label;
                pending.date = date;
            } else if (tag->name == "a") {
                auto title = readHTMLText(m_text, position, kEntityPasses);
                position = title.endPosition;
                auto bookmark = makeBookmarkItem(textAttribute(*tag, "href"), std::move(title.text));
                setLabelOfItem(label, bookmark);
                if (auto shortcut = textAttribute(*tag, "shortcut"))
                    bookmark.insert_or_assign("shortcut", platform::Value(std::move(*shortcut)));
                if (auto tags = textAttribute(*tag, "tags"); tags && !tags->empty())
                    bookmark.insert_or_assign("tags", platform::Value(std::move(*tags)));
                if (date)
                    bookmark.insert_or_assign("date", platform::Value(static_cast<double>(*date)));
                if (auto accessed = integerAttribute(*tag, "lastaccess"))
                    bookmark.insert_or_assign("accessed", platform::Value(static_cast<double>(*accessed)));
                childs.emplace_back(std::move(bookmark));
            }
        }

        std::string_view m_text;
    };

    // The word must already be in lower case. Lowering ASCII letters changes no lengths, so the
    // offset found in the lowered copy is also valid in the original text.
    std::optional<std::size_t> findIgnoringCase(std::string_view text, std::string_view lowercaseWord)
    {
        auto lowered = platform::asciiLowercased(text);
        auto found = lowered.find(lowercaseWord);
        if (found == std::string::npos)
            return std::nullopt;
        return found;
    }

    // The charset a "charset=" in the file's head names, up to a quote, blank, ";" or ">".
    std::optional<platform::TextEncoding> metaCharset(std::string_view head)
    {
        auto found = findIgnoringCase(head, "charset=");
        if (!found)
            return std::nullopt;
        // Skips the 8 characters of "charset=". In "charset=windows-1251\">" the name then ends at
        // the quote. An opening quote has to go first, since the cut below would otherwise stop at
        // it and leave an empty name.
        auto name = head.substr(*found + 8);
        if (name.starts_with('"') || name.starts_with('\''))
            name.remove_prefix(1);
        name = name.substr(0, name.find_first_of("\"'; >\r\n\t/"));
        if (name.empty())
            return std::nullopt;
        return platform::TextEncoding::named(name);
    }

} // namespace

bool isNetscapeBookmarkFile(std::span<const std::uint8_t> data)
{
    // Shorter data is refused before first() is called, which requires that many bytes to be
    // there.
    if (data.size() < kRecognitionLength)
        return false;
    auto text = decodeText(data.first(kRecognitionLength), platform::TextEncoding::utf8());
    return text && findIgnoringCase(*text, kDoctype).has_value();
}

bool isNetscapeBookmarkFile(std::string_view bytes)
{
    return isNetscapeBookmarkFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The root's own title and attributes are not written, only its list; parseBookmarkHTML names the
// root again when the file is read.
std::string bookmarkFileHTML(const platform::Dictionary* root)
{
    std::string output(kHead);
    if (root)
        writeFolder(output, *root, 0);
    else
        output += "<dl><p>\r\n</dl><p>\r\n";
    output += "</body>\r\n";
    return output;
}

// Gives a fragment without the document head and without the folder's heading, so whoever reads it
// back with parseFolderHTML has to supply the title and attributes.
std::string bookmarkFolderHTML(const platform::Dictionary& folder, int depth)
{
    std::string output;
    writeFolder(output, folder, depth);
    return output;
}

std::optional<std::string> decodeBookmarkFile(std::span<const std::uint8_t> data)
{
    // Checked before any decoding, so an oversized file is turned away without its text being
    // copied.
    if (data.size() > kMaximumBookmarkFileSize) {
        fmt::print(stderr, "The bookmark file is not imported: it holds {} bytes, and a bookmark file may hold {} at most\n",
            data.size(), kMaximumBookmarkFileSize);
        return std::nullopt;
    }
    // UTF-8 is tried before the meta is looked at, so a file that decodes as UTF-8 is read
    // correctly even when its meta names another charset.
    if (auto text = platform::TextEncoding::utf8().decode(data))
        return text;
    // The bytes can be searched as characters before the encoding is known, because the word
    // "charset=" is plain ASCII. A file shorter than the search length is searched whole.
    auto head
        = std::string_view(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kCharsetSearchLength));
    return decodeText(data, metaCharset(head).value_or(platform::TextEncoding::utf8()));
}

std::optional<platform::Dictionary> parseBookmarkHTML(std::string_view text)
{
    auto lowered = platform::asciiLowercased(text);
    auto entry = lowered.find("<dt>");
    auto separator = lowered.find("<hr>");
    // npos is the largest value, so the minimum picks whichever tag exists: 300 and npos give 300.
    // It is npos only when both are missing.
    auto start = std::min(entry, separator);
    if (start == std::string::npos)
        return std::nullopt;
    BookmarkFolderAttributes attributes;
    attributes.folded = true;
    // The start lies inside the outermost list, past its "dl", so that list's end tag is the one
    // that finishes the root. The offset comes from the lowered copy but fits the original text.
    return BookmarkHTMLReader(text).readFolder("Bookmarks", attributes, start, 0).folder;
}

// The start must lie past the folder's own "dl"; if it were before it, the list would be read as a
// folder of the same title nested in this one.
ParsedBookmarkFolder parseFolderHTML(
    std::string_view text, std::string title, const BookmarkFolderAttributes& attributes, std::size_t start)
{
    return BookmarkHTMLReader(text).readFolder(std::move(title), attributes, start, 0);
}

} // namespace vu
