/*
 * Turns row descriptions, dictionaries with a "key", a "title" and options, into the cells of a
 * settings screen. The builders fill a cell from the stored value and give it a closure that
 * writes a change back, in many cases followed by updateDependentCells, which rebuilds the screen
 * when the row affects others. Closures that need the screen hold it weakly, since a change may
 * arrive after it has closed. Rows that edit a record use a getter and a setter: the record is
 * fetched anew, changed and handed back whole.
 */
#include "ui/editors/SettingsRows.h"

#include "ui/editors/WeakScreen.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/controls/KeyNames.h"
#include "ui/tables/KeysCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/SliderCell.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/TextViewCell.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vu {

namespace {

constexpr double kAppearanceUpdateDelay = 0.2;

std::string key(const platform::Dictionary& row)
{
    return rowString(row, "key");
}

std::string title(const platform::Dictionary& row)
{
    return localizedString(rowString(row, "title"));
}

std::optional<platform::KeyboardType> keyboardType(const platform::Dictionary& row)
{
    auto type = dictionaryInt("keyboardType", row);
    return type ? std::optional(static_cast<platform::KeyboardType>(*type)) : std::nullopt;
}

// The accessory row of a text: only for users who show keyboard attachments.
int keyboardAttachment(const platform::Dictionary& row, TableViewController& screen)
{
    auto* user = screen.user();
    if (!user || !boolFromValue(user->settings().valueForKey("showKeyboardAttachments")))
        return 0;
    return static_cast<int>(dictionaryInt("keyboardAttachment", row).value_or(0));
}

// All or nothing: a single element that is not text rejects the whole list, so an index into the
// result is also an index into the stored array, which stringListCells depends on. An empty array
// gives an empty list, not a missing one.
std::optional<std::vector<std::string>> texts(const platform::Value& value)
{
    auto* array = value.array();
    if (!array)
        return std::nullopt;
    std::vector<std::string> result;
    for (auto& element : *array) {
        if (!element.isString())
            return std::nullopt;
        result.push_back(*element.string());
    }
    return result;
}

// Asks the screen's user for the area's authentication; `passed` runs only when it succeeds,
// anything else rebuilds the screen so its controls show the stored values again.
void authenticateThen(const WeakScreen& weakScreen, const std::string& area, std::function<void()> passed)
{
    auto screen = weakScreen.lock();
    if (!screen || !screen->user()) {
        passed();
        return;
    }
    // The answer may come after the screen has closed, so the callback takes the weak reference
    // and not the locked one above.
    screen->user()->authenticate(screen.get(), area, [weakScreen, passed = std::move(passed)](AuthenticationResult result) {
        if (result == AuthenticationResult::authenticated) {
            passed();
            return;
        }
        if (auto screen = weakScreen.lock())
            screen->reloadSections();
    });
}

// One shared pending appearance update for the whole app.
std::unique_ptr<platform::Timer>& appearanceTimer()
{
    // Null means that no update is pending, which updateDependentCells tests before it starts a
    // timer.
    static std::unique_ptr<platform::Timer> timer;
    return timer;
}

} // namespace

std::string rowString(const platform::Dictionary& row, std::string_view key, std::string_view fallback)
{
    // Scalars of other kinds become text as well: an integer 12 gives "12" and a boolean gives
    // "true" or "false". A missing key and a value such as an array or a dictionary give the
    // fallback.
    auto* value = platform::find(row, key);
    if (!value)
        return std::string(fallback);
    if (auto* text = value->string())
        return *text;
    if (value->isBoolean())
        return value->boolValue() ? "true" : "false";
    if (value->isInteger())
        return std::to_string(value->integerValue());
    if (value->isReal())
        return fmt::format("{}", value->realValue());
    return std::string(fallback);
}

std::optional<std::string> rowLocalizedText(const platform::Dictionary& row, std::string_view key)
{
    auto* value = platform::find(row, key);
    if (!value || !value->isString())
        return std::nullopt;
    return localizedString(*value->string());
}

