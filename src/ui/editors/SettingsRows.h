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
class ViewController;
}

namespace vu {

class ControllerCell;
class User;
class TableViewCell;

// The row builders of the settings panels. Each makes one row from a row description of a
// panel and binds it to a value through a pair of closures, so any list screen can show rows
// bound to the user's settings or to a record of its own. The closures hold the screen weakly:
// a change reported after the screen has gone writes nothing.
class SettingsRows {
public:
    static constexpr std::string_view kSetupICloudAction = "SetupiCloud";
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
    using ReadSeconds = std::function<double(const std::string& key)>;
    using WriteSeconds = std::function<void(const std::string& key, double seconds)>;
    // Makes the screen a controller row opens: (row, the opening screen's session id and panel,
    // the opening screen); nothing opens nothing.
    using ScreenMaker = std::function<std::shared_ptr<platform::ViewController>(const Row&,
        const std::optional<std::string>& sessionId, const std::optional<std::string>& panelId, TableViewController& from)>;

    // Type 1: "key", "title", "authenticate".
    static std::shared_ptr<TableViewCell> switchCell(const Row&, ReadBool, WriteBool, TableViewController&);
    // Type 2: "key", "title", "values", "icons", "firstIndex", "maxValueCount", "collection" (with a
    // provider), "menu", "authenticate", "disabled".
    static std::shared_ptr<TableViewCell> popupCell(
        const Row&, ReadValue, const ValuesProvider&, WriteValue, TableViewController&);
    // The values provider of popups bound to the user's settings: for "browserIds" the titles of
    // the user's browser identities; nothing for another collection or without a user.
    static std::optional<std::vector<std::string>> collectionValues(User*, const std::string& collection);
    // Type 3: "key", "title", "keyboardType", "secure", "placeholder", "authenticate",
    // "keyboardAttachment".
    static std::shared_ptr<TableViewCell> textFieldCell(const Row&, ReadString, WriteString, TableViewController&);
    // Type 5: a time in seconds; "key", "title", "never", "always" (missing counts as true),
    // "minuteInterval".
    static std::shared_ptr<TableViewCell> timeIntervalCell(const Row&, ReadSeconds, WriteSeconds, TableViewController&);
    // Type 12: an integer setting of the screen's user; "key", "title", "min" and "max" (both
    // integers, else 0 to 1000), "minIcon" and "maxIcon" (both texts, else none).
    static std::shared_ptr<TableViewCell> sliderCell(const Row&, TableViewController&);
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

    // A row with "controller": titled with "title", showing the first image of "icon" and the
    // detail text of "key"; a tap opens the screen registered under the controller's name.
    static std::shared_ptr<ControllerCell> controllerCell(const Row&, const std::optional<std::string>& sessionId,
        const std::optional<std::string>& panelId, TableViewController&);

    // The sub-screens that controller rows open, by the row's "controller".
    static void registerScreen(std::string controller, ScreenMaker);
    static bool isScreenRegistered(std::string_view controller);
    // Makes the screen of the controller name and shows it from `from`: pushed when `from` sits
    // in a collapsed split view or shows a sub-panel (it has `panelId`), else placed in the detail
    // column of its split view; a root list outside a split view shows nothing.
    static void openSubScreen(const Row&, TableViewController& from, const std::optional<std::string>& sessionId,
        const std::optional<std::string>& panelId);

    // The rows that run the user's settings actions, bound to the screen's user. An action the
    // device cannot do (a system page it lacks) gives no row.
    // Type 4: "title", the detail text of "key", a button titled "action"; runs the action "key".
    static std::shared_ptr<TableViewCell> labelButtonCell(const Row&, TableViewController&);
    // Runs a named settings action for the screen's user: an action whose name contains "clear"
    // asks first when the user wants deletions confirmed; "SetupiCloud" first lets the person
    // choose the sync folder in the desktop's folder chooser (a cancel runs nothing). A success rebuilds the screen, so its
    // counts are current; the row's dependent updates run as soon as the action starts.
    static void performButtonAction(const std::string& action, TableViewController&, const Row&);
    // Type 6: a button running the action "key"; a success rebuilds the screen.
    static std::shared_ptr<TableViewCell> actionButtonCell(const Row&, TableViewController&);
    // Type 7: a row styled as a link with "title" and "icon", running the action "key".
    static std::shared_ptr<TableViewCell> actionLinkCell(const Row&, TableViewController&);
    // Type 18: the text "title"; nothing when "required" is false, asked of the account named by
    // "account" when the user has it, else as a condition of the user's settings.
    static std::shared_ptr<TableViewCell> infoRow(const Row&, TableViewController&);
    // The information row of a text, centred or not.
    static std::shared_ptr<TableViewCell> infoCell(const std::string& text, bool centered);
    // Type 19: exports ("action" "export", in any case) or imports the data kind "key" to or from
    // "source"; nothing without a "source".
    static std::shared_ptr<TableViewCell> exportImportCell(const Row&, TableViewController&);
    // Type 24: the entries of the choice list "menu"; choosing one stores its "value" under "key"
    // and rebuilds the screen.
    static std::shared_ptr<TableViewCell> deleteMenuCell(const Row&, TableViewController&);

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
