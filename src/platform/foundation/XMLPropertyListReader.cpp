#include "platform/foundation/XMLPropertyListReader.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyListDepth.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

    // Property lists declare no entities. Refusing every declaration keeps a few hundred bytes
    // from expanding to gigabytes, which lets the parser's other limits (depth, text length) go:
    // ours apply instead.
    constexpr std::string_view kEntityDeclaration = "<!ENTITY";
    // UTF-8 only, whatever the file declares, so that the check above sees every declaration.
    constexpr int kParserOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;
    // A start tag of a property list is "<plist version="1.0">" at most. libxml2 compares each
    // attribute of a tag with every one before it, so a long tag costs the square of its length;
    // a tag beyond this is refused before the parser sees it.
    constexpr std::size_t kMaximumTagLength = 4096;

    enum class Element { Plist, Array, Dictionary, Key, String, Integer, Real, Date, Data, True, False, Unknown };

    constexpr std::pair<const char*, Element> kElements[] = {
        { "key", Element::Key },
        { "string", Element::String },
        { "integer", Element::Integer },
        { "dict", Element::Dictionary },
        { "array", Element::Array },
        { "real", Element::Real },
        { "true", Element::True },
        { "false", Element::False },
        { "date", Element::Date },
        { "data", Element::Data },
        { "plist", Element::Plist },
    };

    // The element names as the parser's dictionary holds them. The parser gives every name it
    // reads from that dictionary, so a name is known by its pointer alone: no text is compared
    // or measured for each element.
    class ElementNames {
    public:
        explicit ElementNames(xmlDict* dictionary)
        {
            for (std::size_t index = 0; index < std::size(kElements); ++index)
                m_names[index] = xmlDictLookup(dictionary, reinterpret_cast<const xmlChar*>(kElements[index].first), -1);
        }

        Element elementNamed(const xmlChar* name) const
        {
            for (std::size_t index = 0; index < std::size(kElements); ++index) {
                if (m_names[index] == name)
                    return kElements[index].second;
            }
            return Element::Unknown;
        }

    private:
        std::array<const xmlChar*, std::size(kElements)> m_names {};
    };

    bool isXMLSpace(char character)
    {
        return character == ' ' || character == '\t' || character == '\n' || character == '\r';
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && isXMLSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isXMLSpace(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // Decimal with an optional sign, or "0x" hexadecimal without one (as other readers of the
    // format take them), within the signed 64-bit range.
    std::optional<std::int64_t> parseInteger(std::string_view text)
    {
        text = trimmed(text);
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        bool isNegative = false;
        if (base == 10 && !text.empty() && (text.front() == '-' || text.front() == '+')) {
            isNegative = text.front() == '-';
            text.remove_prefix(1);
        }
        // from_chars takes a sign of its own; the text must start with a digit here.
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
        std::uint64_t magnitude = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!isNegative)
            return magnitude <= kLargest ? std::optional(static_cast<std::int64_t>(magnitude)) : std::nullopt;
        if (magnitude > kLargest + 1)
            return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }

    // A decimal number, or "nan", "inf", "infinity" with an optional sign, as the writers of the
    // format spell them. A number beyond the range of a double is refused, not rounded to one.
    std::optional<double> parseReal(std::string_view text)
    {
        text = trimmed(text);
        // One sign at most: from_chars takes a '-' but no '+'.
        bool hasPlus = text.starts_with('+');
        if (hasPlus)
            text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || (hasPlus && text.front() == '-'))
            return std::nullopt;
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    // Whether a start or end tag runs longer than kMaximumTagLength. Comments, processing
    // instructions, CDATA sections and the document type are skipped whole (each ends at its own
    // terminator, so a '<' or '>' inside one is no tag); a tag ends at the first '>' outside quotes.
    // One pass over the bytes.
    bool hasOverlongTag(std::string_view text)
    {
        auto skipPast = [&text](std::size_t from, std::string_view terminator) {
            auto end = text.find(terminator, from);
            return end == std::string_view::npos ? text.size() : end + terminator.size();
        };
        std::size_t position = 0;
        while ((position = text.find('<', position)) != std::string_view::npos) {
            auto rest = text.substr(position);
            if (rest.starts_with("<!--")) {
                position = skipPast(position + 4, "-->");
                continue;
            }
            if (rest.starts_with("<?")) {
                position = skipPast(position + 2, "?>");
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                position = skipPast(position + 9, "]]>");
                continue;
            }
            if (rest.starts_with("<!")) {
                // The document type, with its internal subset between brackets.
                auto stop = text.find_first_of("[>", position + 2);
                if (stop != std::string_view::npos && text[stop] == '[')
                    stop = skipPast(stop, "]");
                position = skipPast(stop == std::string_view::npos ? text.size() : stop, ">");
                continue;
            }
            std::size_t end = position + 1;
            char quote = 0;
            for (; end < text.size(); ++end) {
                char character = text[end];
                if (quote) {
                    if (character == quote)
                        quote = 0;
                } else if (character == '"' || character == '\'') {
                    quote = character;
                } else if (character == '>' || character == '<') {
                    break;
                }
                if (end - position > kMaximumTagLength)
                    return true;
            }
            position = end;
        }
        return false;
    }

    struct ParserContextDeleter {
        void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    };
    using ParserContextPointer = std::unique_ptr<xmlParserCtxt, ParserContextDeleter>;

    // An open <plist>, <array> or <dict>.
    struct Container {
        Element element;
        Array elements;
        Dictionary entries;
        // A dictionary's key waiting for its value.
        std::string key;
        bool hasKey { false };
        // The one value of a <plist>.
        Value value;
        bool hasValue { false };
    };

    // Reads the document in one pass of libxml2's pull parser, which hands each piece to the
    // callbacks below as it goes. (Its streaming reader feeds the parser in small chunks instead,
    // and looks back over all that is still open at each one: a long comment, processing
    // instruction, CDATA section or name then costs the square of its length.)
    class XMLParser {
    public:
        explicit XMLParser(xmlParserCtxt* context)
            : m_context(context)
            , m_names(context->dict)
        {
            xmlSAXHandler handler {};
            handler.initialized = XML_SAX2_MAGIC;
            handler.startElementNs = &XMLParser::startElementCallback;
            handler.endElementNs = &XMLParser::endElementCallback;
            handler.characters = &XMLParser::textCallback;
            handler.cdataBlock = &XMLParser::textCallback;
            handler.ignorableWhitespace = &XMLParser::textCallback;
            handler.reference = &XMLParser::referenceCallback;
            handler.serror = &XMLParser::recordError;
            *m_context->sax = handler;
            m_context->userData = this;
        }

        bool parse(Value& result)
        {
            int status = xmlParseDocument(m_context);
            if (!m_error.empty())
                return false;
            if (status != 0 || !m_parserError.empty() || !m_context->wellFormed)
                return fail(m_parserError.empty() ? "is not well-formed XML" : "is not well-formed XML: " + m_parserError);
            if (!m_result)
                return fail("holds no value");
            result = std::move(*m_result);
            return true;
        }

        std::string takeError() { return std::move(m_error); }

    private:
        static XMLParser& parser(void* context) { return *static_cast<XMLParser*>(context); }

        // The first refusal stops the parser; nothing after it is looked at.
        void handle(bool accepted)
        {
            if (!accepted)
                xmlStopParser(m_context);
        }

        static void startElementCallback(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int,
            const xmlChar**, int, int, const xmlChar**)
        {
            auto& self = parser(context);
            if (self.m_error.empty())
                self.handle(self.readStartTag(name));
        }

        static void endElementCallback(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
        {
            auto& self = parser(context);
            if (self.m_error.empty())
                self.handle(self.endElement());
        }

        static void textCallback(void* context, const xmlChar* text, int length)
        {
            auto& self = parser(context);
            if (self.m_error.empty())
                self.handle(self.readText({ reinterpret_cast<const char*>(text), static_cast<std::size_t>(length) }));
        }

        static void referenceCallback(void* context, const xmlChar*)
        {
            auto& self = parser(context);
            if (self.m_error.empty())
                self.handle(self.fail("refers to an entity"));
        }

        static void recordError(void* context, xmlErrorPtr error)
        {
            auto& parser = *static_cast<XMLParser*>(context);
            if (!error || error->level < XML_ERR_ERROR || !parser.m_parserError.empty())
                return;
            std::string_view message = error->message ? error->message : "unknown error";
            while (!message.empty() && isXMLSpace(message.back()))
                message.remove_suffix(1);
            parser.m_parserError = std::string(message) + " (line " + std::to_string(error->line) + ")";
        }

        bool fail(std::string_view problem)
        {
            m_error = "The XML property list ";
            m_error += problem;
            return false;
        }

        bool readStartTag(const xmlChar* name)
        {
            if (m_scalar)
                return fail("has an element inside a <" + scalarName() + ">");
            auto element = m_names.elementNamed(name);
            if (element == Element::Unknown)
                return fail("has an unknown element <" + std::string(reinterpret_cast<const char*>(name)) + ">");
            return startElement(element);
        }

        bool readText(std::string_view view)
        {
            if (m_scalar) {
                m_text += view;
                return true;
            }
            if (std::all_of(view.begin(), view.end(), isXMLSpace))
                return true;
            return fail("has text where a value belongs");
        }

        std::string scalarName() const
        {
            static constexpr const char* kNames[]
                = { "plist", "array", "dict", "key", "string", "integer", "real", "date", "data", "true", "false", "" };
            return kNames[static_cast<int>(*m_scalar)];
        }

        bool startElement(Element element)
        {
            if (element == Element::Plist) {
                if (!m_stack.empty() || m_result)
                    return fail("has a <plist> inside a value");
                m_stack.push_back(Container { .element = Element::Plist });
                return true;
            }
            if (element == Element::Key) {
                if (m_stack.empty() || m_stack.back().element != Element::Dictionary)
                    return fail("has a <key> outside a dictionary");
                if (m_stack.back().hasKey)
                    return fail("has a dictionary key without a value");
            } else if (!m_stack.empty()) {
                auto& parent = m_stack.back();
                if (parent.element == Element::Dictionary && !parent.hasKey)
                    return fail("has a dictionary value without a key");
                if (parent.element == Element::Plist && parent.hasValue)
                    return fail("holds more than one value");
            }

            if (element != Element::Key && m_depth > kMaximumPropertyListDepth)
                return fail("is nested too deeply");
            if (element == Element::Array || element == Element::Dictionary) {
                ++m_depth;
                m_stack.push_back(Container { .element = element });
                return true;
            }
            m_scalar = element;
            m_text.clear();
            return true;
        }

        bool endElement() { return m_scalar ? endScalar() : endContainer(); }

        bool endContainer()
        {
            auto container = std::move(m_stack.back());
            m_stack.pop_back();
            switch (container.element) {
            case Element::Array:
                --m_depth;
                return deliver(Value(std::move(container.elements)));
            case Element::Dictionary:
                --m_depth;
                if (container.hasKey)
                    return fail("has a dictionary key without a value");
                return deliver(Value(std::move(container.entries)));
            case Element::Plist:
                if (!container.hasValue)
                    return fail("holds no value");
                m_result = std::move(container.value);
                return true;
            default:
                return fail("is not a property list");
            }
        }

        bool endScalar()
        {
            auto element = *std::exchange(m_scalar, std::nullopt);
            switch (element) {
            case Element::Key: {
                auto& dictionary = m_stack.back();
                dictionary.key = std::move(m_text);
                dictionary.hasKey = true;
                m_text = {};
                return true;
            }
            case Element::String: {
                Value value(std::move(m_text));
                m_text = {};
                return deliver(std::move(value));
            }
            case Element::Integer:
                if (auto value = parseInteger(m_text))
                    return deliver(Value(static_cast<long long>(*value)));
                return fail("holds an integer that is not a whole number in the signed 64-bit range: \"" + excerpt() + "\"");
            case Element::Real:
                if (auto value = parseReal(m_text))
                    return deliver(Value(*value));
                return fail("holds a real that is not a number: \"" + excerpt() + "\"");
            case Element::Date:
                if (auto value = Date::fromISO8601(trimmed(m_text)))
                    return deliver(Value(*value));
                return fail("holds a date that is not a date: \"" + excerpt() + "\"");
            case Element::Data:
                if (auto value = base64Decoded(m_text, Base64Spaces::skipped))
                    return deliver(Value(std::move(*value)));
                return fail("holds data that is not base64");
            case Element::True:
            case Element::False:
                if (!trimmed(m_text).empty())
                    return fail("has text inside a <true> or <false>");
                return deliver(Value(element == Element::True));
            default:
                return fail("is not a property list");
            }
        }

        // The start of a refused text, for the error message.
        std::string excerpt() const
        {
            constexpr std::size_t kLength = 40;
            auto text = trimmed(m_text);
            return text.size() <= kLength ? std::string(text) : std::string(text.substr(0, kLength)) + "...";
        }

        bool deliver(Value value)
        {
            if (m_stack.empty()) {
                m_result = std::move(value);
                return true;
            }
            auto& parent = m_stack.back();
            switch (parent.element) {
            case Element::Array:
                parent.elements.push_back(std::move(value));
                return true;
            case Element::Dictionary: {
                // Keys written in order make each insertion cheap; a repeated key keeps its last
                // value, as other readers of the format do.
                auto entry = parent.entries.emplace_hint(parent.entries.end(), std::move(parent.key), Value());
                entry->second = std::move(value);
                parent.key = {};
                parent.hasKey = false;
                return true;
            }
            case Element::Plist:
                parent.value = std::move(value);
                parent.hasValue = true;
                return true;
            default:
                return fail("is not a property list");
            }
        }

        xmlParserCtxt* m_context;
        ElementNames m_names;
        std::vector<Container> m_stack;
        // Open arrays and dictionaries: the depth of a value that starts now.
        std::size_t m_depth { 0 };
        // The element whose text is being gathered, and its text.
        std::optional<Element> m_scalar;
        std::string m_text;
        std::optional<Value> m_result;
        std::string m_parserError;
        std::string m_error;
    };

    constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

    // Hands the parser the next of the bytes left in the view at `context`.
    int readPulledBytes(void* context, char* buffer, int length)
    {
        auto& unread = *static_cast<std::string_view*>(context);
        auto count = std::min(unread.size(), static_cast<std::size_t>(std::max(length, 0)));
        std::memcpy(buffer, unread.data(), count);
        unread.remove_prefix(count);
        return static_cast<int>(count);
    }

    void initializeLibxml()
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] { xmlInitParser(); });
    }

} // namespace