std::shared_ptr<TableViewCell> SettingsRows::switchCell(
    const Row& row, ReadBool read, WriteBool write, TableViewController& screen)
{
    auto rowKey = key(row);
    bool value = read(rowKey);
    // The area guards leaving the current state: switching off, or with a leading "-" switching on.
    auto area = std::make_shared<std::optional<std::string>>();
    if (auto* text = platform::find(row, "authenticate"); text && text->isString()) {
        std::string name = *text->string();
        bool guardsSwitchingOn = name.starts_with('-');
        if (guardsSwitchingOn)
            name.erase(0, 1);
        // Compares the guarded direction with the state at the start. For "name" the flag is
        // false, so a switch that starts on holds the area and asks when switched off. For "-name"
        // the flag is true, so one that starts off asks when switched on.
        if (guardsSwitchingOn != value)
            *area = name;
    }
    WeakScreen weakScreen(screen);
    return SwitchCell::make(title(row), value, [row, rowKey, write, area, weakScreen](bool on) {
        auto store = [row, rowKey, write, on, weakScreen] {
            auto screen = weakScreen.lock();
            if (!screen)
                return;
            // The write comes first because updateDependentCells may rebuild the sections, and the
            // new rows have to be built from the new value.
            write(rowKey, on);
            updateDependentCells(row, *screen);
        };
        if (!*area) {
            store();
            return;
        }
        authenticateThen(weakScreen, **area, [area, store] {
            // The closure shares this optional with the switch handler, so after one success the
            // same cell stores further changes without asking again.
            area->reset();
            store();
        });
    });
}

std::optional<std::vector<std::string>> SettingsRows::collectionValues(User* user, const std::string& collection)
{
    // An unknown collection gives nothing rather than an empty list, and popupCell then keeps the
    // values written in the row.
    if (!user || collection != "browserIds")
        return std::nullopt;
    return UserServices::current().browserIdTitles(*user);
}

