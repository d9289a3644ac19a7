/*
 * Rebuilds a tree of plain values from a keyed archive, which stores its objects in one flat table
 * and links them by index. Parsing starts at the "root" entry of "$top" and follows each reference
 * into "$objects", converting as it goes. One conversion object carries the state of a run: the
 * table, the marks of the objects now being converted, and a count that bounds the work. What
 * cannot be converted is dropped from its parent and does not fail the whole.
 */
#include "models/downloads/KeyedArchiveParser.h"

#include "platform/foundation/PropertyList.h"

#include <vector>

namespace vu {

namespace {

    // Objects may refer to one object many times, so a small table can stand for an enormous
    // tree; conversion stops adding members beyond this many objects converted.
    constexpr std::size_t kMaximumConvertedObjects = 1'000'000;

    // Lives for one run, as its count is never reset. It refers to the object table without
    // copying it, so the table must outlive it.
    class ArchiveConversion {
    public:
        explicit ArchiveConversion(const platform::Array& objects)
            : m_objects(objects)
            , m_isOnPath(objects.size(), false)
        {
        }

        std::optional<platform::Value> convert(std::uint64_t index)
        {
            // The range check comes first because it guards the lookup of the mark. A marked
            // object is one that contains itself, directly or through others, and following it
            // would never end. Only indexes that pass both tests are counted.
            if (index >= m_objects.size() || m_isOnPath[index] || ++m_converted > kMaximumConvertedObjects)
                return std::nullopt;
            const auto& element = m_objects[index];
            const auto* fields = element.dictionary();
            if (!fields)
                return plainValue(element);
            // A class record turns into its name alone, so the "$class" member that refers to it
            // becomes a text.
            if (const auto* className = platform::find(*fields, "$classname"); className && className->string())
                return platform::Value(*className->string());
            if (!platform::find(*fields, "$class"))
                return std::nullopt;
            // The mark is set only while the object's members are converted. It is cleared
            // afterwards so that a second member may refer to the same object and get its own
            // copy.
            m_isOnPath[index] = true;
            auto result = convertArchivedObject(*fields);
            m_isOnPath[index] = false;
            return result;
        }

    private:
        static std::optional<platform::Value> plainValue(const platform::Value& element)
        {
            switch (element.type()) {
            case platform::Value::Type::String:
            case platform::Value::Type::Integer:
            case platform::Value::Type::Real:
            case platform::Value::Type::Boolean:
                return element;
            // Other kinds of elements, such as raw data, have no plain form here and are left out
            // by the caller.
            default:
                return std::nullopt;
            }
        }

        platform::Value convertArchivedObject(const platform::Dictionary& fields)
        {
            // Any object with an "NS.objects" list is treated as a collection: its members keep
            // their order, its other fields are ignored, and a member that fails is skipped, so
            // later ones move up.
            if (const auto* members = platform::find(fields, "NS.objects"); members && members->array()) {
                platform::Array array;
                for (const auto& member : *members->array()) {
                    auto index = KeyedArchiveParser::referenceNumber(member);
                    auto converted = index ? convert(*index) : std::nullopt;
                    if (converted)
                        array.push_back(std::move(*converted));
                }
                return platform::Value(std::move(array));
            }
            platform::Dictionary result;
            for (const auto& [key, value] : fields) {
                auto index = KeyedArchiveParser::referenceNumber(value);
                // Reached by values that cannot be an index, such as texts, reals and negative
                // integers. Of these only numbers under "MP" keys are kept; a real loses its
                // fraction, so 2.7 becomes 2.
                if (!index) {
                    // Numbers of the media library's members are unsigned; a Value keeps their bits.
                    if (key.starts_with("MP") && value.isNumber())
                        result.emplace(key,
                            value.isInteger() ? value : platform::Value(static_cast<long long>(value.realValue())));
                    continue;
                }
                auto converted = convert(*index);
                // Keyed archives stand for a null reference with the text "$null" in the table, so
                // such a member is left out like an absent one.
                if (converted && !(converted->string() && *converted->string() == "$null"))
                    result.emplace(key, std::move(*converted));
            }
            return platform::Value(std::move(result));
        }

        const platform::Array& m_objects;
        std::vector<bool> m_isOnPath;
        std::size_t m_converted { 0 };
    };

} // namespace

std::optional<platform::Value> KeyedArchiveParser::parseFile(const std::filesystem::path& file)
{
    // Each level is checked before it is used, since the file may be any property list: the
    // archive must be a dictionary with an "$objects" array and a "$top" dictionary.
    auto archive = platform::readKeyedArchiveFile(file);
    if (!archive || !archive->dictionary())
        return std::nullopt;
    const auto* objects = platform::find(*archive->dictionary(), "$objects");
    const auto* top = platform::find(*archive->dictionary(), "$top");
    if (!objects || !objects->array() || !top || !top->dictionary())
        return std::nullopt;
    const auto* root = platform::find(*top->dictionary(), "root");
    auto index = root ? referenceNumber(*root) : std::nullopt;
    if (!index)
        return std::nullopt;
    return convertObject(*index, *objects->array());
}

std::optional<platform::Value> KeyedArchiveParser::convertObject(std::uint64_t index, const platform::Array& objects)
{
    // Each call makes a new conversion, so marks and count start afresh.
    return ArchiveConversion(objects).convert(index);
}

std::optional<std::uint64_t> KeyedArchiveParser::referenceNumber(const platform::Value& value)
{
    if (auto reference = platform::keyedArchiveReference(value))
        return reference;
    // A negative number is refused before the cast, which would turn it into a huge index.
    if (value.isInteger() && value.integerValue() >= 0)
        return static_cast<std::uint64_t>(value.integerValue());
    return std::nullopt;
}

} // namespace vu
