// The rows of a module's settings in the item editor (panel "ModuleConfigSettings").

#include "ui/editors/SettingsRows.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ModuleTypes.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "users/DictionaryReaders.h"

namespace vu {

namespace {

    // The entry of a dictionary by language code: the interface language's, else the one without
    // a language, else the first by code.
    const platform::Value* moduleEntryForLanguage(const platform::Value* entries, const std::string& language)
    {
        // A missing value, a value of another kind and an empty dictionary all give null, so the
        // last line can take the first entry unchecked. The result points into the caller's
        // dictionary and is valid only as long as that is.
        auto* dictionary = entries ? entries->dictionary() : nullptr;
        if (!dictionary || dictionary->empty())
            return nullptr;
        if (auto* entry = platform::find(*dictionary, language))
            return entry;
        if (auto* entry = platform::find(*dictionary, ""))
            return entry;
        return &dictionary->begin()->second;
    }

    // Confirmation and autorun settings have fixed titles, whatever their record says. Other types
    // prefer the record's own title: with language "de" and titles only for "en" and "fr", the
    // "en" one is used. If the entry found is no text, the type's general name stands in.
    std::string moduleSettingTitle(const platform::Dictionary& setting, ModuleSettingType type, const std::string& language)
    {
        switch (type) {
        case ModuleSettingType::confirmation:
            return localizedString("ModuleConfirmation");
        case ModuleSettingType::autorun:
            return localizedString("ModuleAutorun");
        default:
            break;
        }
        if (auto* title = moduleEntryForLanguage(platform::find(setting, "title"), language); title && title->isString())
            return *title->string();
        switch (type) {
        case ModuleSettingType::boolean:
            return "Bool";
        case ModuleSettingType::integer:
            return "Integer";
        case ModuleSettingType::select:
            return localizedString("Selection");
        case ModuleSettingType::password:
            return localizedString("Password");
        default:
            return localizedString("Text");
        }
    }

    // Sets the setting's value in the editor's record and stores the record.
    void storeModuleSettingValue(const SettingsRows::ItemGetter& getter, const SettingsRows::ItemSetter& setter,
        const std::string& name, platform::Value value)
    {
        // The record is fetched anew at each change, so values that other rows have stored since
        // this row was built are not overwritten with old ones.
        auto record = getter();
        auto* settings = platform::find(record, "settings");
        if (!settings || !settings->dictionary())
            return;
        // The edit is made in a copy, since `settings` points into the record whose entry the copy
        // replaces below.
        auto changed = *settings->dictionary();
        auto entry = changed.find(name);
        // When the setting has gone or is no dictionary, the setter is not called and the change
        // is dropped.
        if (entry == changed.end() || !entry->second.dictionary())
            return;
        // Only "value" is written; the setting's type, titles and default stay in the record.
        entry->second.dictionary()->insert_or_assign("value", std::move(value));
        record.insert_or_assign("settings", std::move(changed));
        setter(std::move(record));
    }