std::shared_ptr<TableViewCell> SettingsRows::popupCell(
    const Row& row, ReadValue read, const ValuesProvider& provider, WriteValue write, TableViewController& screen)
{
    auto rowKey = key(row);
    std::vector<std::optional<std::string>> values;
    if (auto list = texts(platform::find(row, "values") ? *platform::find(row, "values") : platform::Value()))
        for (auto& value : *list)
            values.emplace_back(localizedString(value));
    std::optional<std::vector<PopupIcon>> icons;
    if (auto list = texts(platform::find(row, "icons") ? *platform::find(row, "icons") : platform::Value())) {
        icons.emplace();
        for (auto& name : *list)
            icons->emplace_back(name);
    }
    // The number stored for the first entry shown. It is subtracted when the stored value is read
    // and added back when a choice is written.
    auto firstIndex = dictionaryInt("firstIndex", row).value_or(0);
    // "maxValueCount" names another key, and the number stored there is the limit. A missing or
    // negative number counts as 0 and empties the list. With five values and a limit of 3 the last
    // two go, and a limit above the size changes nothing. Lists from a collection or a menu are
    // filled in later and are not cut.
    if (auto* limitKey = platform::find(row, "maxValueCount"); limitKey && limitKey->isString()) {
        auto limit = std::max<std::int64_t>(intFromValue(read(*limitKey->string())).value_or(0), 0);
        if (static_cast<std::int64_t>(values.size()) > limit)
            values.resize(static_cast<std::size_t>(limit));
        if (icons && static_cast<std::int64_t>(icons->size()) > limit)
            icons->resize(static_cast<std::size_t>(limit));
    }
    if (auto* collection = platform::find(row, "collection"); collection && collection->isString() && provider) {
        if (auto list = provider(*collection->string()))
            values.assign(list->begin(), list->end());
    }
    std::optional<std::vector<platform::Dictionary>> menu;
    if (auto* name = platform::find(row, "menu"); name && name->isString() && screen.user())
        menu = screen.user()->settings().choiceList(*name->string());
    // A menu from the user's settings replaces the values, icons and collection gathered so far.
    // Each entry adds exactly one value and one icon text, even when its title or icons are
    // missing, so that both lists keep the positions of the menu.
    if (menu) {
        values.clear();
        icons.emplace();
        for (auto& entry : *menu) {
            auto entryTitle = rowString(entry, "title");
            values.emplace_back(entryTitle.empty() ? std::nullopt : std::optional(entryTitle));
            std::string joined;
            if (auto names = texts(platform::find(entry, "icons") ? *platform::find(entry, "icons") : platform::Value()))
                joined = fmt::format("{}", fmt::join(*names, ","));
            // Several icon names travel as one text: "a" and "b" become "a,b", and an entry
            // without icons gets an empty text.
            icons->emplace_back(joined);
        }
    }

    auto stored = read(rowKey);
    std::optional<std::int64_t> selected;
    if (menu) {
        // Looks for the position of the stored value, not the value itself: if the third entry
        // holds the stored 50, the result is 2. The first match wins. Stored text is compared with
        // any value, a stored integer only with integers, and other kinds match nothing.
        for (std::size_t index = 0; index < menu->size() && !selected; ++index) {
            auto* value = platform::find((*menu)[index], "value");
            if (!value)
                continue;
            if (stored.isString() ? *value == stored : (stored.isInteger() && value->isInteger() && *value == stored))
                selected = static_cast<std::int64_t>(index);
        }
    }
    // Without a match a stored integer is itself taken as the position, and anything else counts
    // as 0.
    auto number = selected.value_or(stored.isInteger() ? stored.integerValue() : 0);
    // With a firstIndex of 1, a stored 0 is raised to 1 and shows entry 0, while a stored 3 shows
    // entry 2. Negative numbers are not raised, so -1 becomes -2 below.
    if (number >= 0 && number < firstIndex)
        number = firstIndex;
    int shown = static_cast<int>(number - firstIndex);
    std::optional<std::string> area;
    // The area is held only when an entry after the first is shown, so leaving the first entry
    // asks for nothing.
    if (auto* text = platform::find(row, "authenticate"); text && text->isString() && shown > 0)
        area = *text->string();
    bool disabled = dictionaryBool("disabled", row);

    WeakScreen weakScreen(screen);
    auto heldArea = std::make_shared<std::optional<std::string>>(std::move(area));
    return PopupCell::make(title(row), std::move(values), std::move(icons), shown, disabled,
        [row, rowKey, write, menu, firstIndex, shown, heldArea, weakScreen](int chosen) {
            auto store = [row, rowKey, write, menu, firstIndex, chosen, weakScreen] {
                auto screen = weakScreen.lock();
                if (!screen)
                    return;
                // Undoes the subtraction made for the shown index: with a firstIndex of 1,
                // choosing entry 2 gives position 3.
                auto position = chosen + firstIndex;
                if (menu) {
                    // Stays null when the position is outside the menu or the entry has no
                    // "value". A writer built on writeItemValue then erases the key.
                    platform::Value value;
                    if (position >= 0 && position < static_cast<std::int64_t>(menu->size()))
                        if (auto* entryValue = platform::find((*menu)[static_cast<std::size_t>(position)], "value"))
                            value = *entryValue;
                    write(rowKey, std::move(value));
                } else {
                    write(rowKey, position);
                }
                updateDependentCells(row, *screen);
            };
            // While the area is held, this cell has stored no other choice, so picking the entry
            // it was built with leaves the guarded state alone and needs no authentication.
            if (!*heldArea || chosen == shown) {
                store();
                return;
            }
            authenticateThen(weakScreen, **heldArea, [heldArea, store] {
                heldArea->reset();
                store();
            });
        });
}

