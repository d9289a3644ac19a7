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
#include <libxml/xmlreader.h>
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
    constexpr int kParserOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;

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

    // The element names as the reader's dictionary holds them. The reader gives every name it
    // reads from that dictionary, so a name is known by its pointer alone: no text is compared
    // or measured for each element.
    class ElementNames {
    public:
        explicit ElementNames(xmlTextReader* reader)
        {
            for (std::size_t index = 0; index < std::size(kElements); ++index)
                m_names[index] = xmlTextReaderConstString(reader, reinterpret_cast<const xmlChar*>(kElements[index].first));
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

    // Decimal or "0x" hexadecimal, with an optional sign, within the signed 64-bit range.
    std::optional<std::int64_t> parseInteger(std::string_view text)
    {
        text = trimmed(text);
        bool isNegative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            isNegative = text.front() == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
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
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        if (text.empty() || text.front() == '+')
            return std::nullopt;
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    struct ReaderDeleter {
        void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
    };
    using ReaderPointer = std::unique_ptr<xmlTextReader, ReaderDeleter>;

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

    class XMLParser {
    public:
        explicit XMLParser(xmlTextReader* reader)
            : m_reader(reader)
            , m_names(reader)
        {
            xmlTextReaderSetStructuredErrorHandler(m_reader, &XMLParser::recordError, this);
        }

        bool parse(Value& result)
        {
            while (true) {
                int status = xmlTextReaderRead(m_reader);
                if (status < 0 || !m_parserError.empty())
                    return fail(m_parserError.empty() ? "is not well-formed XML" : "is not well-formed XML: " + m_parserError);
                if (status == 0)
                    break;
                if (!readNode())
                    return false;
            }
            if (!m_result)
                return fail("holds no value");
            result = std::move(*m_result);
            return true;
        }

        std::string takeError() { return std::move(m_error); }

    private:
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

        bool readNode()
        {
            switch (xmlTextReaderNodeType(m_reader)) {
            case XML_READER_TYPE_ELEMENT: {
                const xmlChar* name = xmlTextReaderConstName(m_reader);
                if (m_scalar)
                    return fail("has an element inside a <" + scalarName() + ">");
                auto element = m_names.elementNamed(name);
                if (element == Element::Unknown)
                    return fail("has an unknown element <" + std::string(reinterpret_cast<const char*>(name)) + ">");
                return startElement(element, xmlTextReaderIsEmptyElement(m_reader) == 1);
            }
            case XML_READER_TYPE_END_ELEMENT:
                return endElement();
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                return readText(reinterpret_cast<const char*>(xmlTextReaderConstValue(m_reader)));
            case XML_READER_TYPE_ENTITY_REFERENCE:
            case XML_READER_TYPE_ENTITY:
                return fail("refers to an entity");
            default:
                // The XML declaration, the document type, comments and processing instructions.
                return true;
            }
        }

        bool readText(const char* text)
        {
            std::string_view view = text ? text : "";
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

        bool startElement(Element element, bool isEmpty)
        {
            if (element == Element::Plist) {
                if (!m_stack.empty() || m_result)
                    return fail("has a <plist> inside a value");
                m_stack.push_back(Container { .element = Element::Plist });
                return isEmpty ? endContainer() : true;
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
                return isEmpty ? endContainer() : true;
            }
            m_scalar = element;
            m_text.clear();
            return isEmpty ? endScalar() : true;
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
                if (auto value = base64Decoded(m_text))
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

        xmlTextReader* m_reader;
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
    initializeLibxml();
    ReaderPointer reader(
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParserOptions));
    if (!reader) {
        m_errorMessage = "The XML property list could not be read: out of memory";
        return std::nullopt;
    }
    XMLParser parser(reader.get());
    Value result;
    if (!parser.parse(result)) {
        m_errorMessage = parser.takeError();
        return std::nullopt;
    }
    return result;
}

} // namespace platform
