/*
 * Converts between the text of a module file and the record dictionary the program works with.
 * Reading cuts the text at the end marker, takes the lines before it apart into the record and a
 * separate settings dictionary, and keeps what follows as code. Writing walks the same keys in the
 * other direction, so a change to how one side treats a key or separator needs the matching change
 * on the other. The helpers keep no state; those that read work on views into the caller's text
 * and copy what goes into the record.
 */
#include "models/siterules/ModuleFile.h"

#include "foundation/text/TextDecoding.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileSystem.h"
#include "foundation/rules/ModuleTypes.h"
#include "users/DictionaryReaders.h"

#include <charconv>
#include <vector>

namespace vu {

namespace {

    // Line breaks are not trimmed here, because parse has already split on them. The result points
    // into the given text.
    std::string_view trimmedHeaderText(std::string_view text)
    {
        auto isBlank = [](char character) { return character == ' ' || character == '\t'; };
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // Splits at each single character of the separators and keeps empty pieces: "a||b" split at
    // "|" gives "a", "" and "b", and an empty text gives one empty piece. The pieces are views, so
    // the text must outlive them.
    std::vector<std::string_view> splitModuleText(std::string_view text, std::string_view separators)
    {
        std::vector<std::string_view> pieces;
        while (true) {
            auto end = text.find_first_of(separators);
            pieces.push_back(text.substr(0, end));
            if (end == std::string_view::npos)
                return pieces;
            text.remove_prefix(end + 1);
        }
    }

    // An optional sign and digits only.
    std::optional<std::int64_t> moduleDecimal(std::string_view text)
    {
        // std::from_chars takes a minus but no plus, so a leading plus is removed first: "+5"
        // gives 5.
        if (text.starts_with('+'))
            text.remove_prefix(1);
        if (text.empty() || text.starts_with('+'))
            return std::nullopt;
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be used up, so "12a" gives nothing, as does a number too large for
        // 64 bits.
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return number;
    }

    platform::Array moduleTextArray(std::string_view text, std::string_view separator)
    {
        platform::Array array;
        // Pieces are stored untrimmed: "a, b" split at "," gives "a" and " b".
        for (auto piece : splitModuleText(text, separator))
            array.emplace_back(piece);
        return array;
    }

    // The language of a "title" or "valuetitles" part: the text after its first ".", else none.
    std::string settingLanguage(std::string_view subkey)
    {
        auto dot = subkey.find('.');
        return dot == std::string_view::npos ? std::string() : std::string(subkey.substr(dot + 1));
    }

    // Takes a "var" value apart into name and setting. "size;default=5;values=3|5" gives the name
    // "size" and a string setting with the default "5" and the values "3" and "5". Without a ";"
    // there is no declaration, and the caller must check the flag before using the result.
    std::pair<std::string, platform::Dictionary> parseSettingLine(std::string_view value, bool& declares)
    {
        auto pieces = splitModuleText(value, ";");
        declares = pieces.size() >= 2;
        if (!declares)
            return {};
        // The parts may come in any order, so the type and the default's text are just collected
        // in the loop. The default can be converted once the type is final.
        auto type = ModuleSettingType::string;
        std::optional<std::string> defaultText;
        std::optional<platform::Array> values;
        platform::Dictionary titles;
        platform::Dictionary valueTitles;
        for (std::size_t index = 1; index < pieces.size(); ++index) {
            auto equals = pieces[index].find('=');
            if (equals == std::string_view::npos)
                continue;
            // Lower-casing covers the language too: "Title.DE" is kept under "de". The value keeps
            // its case, and a further "=" stays in it, so "default=a=b" gives "a=b".
            auto subkey = platform::asciiLowercased(pieces[index].substr(0, equals));
            auto subvalue = pieces[index].substr(equals + 1);
            if (subkey == "type")
                type = moduleSettingTypeFromText(subvalue);
            else if (subkey == "default")
                defaultText = std::string(subvalue);
            else if (subkey == "values")
                values = moduleTextArray(subvalue, "|");
            else if (subkey.starts_with("title"))
                titles.insert_or_assign(settingLanguage(subkey), platform::Value(subvalue));
            else if (subkey.starts_with("valuetitles"))
                valueTitles.insert_or_assign(settingLanguage(subkey), moduleTextArray(subvalue, "|"));
        }
        platform::Dictionary setting { { "type", static_cast<int>(type) } };
        if (!titles.empty())
            setting.emplace("title", std::move(titles));
        if (values)
            setting.emplace("values", std::move(*values));
        if (!valueTitles.empty())
            setting.emplace("valueTitles", std::move(valueTitles));
        // A flag's default is true when its text begins with "t" or "T"; other texts or none give
        // false. Flags and integers thus get a default in every case, while the remaining types
        // have one only if the line gives it.
        if (isFlagSetting(type))
            setting.emplace("defaultValue", defaultText && platform::asciiLowercased(*defaultText).starts_with('t'));
        else if (type == ModuleSettingType::integer)
            setting.emplace("defaultValue", defaultText ? moduleDecimal(*defaultText).value_or(0) : 0);
        else if (defaultText)
            setting.emplace("defaultValue", *defaultText);
        return { std::string(pieces[0]), std::move(setting) };
    }

    // Applies one header line to the record. A later line replaces an earlier one with the same
    // key, and keys not named here are dropped. Unlike the parts of a setting, these keys are
    // compared with their case.
    void readHeaderLine(std::string_view key, std::string_view value, platform::Dictionary& record,
        platform::Dictionary& settings)
    {
        if (key == "id") {
            record.insert_or_assign("id", platform::Value(value));
        } else if (key == "icon" || key == "icon2x") {
            // Both icon keys fill the same entry, so the last line counts. If it can't be decoded,
            // the icon of an earlier line is removed too.
            if (auto icon = platform::base64Decoded(value))
                record.insert_or_assign("icon", std::move(*icon));
            else
                record.erase("icon");
        } else if (key == "version") {
            if (auto version = moduleDecimal(value))
                record.insert_or_assign("version", *version);
            else
                record.erase("version");
        } else if (key == "type") {
            record.insert_or_assign("category", static_cast<int>(moduleCategoryFromText(value)));
        } else if (key == "domains") {
            record.insert_or_assign("domains", moduleTextArray(value, ","));
        } else if (key.starts_with("title") || key.starts_with("description")) {
            // A dot separates the language: "title.de" goes under "de" in "titleLocalized", while
            // a key without a dot is stored as it stands.
            auto dot = key.find('.');
            if (dot == std::string_view::npos) {
                record.insert_or_assign(std::string(key), platform::Value(value));
                return;
            }
            auto localizedKey = std::string(key.substr(0, dot)) + "Localized";
            auto& entry = record[localizedKey];
            // The first language line finds a freshly made empty value here, which has to become a
            // dictionary before the entry can be added.
            if (!entry.isDictionary())
                entry = platform::Dictionary {};
            entry.dictionary()->insert_or_assign(std::string(key.substr(dot + 1)), platform::Value(value));
        } else if (key == "var") {
            bool declares = false;
            auto [name, setting] = parseSettingLine(value, declares);
            if (declares)
                settings.insert_or_assign(std::move(name), std::move(setting));
        }
    }

    std::string moduleText(const platform::Dictionary& record, std::string_view key)
    {
        return stringValueForKey(key, record, "");
    }

    void appendLocalizedLines(std::string& text, const platform::Dictionary& record, std::string_view key)
    {
        if (platform::find(record, key))
            text += "//" + std::string(key) + "=" + moduleText(record, key) + "\n";
        auto* localized = platform::find(record, std::string(key) + "Localized");
        if (!localized || !localized->dictionary())
            return;
        for (auto& [language, entry] : *localized->dictionary())
            text += "//" + std::string(key) + "." + language + "=" + std::string(entry.stringValue()) + "\n";
    }

    std::string joinedTexts(const platform::Value& list, std::string_view separator)
    {
        std::string joined;
        if (!list.array())
            return joined;
        for (std::size_t index = 0; index < list.array()->size(); ++index) {
            // Testing the index, not the joined text, keeps the separator after an empty first
            // entry: "" and "a" give "|a", which splits back into the same two.
            if (index > 0)
                joined += separator;
            joined += (*list.array())[index].stringValue();
        }
        return joined;
    }

    // Gives the text of a default whose kind fits the type; a text passes for every type. A
    // mismatch, such as an integer in a flag setting, gives an empty text.
    std::string settingDefaultPart(long long type, const platform::Value& value)
    {
        auto settingType = moduleSettingTypeFromRawValue(type);
        if (isFlagSetting(settingType) && value.isBoolean())
            return value.boolValue() ? "true" : "false";
        if (settingType == ModuleSettingType::integer && value.isInteger())
            return std::to_string(value.integerValue());
        if (value.isString())
            return *value.string();
        return {};
    }

    std::string settingLine(const std::string& name, const platform::Dictionary& setting)
    {
        std::string line = "//var=" + name;
        auto type = intValueForKey("type", setting, 0);
        // A type number without a name gets no type part, and parseSettingLine then reads the
        // setting as a string.
        if (auto typeName = moduleSettingTypeName(type))
            line += ";type=" + std::string(*typeName);
        if (auto* value = platform::find(setting, "defaultValue")) {
            // An empty text is a real default and is written as ";default=". An empty result from
            // another kind of value means there is nothing to write.
            if (auto text = settingDefaultPart(type, *value); !text.empty() || value->isString())
                line += ";default=" + text;
        }
        if (auto* values = platform::find(setting, "values"); values && values->array())
            line += ";values=" + joinedTexts(*values, "|");
        if (auto* titles = platform::find(setting, "valueTitles"); titles && titles->dictionary()) {
            for (auto& [language, list] : *titles->dictionary())
                line += ";valuetitles" + (language.empty() ? "" : "." + language) + "=" + joinedTexts(list, "|");
        }
        if (auto* titles = platform::find(setting, "title"); titles && titles->dictionary()) {
            // The empty language stands for the label without a dot: "Size" under "" and "Taille"
            // under "fr" give ";title=Size;title.fr=Taille". settingLanguage reads this back the
            // same way.
            for (auto& [language, label] : *titles->dictionary())
                line += ";title" + (language.empty() ? "" : "." + language) + "=" + std::string(label.stringValue());
        }
        return line + "\n";
    }

} // namespace

std::optional<platform::Dictionary> ModuleFile::parse(std::string_view text, std::optional<std::string> fileName)
{
    auto end = text.find(kEndMarker);
    if (end == std::string_view::npos || text.find(kStartMarker) == std::string_view::npos)
        return std::nullopt;
    platform::Dictionary record;
    if (fileName)
        record.emplace("file", std::move(*fileName));
    // The code begins right after the marker, including the line break that usually follows it.
    // text() relies on this.
    record.emplace("code", text.substr(end + kEndMarker.size()));
    record.emplace("enabled", true);
    platform::Dictionary settings;
    // Either character ends a line, so a "\r\n" leaves an extra empty line, which the "//" test
    // below skips.
    for (auto line : splitModuleText(text.substr(0, end), "\r\n")) {
        line = trimmedHeaderText(line);
        if (!line.starts_with("//"))
            continue;
        // The first "=" divides key and value, so the padding at the end of a Base64 icon stays in
        // the value. The start marker's line normally has no "=" and is skipped here.
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The line begins with "//", so the position of "=" is at least 2 and the subtraction
        // can't wrap. Trimming both sides makes "// id = abc" the same as "//id=abc".
        readHeaderLine(trimmedHeaderText(line.substr(2, equals - 2)), trimmedHeaderText(line.substr(equals + 1)),
            record, settings);
    }
    // The entry is set even when no variable was declared, so a parsed record has a settings
    // dictionary in every case.
    record.insert_or_assign("settings", std::move(settings));
    return record;
}

std::optional<platform::Dictionary> ModuleFile::read(
    const std::filesystem::path& file, std::optional<std::string> recordedFileName)
{
    auto data = platform::readFile(file);
    if (!data)
        return std::nullopt;
    auto text = decodeText(*data, platform::TextEncoding::utf8());
    if (!text)
        return std::nullopt;
    return parse(*text, std::move(recordedFileName));
}

std::string ModuleFile::text(const platform::Dictionary& record)
{
    std::string text = std::string(kStartMarker) + "\n";
    // The id line is written even when the record has no id; it is then empty.
    text += "//id=" + moduleText(record, "id") + "\n";
    if (platform::find(record, "category")) {
        auto category = intValueForKey("category", record, 0);
        text += "//type=" + std::string(moduleCategoryName(static_cast<int>(category)).value_or("")) + "\n";
    }
    if (auto* version = platform::find(record, "version"); version && version->isInteger())
        text += "//version=" + std::to_string(version->integerValue()) + "\n";
    if (auto* domains = platform::find(record, "domains"); domains && domains->array())
        text += "//domains=" + joinedTexts(*domains, ",") + "\n";
    // A module without an icon gets no icon line, which would read back as an icon of no bytes.
    if (auto* icon = platform::find(record, "icon"); icon && icon->data() && !icon->data()->empty())
        text += "//icon=" + platform::base64Encoded(*icon->data()) + "\n";
    appendLocalizedLines(text, record, "title");
    appendLocalizedLines(text, record, "description");
    if (auto* settings = platform::find(record, "settings"); settings && settings->dictionary()) {
        for (auto& [name, setting] : *settings->dictionary()) {
            if (setting.dictionary())
                text += settingLine(name, *setting.dictionary());
        }
    }
    // No line break is added after the marker, because the code already holds the one it was read
    // with. Adding one would make the code grow with each reading and writing.
    return text + std::string(kEndMarker) + moduleText(record, "code");
}

std::string ModuleFile::fileName(const platform::Dictionary& record)
{
    auto* file = platform::find(record, "file");
    return file && file->isString() ? *file->string() : std::string(kDefaultFileName);
}

} // namespace vu