std::shared_ptr<TableViewCell> SettingsRows::textFieldCell(
    const Row& row, ReadString read, WriteString write, TableViewController& screen)
{
    auto rowKey = key(row);
    std::optional<std::string> area;
    if (auto* text = platform::find(row, "authenticate"); text && text->isString())
        area = *text->string();
    WeakScreen weakScreen(screen);
    return LabelTextFieldCell::make(title(row), read(rowKey), rowLocalizedText(row, "placeholder"),
        dictionaryBool("secure", row), keyboardType(row), keyboardAttachment(row, screen), std::move(area),
        [row, rowKey, write, weakScreen](const std::string& text) {
            // Text that arrives after the screen has closed is dropped and not written.
            if (!weakScreen.lock())
                return;
            write(rowKey, text);
            // The dependent rows follow on the next turn, after the field has finished editing.
            platform::RunLoop::main().post([row, weakScreen] {
                if (auto screen = weakScreen.lock())
                    updateDependentCells(row, *screen);
            });
        });
}

std::shared_ptr<TableViewCell> SettingsRows::timeIntervalCell(
    const Row& row, ReadSeconds read, WriteSeconds write, TableViewController& screen)
{
    auto rowKey = key(row);
    std::optional<int> minuteInterval;
    if (auto interval = dictionaryInt("minuteInterval", row))
        minuteInterval = static_cast<int>(*interval);
    // A row that does not mention "always" counts as true, so it takes an explicit false to turn
    // it off.
    bool always = platform::find(row, "always") ? dictionaryBool("always", row) : true;
    WeakScreen weakScreen(screen);
    return TimeInputCell::make(title(row), minuteInterval, dictionaryBool("never", row), always,
        [row, rowKey, write, weakScreen](double seconds) {
            auto screen = weakScreen.lock();
            if (!screen)
                return;
            write(rowKey, seconds);
            updateDependentCells(row, *screen);
        },
        read(rowKey));
}

std::shared_ptr<TableViewCell> SettingsRows::sliderCell(const Row& row, TableViewController& screen)
{
    auto rowKey = key(row);
    auto integer = [&row](std::string_view name) -> std::optional<int> {
        auto* value = platform::find(row, name);
        if (!value || !value->isInteger())
            return std::nullopt;
        return static_cast<int>(value->integerValue());
    };
    std::optional<std::vector<int>> range;
    // The range needs both ends as integers. A row with only a "min" of 10 therefore gets 0 to
    // 1000, not 10 to 1000.
    if (auto least = integer("min"), greatest = integer("max"); least && greatest)
        range = std::vector { *least, *greatest };
    else
        range = std::vector { 0, 1000 };
    std::optional<std::vector<std::string>> icons;
    auto* minIcon = platform::find(row, "minIcon");
    auto* maxIcon = platform::find(row, "maxIcon");
    // The icons come as a pair, so a row that names just one of them shows neither.
    if (minIcon && minIcon->isString() && maxIcon && maxIcon->isString())
        icons = std::vector { *minIcon->string(), *maxIcon->string() };
    auto* user = screen.user();
    auto stored = user ? intFromValue(user->settings().valueForKey(rowKey)) : std::nullopt;
    WeakScreen weakScreen(screen);
    return SliderCell::make(title(row), static_cast<int>(stored.value_or(0)), std::move(range), std::move(icons),
        [row, rowKey, weakScreen](int value) {
            auto screen = weakScreen.lock();
            if (!screen || !screen->user())
                return;
            // This row has no write function of its own: it reads and writes the settings of the
            // screen's user directly, and without a user it starts at 0 and drops changes.
            screen->user()->settings().setValue(std::int64_t { value }, rowKey);
            updateDependentCells(row, *screen);
        });
}

std::shared_ptr<TableViewCell> SettingsRows::numberCell(
    const Row& row, std::int64_t value, bool allowsNegative, std::function<void(std::int64_t)> write)
{
    return NumberInputCell::make(title(row), value, allowsNegative, std::move(write));
}

