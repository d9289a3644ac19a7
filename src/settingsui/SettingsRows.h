#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Button;
}

namespace vu {

class ControllerCell;
class TableViewCell;

// The row builders of the settings panels. Each makes one row from a row description of a
// panel and binds it to a value through a pair of closures, so any list screen can show rows
// bound to the user's settings or to a record of its own. The closures hold the screen weakly:
// a change reported after the screen has gone writes nothing.
class SettingsRows {
public:
    using Row = platform::Dictionary;
    using Cells = std::vector<std::shared_ptr<TableViewCell>>;
    using ReadBool = std::function<bool(const std::string& key)>;
    using WriteBool = std::function<void(const std::string& key, bool)>;
    using ReadValue = std::function<platform::Value(const std::string& key)>;
    using WriteValue = std::function<void(const std::string& key, platform::Value)>;
    using ReadString = std::function<std::optional<std::string>(const std::string& key)>;
    using WriteString = std::function<void(const std::string& key, const std::string&)>;
    // (collection name) -> the texts to offer in place of the row's values, or nothing.
    using ValuesProvider = std::function<std::optional<std::vector<std::string>>(const std::string& collection)>;
    using ItemGetter = std::function<platform::Dictionary()>;
    using ItemSetter = std::function<void(platform::Dictionary)>;
    using ButtonHandler = std::function<void(const std::string& key, platform::Button&)>;
    // Makes the screen a controller row opens: (row, session id, qualifier).
    using ScreenMaker = std::function<std::shared_ptr<TableViewController>(
        const Row&, const std::optional<std::string>& sessionId, const std::string& text, TableViewController& from)>;

    // Type 1: "key", "title", "authenticate".
    static std::shared_ptr<TableViewCell> switchCell(const Row&, ReadBool, WriteBool, TableViewController&);
    // Type 2: "key", "title", "values", "icons", "firstIndex", "maxValueCount", "collection" (with a
    // provider), "menu", "authenticate", "disabled".
    static std::shared_ptr<TableViewCell> popupCell(
        const Row&, ReadValue, const ValuesProvider&, WriteValue, TableViewController&);
    // Type 3: "key", "title", "keyboardType", "secure", "placeholder", "authenticate",
    // "keyboardAttachment".
    static std::shared_ptr<TableViewCell> textFieldCell(const Row&, ReadString, WriteString, TableViewController&);
    // Type 9: a number row; negative numbers only when `allowsNegative`.
    static std::shared_ptr<TableViewCell> numberCell(
        const Row&, std::int64_t value, bool allowsNegative, std::function<void(std::int64_t)> write);
    // Type 22: the record's text under "key"; "height", "keyboardType", "keyboardAttachment".
    static std::shared_ptr<TableViewCell> textViewCell(const Row&, ItemGetter, ItemSetter, TableViewController&);
    // Type 21: a key combination of a keyboard shortcut record. The row of "modifiers" offers
    // the modifier keys for any combination and stores the sum of their flags; any other row
    // offers the keys a shortcut may use, one at a time, and stores the key's input under "key".
    static std::shared_ptr<TableViewCell> keysCell(const Row&, ItemGetter, ItemSetter);
    // Type 52: one text-field row per text of the record's list under "key".
    static Cells stringListCells(const Row&, ItemGetter, ItemSetter, TableViewController&);
    // Type 6: a button titled with "title" and showing "icon"; a tap reports "key" and the button.
    static std::shared_ptr<TableViewCell> buttonCell(const Row&, ButtonHandler);
    // Type 23, the settings of a module record (see ModuleFile): a section with the switch of
    // "enabled", then one of a row per declared setting in name order, by its kind (text,
    // password, switch, number or choice; language, last search term and device have none),
    // titled in the interface language. A change sets the setting's "value" and hands the record
    // to the setter.
    static std::vector<TableViewController::SectionEntry> moduleSettingsSections(ItemGetter, ItemSetter);

    // A row with "controller": opens the screen registered under that name, pushed on the
    // screen's navigation stack.
    static std::shared_ptr<ControllerCell> controllerCell(
        const Row&, const std::optional<std::string>& sessionId, const std::string& text, TableViewController&);

    // The sub-screens that controller rows open, by the row's "controller".
    static void registerScreen(std::string controller, ScreenMaker);

    // After a row wrote a value: rebuilds the screen when the row has "updates", "shows", "hides"
    // or "hidesIfNotParam"; "updatesAppearance" schedules one appearance update for the whole app,
    // "updatesBrightness" posts "brightnessChanged" with the screen's user.
    static void updateDependentCells(const Row&, TableViewController&);

    // The closures over a record: a reader of one key and a writer that copies the record, sets
    // (or, for no value, removes) the key and hands the copy to the setter.
    static bool readItemBool(const ItemGetter&, const std::string& key);
    static void writeItemBool(const ItemGetter&, const ItemSetter&, const std::string& key, bool);
    static platform::Value readItemValue(const ItemGetter&, const std::string& key);
    static void writeItemValue(const ItemGetter&, const ItemSetter&, const std::string& key, platform::Value);
    static std::optional<std::string> readItemString(const ItemGetter&, const std::string& key);
    static void writeItemString(const ItemGetter&, const ItemSetter&, const std::string& key, const std::string&);
};

// A row key read as text: a text as it is, a number as its decimal text, a Bool as "true" or
// "false"; the fallback for anything else.
std::string rowString(const platform::Dictionary&, std::string_view key, std::string_view fallback = {});
// The localized text of a text key, or nothing when the value is no text.
std::optional<std::string> rowLocalizedText(const platform::Dictionary&, std::string_view key);

} // namespace vu