std::optional<Value> XMLPropertyListReader::read(std::span<const std::uint8_t> bytes)
{
    m_errorMessage.clear();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // '<' starts every tag, so a search that keys on it would stop at each one.
    std::boyer_moore_horspool_searcher declaration(kEntityDeclaration.begin(), kEntityDeclaration.end());
    if (std::search(text.begin(), text.end(), declaration) != text.end()) {
        m_errorMessage = "The XML property list declares an entity, which property lists never do";
        return std::nullopt;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        m_errorMessage = "The XML property list is too large";
        return std::nullopt;
    }
    if (hasOverlongTag(text)) {
        m_errorMessage = "The XML property list has a tag longer than " + std::to_string(kMaximumTagLength) + " bytes";
        return std::nullopt;
    }
    initializeLibxml();
    // UTF-8, its byte order mark skipped.
    std::string_view unread = text;
    if (unread.starts_with(kUTF8ByteOrderMark))
        unread.remove_prefix(kUTF8ByteOrderMark.size());
    // The parser pulls the bytes a few kilobytes at a time and lets go of what it has read. Given
    // the whole text in memory it first copied all of it: fresh memory to fault in for every
    // page of a large file, which made one long comment read at a quarter of the speed at 64 MiB.
    ParserContextPointer context(
        xmlCreateIOParserCtxt(nullptr, nullptr, &readPulledBytes, nullptr, &unread, XML_CHAR_ENCODING_NONE));
    if (!context) {
        m_errorMessage = "The XML property list could not be read: out of memory";
        return std::nullopt;
    }
    xmlCtxtUseOptions(context.get(), kParserOptions);
    // An encoding named so that the parser does not take another one from the first bytes (a
    // UTF-16 byte order mark).
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    if (!context->encoding)
        context->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    XMLParser parser(context.get());
    Value result;
    if (!parser.parse(result)) {
        m_errorMessage = parser.takeError();
        return std::nullopt;
    }
    return result;
}

} // namespace platform