std::shared_ptr<TableViewCell> SettingsRows::keysCell(const Row& row, ItemGetter getter, ItemSetter setter)
{
    auto record = getter ? getter() : platform::Dictionary {};
    // The key picks one of two forms: "modifiers" is a multiple choice stored as one number of
    // combined flags, and any other key is a single choice from the key names, stored as text
    // under "key".
    if (key(row) == "modifiers") {
        auto modifiers = dictionaryInt("modifiers", record).value_or(0);
        auto table = modifierKeys();
        std::vector<std::string> symbols;
        std::vector<int> chosen;
        for (std::size_t index = 0; index < table.size(); ++index) {
            symbols.emplace_back(table[index].symbol);
            // If the table held the flags 1, 2 and 4, a stored 5 would preselect the indexes 0 and
            // 2.
            if (modifiers & table[index].flag)
                chosen.push_back(static_cast<int>(index));
        }
        return KeysCell::make(std::move(symbols), std::move(chosen), true, [getter, setter](const std::vector<int>& rows) {
            auto table = modifierKeys();
            // Built from zero on each change: the rows 0 and 2 of such a table give 1 | 4 = 5.
            // With no row chosen, 0 is written and the key stays in the record, as writeItemValue
            // erases only for null.
            std::int64_t flags = 0;
            for (int index : rows) {
                if (index >= 0 && index < static_cast<int>(table.size()))
                    flags |= table[static_cast<std::size_t>(index)].flag;
            }
            writeItemValue(getter, setter, "modifiers", flags);
        });
    }
    auto table = keyNames();
    auto* stored = platform::find(record, "key");
    auto found = stored && stored->isString() ? std::ranges::find(table, *stored->string(), &KeyName::input) : table.end();
    std::vector<std::string> names;
    for (auto& entry : table)
        names.push_back(entry.name);
    // A missing or unknown key preselects the first name, the same entry that an empty or out of
    // range choice falls back to when writing.
    int chosen = found == table.end() ? 0 : static_cast<int>(found - table.begin());
    return KeysCell::make(std::move(names), { chosen }, false, [getter, setter](const std::vector<int>& rows) {
        auto table = keyNames();
        int index = rows.empty() ? 0 : rows.front();
        if (index < 0 || index >= static_cast<int>(table.size()))
            index = 0;
        writeItemValue(getter, setter, "key", table[static_cast<std::size_t>(index)].input);
    });
}

std::shared_ptr<TableViewCell> SettingsRows::textViewCell(
    const Row& row, ItemGetter getter, ItemSetter setter, TableViewController& screen)
{
    auto rowKey = key(row);
    auto height = platform::find(row, "height");
    std::optional<double> rowHeight;
    if (height && height->isNumber())
        rowHeight = height->realValue();
    return TextViewCell::make(readItemString(getter, rowKey), keyboardType(row), rowHeight,
        keyboardAttachment(row, screen), [getter, setter, rowKey](const std::string& text) {
            writeItemString(getter, setter, rowKey, text);
        });
}

SettingsRows::Cells SettingsRows::stringListCells(
    const Row& row, ItemGetter getter, ItemSetter setter, TableViewController& screen)
{
    auto rowKey = key(row);
    auto item = getter();
    auto list = texts(platform::find(item, rowKey) ? *platform::find(item, rowKey) : platform::Value());
    Cells cells;
    if (!list)
        return cells;
    // Makes one text field for each element. The closures keep the index and not the text, and
    // fetch the record at every call, so an edit in one field does not bring back old texts of the
    // others.
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto read = [getter, rowKey, index](const std::string&) -> std::optional<std::string> {
            auto item = getter();
            auto* list = platform::find(item, rowKey);
            if (!list || !list->array() || index >= list->array()->size() || !(*list->array())[index].isString())
                return std::nullopt;
            return *(*list->array())[index].string();
        };
        auto write = [getter, setter, rowKey, index](const std::string&, const std::string& text) {
            auto item = getter();
            auto* list = platform::find(item, rowKey);
            // The list may have become shorter since the cells were made, and a change to an
            // element that no longer exists is dropped.
            if (!list || !list->array() || index >= list->array()->size())
                return;
            // Works on a copy of the array, puts it in place of the old one and hands the whole
            // record to the setter, so the other elements and keys are kept.
            auto changed = *list->array();
            changed[index] = text;
            item.insert_or_assign(rowKey, std::move(changed));
            setter(std::move(item));
        };
        // textFieldCell passes the row's key to both functions, which ignore it because that key
        // names the whole list and not one element.
        cells.push_back(textFieldCell(row, read, write, screen));
    }
    return cells;
}