    std::shared_ptr<TableViewCell> moduleSettingRow(const std::string& name, const platform::Dictionary& setting,
        const std::string& language, const SettingsRows::ItemGetter& getter, const SettingsRows::ItemSetter& setter)
    {
        auto type = moduleSettingTypeFromRawValue(intValueForKey("type", setting, 0));
        auto title = moduleSettingTitle(setting, type, language);
        // A stored value hides the default even when its kind does not fit the type: the field is
        // then empty, the switch off or the number 0. Showing the default does not store it.
        const auto* current = platform::find(setting, "value");
        if (!current)
            current = platform::find(setting, "defaultValue");
        const auto& value = current ? *current : platform::Value::null();
        // The getter, setter and name are captured by copy because the row's handlers run long
        // after the references passed in here have ended.
        auto store = [getter, setter, name](platform::Value changed) {
            storeModuleSettingValue(getter, setter, name, std::move(changed));
        };
        switch (type) {
        case ModuleSettingType::string:
        case ModuleSettingType::password:
            return LabelTextFieldCell::make(title, value.isString() ? *value.string() : std::string(), title,
                type == ModuleSettingType::password, std::nullopt, -1, std::nullopt,
                [store](const std::string& text) { store(platform::Value(text)); });
        case ModuleSettingType::boolean:
        case ModuleSettingType::confirmation:
        case ModuleSettingType::autorun:
            // Only a Boolean true turns the switch on; an integer 1 shows as off.
            return SwitchCell::make(title, value.isBoolean() && value.boolValue(), [store](bool on) { store(platform::Value(on)); });
        case ModuleSettingType::integer:
            return NumberInputCell::make(title, value.isInteger() ? value.integerValue() : 0, true,
                [store](std::int64_t number) { store(platform::Value(number)); });
        case ModuleSettingType::select: {
            // The values are what gets stored, the choices further down what is shown; both lists
            // must keep the same order and length, as the chosen index is looked up in the values.
            std::vector<std::string> values;
            if (auto* list = platform::find(setting, "values"); list && list->array()) {
                for (auto& entry : *list->array())
                    values.emplace_back(entry.stringValue());
            } else {
                // Without an array of values the row still offers one choice, "-".
                values.emplace_back("-");
            }
            std::vector<std::optional<std::string>> choices;
            auto* titles = moduleEntryForLanguage(platform::find(setting, "valueTitles"), language);
            for (std::size_t index = 0; index < values.size(); ++index) {
                // Titles pair with values by position, and a value without a text title shows
                // itself: values "a", "b", "c" with titles "One", "Two" give the choices "One",
                // "Two", "c".
                const auto* choice = titles && titles->array() && index < titles->array()->size() ? &(*titles->array())[index] : nullptr;
                choices.emplace_back(choice && choice->isString() ? *choice->string() : values[index]);
            }
            // With values "low" and "high", a setting of "high" selects 1, while an unknown text
            // or a value of another kind selects 0. Nothing is stored until the user chooses.
            auto selected = value.isString() ? std::ranges::find(values, *value.string()) : values.end();
            return PopupCell::make(title, std::move(choices), std::nullopt,
                selected == values.end() ? 0 : static_cast<int>(selected - values.begin()), false,
                [store, values](int index) {
                    // The handler has its own copy of the values, and an index outside them stores
                    // nothing.
                    if (index >= 0 && index < static_cast<int>(values.size()))
                        store(platform::Value(values[static_cast<std::size_t>(index)]));
                });
        }
        // Settings of these types get no row; the caller leaves out a null result.
        case ModuleSettingType::language:
        case ModuleSettingType::lastSearchTerm:
        case ModuleSettingType::device:
            return nullptr;
        }
        // Reached only when the raw value matches none of the named types.
        return nullptr;
    }

} // namespace

std::vector<TableViewController::SectionEntry> SettingsRows::moduleSettingsSections(ItemGetter getter, ItemSetter setter)
{
    auto record = getter();
    auto language = interfaceLanguageCode();
    std::optional<std::string> description;
    auto* localized = platform::find(record, "descriptionLocalized");
    // Only the exact interface language counts here, with no fall back to another language as for
    // titles; the plain "description" is the next and last source.
    auto* entry = localized && localized->dictionary() ? platform::find(*localized->dictionary(), language) : nullptr;
    if (entry && entry->isString())
        description = *entry->string();
    else if (auto* text = platform::find(record, "description"); text && text->isString())
        description = *text->string();

    const platform::Dictionary* settings = nullptr;
    // One entry that is no dictionary rejects the whole set, which is why the loop below can
    // dereference each setting's dictionary unchecked. An empty set passes this test, so emptiness
    // is tested separately. The pointer refers to the local record and must not reach a handler.
    if (auto* value = platform::find(record, "settings"); value && value->dictionary()
        && std::ranges::all_of(*value->dictionary(), [](auto& entry) { return entry.second.isDictionary(); }))
        settings = value->dictionary();
    bool hasSettings = settings && !settings->empty();

    // The handler works on a freshly fetched record, not on the one read above, so it keeps what
    // the setting rows have stored meanwhile.
    auto enabled = SwitchCell::make(localizedString("ModuleEnabled"), dictionaryBool("enabled", record), [getter, setter](bool on) {
        auto changed = getter();
        changed.insert_or_assign("enabled", on);
        setter(std::move(changed));
    });
    std::vector<TableViewController::SectionEntry> sections;
    // With settings present the description is left for the section that holds their rows.
    sections.push_back({ std::nullopt, nullptr, hasSettings ? std::nullopt : description, { enabled } });
    if (!hasSettings)
        return sections;
    Cells rows;
    for (auto& [name, setting] : *settings) {
        if (auto row = moduleSettingRow(name, *setting.dictionary(), language, getter, setter))
            rows.push_back(std::move(row));
    }
    if (!rows.empty())
        sections.push_back({ std::nullopt, nullptr, description, std::move(rows) });
    return sections;
}

} // namespace vu