std::shared_ptr<TableViewCell> SettingsRows::buttonCell(const Row& row, ButtonHandler handler)
{
    std::optional<std::string> icon;
    if (auto* name = platform::find(row, "icon"); name && name->isString())
        icon = *name->string();
    auto rowKey = key(row);
    return ButtonCell::make(title(row), icon, [rowKey, handler = std::move(handler)](platform::Button& button) {
        // The handler may rebuild the screen, which releases this closure: run copies.
        auto run = handler;
        auto key = rowKey;
        if (run)
            run(key, button);
    });
}

void SettingsRows::updateDependentCells(const Row& dependentRow, TableViewController& screen)
{
    // The rebuild below releases the row's closures, which may hold the dictionary passed in.
    const Row row = dependentRow;
    for (auto dependent : { "updates", "shows", "hides", "hidesIfNotParam" }) {
        // The presence of a key counts, not its value, and one rebuild serves all four, so the
        // loop ends at the first one found.
        if (platform::find(row, dependent)) {
            screen.reloadSections();
            break;
        }
    }
    // A change made while a timer is pending joins that update and does not restart the delay, so
    // several quick changes lead to one.
    if (dictionaryBool("updatesAppearance", row) && !appearanceTimer()) {
        appearanceTimer() = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kAppearanceUpdateDelay), [] {
                // Clears the shared slot so that a later change can start a timer again. Left set,
                // the check above would skip every further update.
                appearanceTimer().reset();
                UserServices::current().applyWindowAppearance();
            });
    }
    if (dictionaryBool("updatesBrightness", row) && screen.user())
        platform::NotificationCenter::defaultCenter().post("brightnessChanged", screen.user());
}

bool SettingsRows::readItemBool(const ItemGetter& getter, const std::string& key)
{
    auto item = getter();
    auto* value = platform::find(item, key);
    // Only a stored boolean counts: a missing key, the integer 1 and the text "true" all read as
    // false.
    return value && value->isBoolean() && value->boolValue();
}

void SettingsRows::writeItemBool(const ItemGetter& getter, const ItemSetter& setter, const std::string& key, bool on)
{
    writeItemValue(getter, setter, key, on);
}

platform::Value SettingsRows::readItemValue(const ItemGetter& getter, const std::string& key)
{
    // The record is kept in a local because find returns a pointer into it, which has to stay
    // valid until the value has been copied out.
    auto item = getter();
    auto* value = platform::find(item, key);
    return value ? *value : platform::Value();
}

void SettingsRows::writeItemValue(
    const ItemGetter& getter, const ItemSetter& setter, const std::string& key, platform::Value value)
{
    // The record is fetched right before the change, so keys written by other rows since this cell
    // was made are kept.
    auto item = getter();
    // Null stands for no value and removes the key. False, 0 and an empty text are values and are
    // stored.
    if (value.isNull())
        item.erase(key);
    else
        item.insert_or_assign(key, std::move(value));
    setter(std::move(item));
}

std::optional<std::string> SettingsRows::readItemString(const ItemGetter& getter, const std::string& key)
{
    auto item = getter();
    auto* value = platform::find(item, key);
    return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
}

void SettingsRows::writeItemString(
    const ItemGetter& getter, const ItemSetter& setter, const std::string& key, const std::string& text)
{
    // Clearing a field therefore stores an empty text, and readItemString returns that text and
    // not a missing value.
    writeItemValue(getter, setter, key, text);
}

} // namespace vu
