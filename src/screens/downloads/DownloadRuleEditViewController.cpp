/*
 * Edits one download rule held as a dictionary: a title, a match mode, a list of conditions and a
 * list of actions. buildSections turns it into cells, whose callbacks write changes back by the
 * entry's position in its list; adding or deleting an entry rebuilds the table so that the cells
 * hold fresh positions. The settings are written when the view has disappeared, which is why text
 * still being typed is collected before that. The finished handler then learns whether anything
 * changed.
 */
#include "screens/downloads/DownloadRuleEditViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "models/downloads/DocumentPicker.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/RuleOperators.h"
#include "ui/editors/FilterCheckPopupCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Window.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "ui/tables/FilterButtonCheckCheckCell.h"
#include "ui/tables/FilterCheckCheckCell.h"
#include "ui/tables/FilterPopupDateCell.h"
#include "ui/tables/FilterPopupTextfieldCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace vu {

namespace {

    constexpr double kRuleEditorPreferredWidth = 380;
    constexpr int kRuleSpacerHeader = 8;
    constexpr double kSwatchSide = 25;
    // A new date condition looks back two weeks.
    constexpr double kNewDateConditionAge = 1'209'600;
    constexpr std::string_view kConditionsKey = "rules";
    constexpr std::string_view kActionsKey = "actions";
    // The order matters: appendCondition switches on the position in this list, and the menu shows
    // the kinds in the same order.
    constexpr std::array<std::string_view, 7> kConditionKinds { "url", "name", "extension", "mime", "date", "size",
        "serverFileName" };
    // "move" has to stay first: showActionMenu may leave it out and then shifts the chosen row by
    // one.
    constexpr std::array<std::string_view, 8> kActionKinds { "move", "album", "filename", "backup", "export", "dropbox",
        "webdav", "label" };
    // The position is the colour number stored in a "label" action; 0 stands for no colour.
    constexpr std::array<std::string_view, 8> kColorLabelTitles { "None2", "Red", "Green", "Blue", "Yellow", "Purple",
        "Indigo", "Gray" };

    // A missing key and a value that is not text both read as "", so callers need no check of
    // their own.
    std::string ruleText(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->string() ? *value->string() : std::string();
    }

    // A missing key reads as false.
    bool ruleFlag(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->boolValue();
    }

    // Strips spaces, tabs and line breaks at both ends; those inside the text stay.
    std::string trimmedRuleText(std::string_view text)
    {
        auto isSpace = [](char character) {
            return character == ' ' || character == '\t' || character == '\n' || character == '\r';
        };
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

    // A base-10 integer with an optional sign; 0 for anything else.
    std::int64_t ruleInteger(std::string_view text)
    {
        // from_chars accepts a minus sign but not a plus, so the plus is removed by hand.
        if (text.starts_with('+'))
            text.remove_prefix(1);
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be a number: "12" gives 12, while "12KB" stops early and gives 0,
        // as does a number too large for 64 bits.
        return error == std::errc() && end == text.data() + text.size() ? value : 0;
    }

    // As strict as ruleInteger. from_chars also reads "inf" and "nan", which the isfinite test
    // turns into 0.
    double ruleSeconds(std::string_view text)
    {
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && std::isfinite(value) ? value : 0;
    }

    std::vector<PopupIcon> colorLabelSwatches()
    {
        std::vector<PopupIcon> swatches;
        for (std::size_t index = 0; index < kColorLabelTitles.size(); ++index) {
            // Index 0 has no colour and gets a clear swatch.
            auto color = index ? colorLabelColor(static_cast<int>(index)) : std::nullopt;
            // When no image can be made an empty icon takes its place, so the swatches stay in
            // step with the titles.
            if (auto swatch = swatchImage(color.value_or(platform::Color::clear()), kSwatchSide))
                swatches.emplace_back(std::move(swatch));
            else
                swatches.emplace_back(std::monostate {});
        }
        return swatches;
    }

} // namespace

// Works on a copy of the rule, so the settings stay untouched while it is edited. Without an index
// a new rule is begun. The anchor holds a plain pointer to this screen, and callbacks keep weak
// references to the anchor.
DownloadRuleEditViewController::DownloadRuleEditViewController(
    User& user, std::optional<std::size_t> index, FinishedHandler finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_anchor(std::make_shared<DownloadRuleEditViewController*>(this))
    , m_index(index)
    , m_finishedHandler(std::move(finishedHandler))
{
    // A new rule is not marked as modified: closing it untouched stores nothing.
    if (!index) {
        m_rule = { { "title", platform::Value(localizedString("Unnamed")) },
            { "id", platform::Value(User::makeIdentifier()) } };
    } else {
        auto rules = user.settings().downloadsSmartFolderRules();
        // An index past the end leaves the rule empty; it then gets an identifier below like a
        // stored rule without one.
        if (*index < rules.size())
            m_rule = rules[*index];
        if (ruleText(m_rule, "id").empty()) {
            // Stored once with an identifier, so that it is found again by it.
            m_rule["id"] = platform::Value(User::makeIdentifier());
            m_modified = true;
        }
    }
    setUser(&user);
    setTitle(localizedString("DownloadRules"));
}

// Clearing the pointer also covers a callback that has locked the anchor and so keeps it alive.
DownloadRuleEditViewController::~DownloadRuleEditViewController() { *m_anchor = nullptr; }

// Gives null once the screen is gone. The pointer does not keep the screen alive, so callbacks ask
// for it anew each time instead of storing it.
DownloadRuleEditViewController* DownloadRuleEditViewController::editor(const WeakEditor& weak)
{
    auto anchor = weak.lock();
    return anchor ? *anchor : nullptr;
}

void DownloadRuleEditViewController::configure() { setOptimalPreferredWidth(kRuleEditorPreferredWidth); }

// Returns a copy with everything but dictionaries left out. Callers rely on this when they
// dereference dictionary() unchecked, and the positions used throughout count within this filtered
// list.
platform::Array DownloadRuleEditViewController::list(std::string_view key) const
{
    platform::Array entries;
    if (const auto* value = platform::find(m_rule, key); value && value->array()) {
        for (const auto& entry : *value->array()) {
            if (entry.dictionary())
                entries.push_back(entry);
        }
    }
    return entries;
}

// Replaces the whole list. Since callers start from list(), stray values that are not dictionaries
// disappear with the first change.
void DownloadRuleEditViewController::storeList(std::string_view key, platform::Array entries)
{
    m_rule[std::string(key)] = platform::Value(std::move(entries));
    setModified();
}

// Copies the entry, lets the caller change the copy, and puts it back. A position past the end is
// ignored, so the change is called at most once. The table is not reloaded, because the cell that
// reported the change already shows it; a caller whose cell does not must reload itself.
void DownloadRuleEditViewController::changeEntry(
    std::string_view key, std::size_t position, const std::function<void(platform::Dictionary&)>& change)
{
    auto entries = list(key);
    if (position >= entries.size())
        return;
    auto record = *entries[position].dictionary();
    change(record);
    entries[position] = platform::Value(std::move(record));
    storeList(key, std::move(entries));
}

// Builds the table afresh from m_rule. The callbacks hold the weak anchor, not the screen, so the
// cells do not keep their own screen alive.
void DownloadRuleEditViewController::buildSections()
{
    auto weak = WeakEditor(m_anchor);
    int section = addSection();
    addCell(LabelTextFieldCell::make(localizedString("Title"), ruleText(m_rule, "title"), localizedString("Title"),
                false, std::nullopt, -1, std::nullopt,
                [weak](const std::string& text) {
                    auto* screen = editor(weak);
                    // A field reporting the text it was given must not mark the rule as modified.
                    if (!screen || text == ruleText(screen->m_rule, "title"))
                        return;
                    screen->m_rule["title"] = platform::Value(text);
                    screen->setModified();
                }),
        section);

    section = addSection(localizedString("Rules"));
    const auto* matchOne = platform::find(m_rule, "matchOne");
    // Anything but a stored boolean true means that all conditions have to match.
    bool isMatchOne = matchOne && matchOne->isBoolean() && matchOne->boolValue();
    addCell(PopupCell::make(localizedString("MatchingRules"),
                { localizedString("MatchAll"), localizedString("MatchOne") }, std::nullopt, isMatchOne ? 1 : 0, false,
                [weak](int index) {
                    if (auto* screen = editor(weak)) {
                        screen->m_rule["matchOne"] = platform::Value(index == 1);
                        screen->setModified();
                    }
                }),
        section);

    section = addSection(std::nullopt, nullptr, std::nullopt, kRuleSpacerHeader);
    auto conditions = list(kConditionsKey);
    for (std::size_t position = 0; position < conditions.size(); ++position) {
        // An entry without a cell stays in the rule and keeps its position. In the list url,
        // unknown, date, the date is the second row but is still addressed as position 2.
        if (auto cell = conditionCell(*conditions[position].dictionary(), position))
            addCell(std::move(cell), section);
    }

    section = addSection(std::nullopt, nullptr, localizedString("DownloadRulesDescription"), kRuleSpacerHeader);
    addCell(ButtonCell::make(localizedString("AddRule"), std::string("plus.circle"),
                [weak](platform::Button& button) {
                    if (auto* screen = editor(weak))
                        screen->showConditionMenu(std::static_pointer_cast<platform::View>(button.shared_from_this()));
                }),
        section);

    section = addSection(localizedString("Actions"));
    auto actions = list(kActionsKey);
    for (std::size_t position = 0; position < actions.size(); ++position) {
        // As with the conditions, an action without a cell, such as "move" when there are no
        // folders, is hidden but not removed.
        if (auto cell = actionCell(*actions[position].dictionary(), position))
            addCell(std::move(cell), section);
    }

    section = addSection(std::nullopt, nullptr, std::nullopt, kRuleSpacerHeader);
    addCell(ButtonCell::make(localizedString("AddAction"), std::string("plus.circle"),
                [weak](platform::Button& button) {
                    if (auto* screen = editor(weak))
                        screen->showActionMenu(std::static_pointer_cast<platform::View>(button.shared_from_this()));
                }),
        section);
}

// Makes the cell that suits the condition's key, or returns null for a key it does not know. Each
// callback captures the position, which holds until the list gains or loses an entry.
std::shared_ptr<TableViewCell> DownloadRuleEditViewController::conditionCell(
    const platform::Dictionary& condition, std::size_t position)
{
    auto weak = WeakEditor(m_anchor);
    auto key = ruleText(condition, "key");
    auto storedOperator = ruleText(condition, "operator");
    auto value = ruleText(condition, "value");
    std::shared_ptr<TableViewCell> cell;
    if (key == "url" || key == "name" || key == "extension" || key == "mime" || key == "size") {
        bool isSize = key == "size";
        auto choices = isSize ? sizeRuleOperators() : textRuleOperators();
        // An operator that is not among the choices shows the first one; the stored operator stays
        // until the person changes the cell.
        auto selected = static_cast<int>(operatorChoiceIndex(choices, storedOperator).value_or(0));
        // Sizes are stored in bytes and shown in KB: a stored 102400 appears as 100, and the
        // callback multiplies 100 by 1024 again.
        auto shown = isSize ? std::to_string(ruleInteger(value) / 1024) : value;
        cell = FilterPopupTextfieldCell::makeCell(localizedString(isSize ? "SizeInKB" : key), operatorTitles(choices),
            selected, shown, [weak, position, isSize, choices](int operatorIndex, const std::string& text) {
                auto* screen = editor(weak);
                // The index is checked against the captured choices, the same list the popup was
                // built from.
                if (!screen || operatorIndex < 0 || static_cast<std::size_t>(operatorIndex) >= choices.size())
                    return;
                auto typed = trimmedRuleText(text);
                // Size text that is not a whole number is stored as "0".
                auto stored = isSize ? std::to_string(ruleInteger(typed) * 1024) : typed;
                screen->changeEntry(kConditionsKey, position, [&](platform::Dictionary& record) {
                    record["operator"]
                        = platform::Value(std::string(choices[static_cast<std::size_t>(operatorIndex)].value));
                    record["value"] = platform::Value(stored);
                });
            });
    } else if (key == "date") {
        // The popup offers two operators, so "lastXDays" is shown as a since date and any other
        // operator as an until date. A change in the cell stores "sinceDate" or "beforeDate".
        int selected = storedOperator == "sinceDate" || storedOperator == "lastXDays" ? 0 : 1;
        cell = FilterPopupDateCell::make(
            localizedString("date"), { localizedString("SinceDate"), localizedString("UntilDate") }, selected,
            [weak, position](int operatorIndex, double date) {
                if (auto* screen = editor(weak)) {
                    screen->changeEntry(kConditionsKey, position, [&](platform::Dictionary& record) {
                        record["operator"]
                            = platform::Value(std::string(operatorIndex == 0 ? "sinceDate" : "beforeDate"));
                        // Stored as text in whole seconds, which ruleSeconds reads back: 1234.6
                        // becomes "1235".
                        record["value"] = platform::Value(fmt::format("{:.0f}", std::round(date)));
                    });
                }
            },
            ruleSeconds(value));
    } else if (key == "serverFileName") {
        // The operator alone carries the answer, "=" for yes and "!=" for no; this kind has no
        // value.
        cell = PopupCell::make(localizedString("serverFileName"), { localizedString("Yes"), localizedString("No") },
            std::nullopt, storedOperator == "=" ? 0 : 1, false, [weak, position](int index) {
                if (auto* screen = editor(weak)) {
                    screen->changeEntry(kConditionsKey, position, [&](platform::Dictionary& record) {
                        record["operator"] = platform::Value(std::string(index == 0 ? "=" : "!="));
                    });
                }
            });
    }
    // One place attaches the delete handler for all kinds; an unknown key leaves the cell null.
    if (cell) {
        cell->setDeleteHandler([weak, position] {
            if (auto* screen = editor(weak))
                screen->deleteEntry(std::string(kConditionsKey), position);
        });
    }
    return cell;
}

// Lists the folders directly below the root, not those nested deeper, as title and icon records
// for the popup. Without a user or a root the list is empty, and both actionCell and
// showActionMenu take that as a sign to hide "move".
std::vector<platform::Dictionary> DownloadRuleEditViewController::moveDestinations(User* user)
{
    std::vector<platform::Dictionary> folders;
    auto root = user ? user->downloadManager().rootFolder() : nullptr;
    if (!root)
        return folders;
    for (const auto& entry : root->files()) {
        if (entry->isFolder())
            folders.push_back(
                { { "title", platform::Value(entry->name()) }, { "icon", platform::Value(std::string("folder")) } });
    }
    return folders;
}

// Counterpart of conditionCell for actions. Returns null for an unknown key, and for "move" while
// there is no folder to move to.
std::shared_ptr<TableViewCell> DownloadRuleEditViewController::actionCell(
    const platform::Dictionary& action, std::size_t position)
{
    auto weak = WeakEditor(m_anchor);
    auto key = ruleText(action, "key");
    bool confirmation = ruleFlag(action, "confirmation");
    bool deleteWhenFinished = ruleFlag(action, "deleteWhenFinished");
    // Shared by the cells with two check marks; the first has to be the confirmation and the
    // second the deletion, the order in which those cells receive them.
    auto storeChecks = [weak, position](bool first, bool second) {
        if (auto* screen = editor(weak)) {
            screen->changeEntry(kActionsKey, position, [&](platform::Dictionary& record) {
                record["confirmation"] = platform::Value(first);
                record["deleteWhenFinished"] = platform::Value(second);
            });
        }
    };
    std::shared_ptr<TableViewCell> cell;
    if (key == "move") {
        auto folders = moveDestinations(user());
        if (folders.empty())
            return nullptr;
        auto destination = ruleText(action, "destination");
        // A destination that matches no folder shows the first one; the record changes when the
        // cell reports a choice.
        int selected = 0;
        for (std::size_t index = 0; index < folders.size(); ++index) {
            if (ruleText(folders[index], "title") == destination) {
                selected = static_cast<int>(index);
                break;
            }
        }
        // The callback keeps the folder list it was built with, so an index means the folder that
        // was shown even if the downloads have changed since.
        cell = FilterCheckPopupCell::make(localizedString("MoveFile"), folders, selected,
            localizedString("Confirmation"), confirmation, [weak, position, folders](bool isOn, int index) {
                auto* screen = editor(weak);
                if (!screen || index < 0 || static_cast<std::size_t>(index) >= folders.size())
                    return;
                screen->changeEntry(kActionsKey, position, [&](platform::Dictionary& record) {
                    record["confirmation"] = platform::Value(isOn);
                    record["destination"]
                        = platform::Value(ruleText(folders[static_cast<std::size_t>(index)], "title"));
                });
            });
    } else if (key == "album" || key == "dropbox" || key == "webdav") {
        // For these kinds the key is also the text key of the title.
        cell = FilterCheckCheckCell::make(localizedString(key), localizedString("Confirmation"), confirmation,
            localizedString("DeleteWhenFinished"), deleteWhenFinished, storeChecks);
    } else if (key == "export") {
        cell = FilterButtonCheckCheckCell::make(
            localizedString("Export"), exportDestinationText(platform::find(action, "destinationData")),
            localizedString("Confirmation"), confirmation, localizedString("DeleteWhenFinished"), deleteWhenFinished,
            [weak, position](platform::Button&) {
                if (auto* screen = editor(weak))
                    screen->chooseExportFolder(position);
            },
            storeChecks);
    } else if (key == "filename") {
        // Renaming has no options, so the cell just shows the title and can be deleted.
        cell = LabelDetailCell::make(localizedString("Rename"), std::string(), nullptr);
    } else if (key == "backup") {
        cell = SwitchCell::make(
            localizedString("IncludeInBackup"), ruleFlag(action, "value"), [weak, position](bool isOn) {
                if (auto* screen = editor(weak))
                    screen->changeEntry(kActionsKey, position,
                        [&](platform::Dictionary& record) { record["value"] = platform::Value(isOn); });
            });
    } else if (key == "label") {
        std::vector<std::optional<std::string>> titles;
        for (auto title : kColorLabelTitles)
            titles.emplace_back(localizedString(title));
        // The colour is stored as the text of its position in kColorLabelTitles. A missing or
        // unreadable one becomes 0, no colour.
        cell = PopupCell::make(localizedString("Label"), std::move(titles), colorLabelSwatches(),
            static_cast<int>(ruleInteger(ruleText(action, "color"))), false, [weak, position](int index) {
                if (auto* screen = editor(weak)) {
                    screen->changeEntry(kActionsKey, position, [&](platform::Dictionary& record) {
                        record["color"] = platform::Value(std::to_string(index));
                    });
                }
            });
    }
    if (cell) {
        cell->setDeleteHandler([weak, position] {
            if (auto* screen = editor(weak))
                screen->deleteEntry(std::string(kActionsKey), position);
        });
    }
    return cell;
}

// Makes a short name for the folder behind the stored bookmark. Missing data and a bookmark that
// no longer resolves both give "--".
std::string DownloadRuleEditViewController::exportDestinationText(const platform::Value* destinationData)
{
    const auto* data = destinationData ? destinationData->data() : nullptr;
    auto folder = data ? platform::resolveBookmarkData(*data) : std::nullopt;
    if (!folder)
        return "--";
    auto path = folder->generic_string();
    constexpr std::string_view kCloudFolder = "/Vidazi Documents/";
    auto found = path.find(kCloudFolder);
    // A folder outside the cloud location gets a general text instead of its path.
    if (found == std::string::npos)
        return localizedString("AppSelected");
    auto rest = path.substr(found + kCloudFolder.size());
    // Keeps the first path component after the cloud folder, then what follows its last "~":
    // "iCloud~org~Notes/Inbox" is cut to "iCloud~org~Notes" and then "Notes", shown as "Notes
    // (iCloud)". Without a slash find returns npos and the whole text stays.
    rest = rest.substr(0, rest.find('/'));
    if (auto tilde = rest.rfind('~'); tilde != std::string::npos)
        rest = rest.substr(tilde + 1);
    return rest + " (iCloud)";
}

// The titles follow kConditionKinds, so the chosen row is passed to appendCondition unchanged.
void DownloadRuleEditViewController::showConditionMenu(const std::shared_ptr<platform::View>& sender)
{
    std::vector<std::string> titles;
    for (auto kind : kConditionKinds)
        titles.push_back(localizedString(kind));
    // The menu holds the screen until it closes, as the person is still adding to it.
    auto self = std::static_pointer_cast<DownloadRuleEditViewController>(shared_from_this());
    PopupMenuController::present(popupItems(titles), std::nullopt, std::nullopt, std::nullopt, sender, std::nullopt,
        *this, -1, [self](int row, std::optional<int>) { self->appendCondition(row); });
}

// Adds a condition with starting values that conditionCell can show at once, then reloads the
// table to give it a row.
void DownloadRuleEditViewController::appendCondition(int kind)
{
    if (kind < 0 || static_cast<std::size_t>(kind) >= kConditionKinds.size())
        return;
    platform::Dictionary condition { { "key",
        platform::Value(std::string(kConditionKinds[static_cast<std::size_t>(kind)])) } };
    // Leaves "value" out altogether when none is given, as for "serverFileName".
    auto set = [&](std::string op, std::optional<std::string> value) {
        condition["operator"] = platform::Value(std::move(op));
        if (value)
            condition["value"] = platform::Value(std::move(*value));
    };
    // The case numbers are positions in kConditionKinds; a kind inserted there shifts the ones
    // after it.
    switch (kind) {
    case 0:
    case 1:
        set("match", "*");
        break;
    case 2:
        set("=", "ext");
        break;
    case 3:
        set("match", "*/*");
        break;
    // The age is 14 days of 86,400 seconds, taken from the current time. The format matches what
    // the date cell writes.
    case 4:
        set("sinceDate",
            fmt::format(
                "{:.0f}", std::round(platform::Date::now().timeIntervalSinceReferenceDate() - kNewDateConditionAge)));
        break;
    // In bytes, so the cell shows 100 KB.
    case 5:
        set(">", "102400");
        break;
    default:
        set("=", std::nullopt);
        break;
    }
    auto entries = list(kConditionsKey);
    entries.emplace_back(std::move(condition));
    storeList(kConditionsKey, std::move(entries));
    reloadSections();
}

void DownloadRuleEditViewController::showActionMenu(const std::shared_ptr<platform::View>& sender)
{
    // Taken once and captured below, so the row is translated by the state in which the menu was
    // built, even if folders appear meanwhile.
    bool offersMove = !moveDestinations(user()).empty();
    std::vector<std::string> titles;
    for (auto kind : kActionKinds) {
        if (kind != "move" || offersMove)
            titles.push_back(localizedString(kind));
    }
    auto self = std::static_pointer_cast<DownloadRuleEditViewController>(shared_from_this());
    // With "move" hidden the rows start at "album", so row 2, "backup", becomes kind 3 in
    // kActionKinds.
    PopupMenuController::present(popupItems(titles), std::nullopt, std::nullopt, std::nullopt, sender, std::nullopt,
        *this, -1, [self, offersMove](int row, std::optional<int>) { self->appendAction(offersMove ? row : row + 1); });
}

// Adds an action whose fields start with defaults chosen by key, then reloads the table to give it
// a row.
void DownloadRuleEditViewController::appendAction(int kind)
{
    if (kind < 0 || static_cast<std::size_t>(kind) >= kActionKinds.size())
        return;
    auto key = std::string(kActionKinds[static_cast<std::size_t>(kind)]);
    platform::Dictionary action { { "key", platform::Value(key) } };
    if (key == "move" || key == "export")
        action["destination"] = platform::Value(std::string());
    // Actions that hand the file on can ask for confirmation first.
    if (key != "filename" && key != "backup" && key != "label")
        action["confirmation"] = platform::Value(false);
    // "move" is excepted here too: it has a confirmation but no option to delete the file when
    // finished.
    if (key != "filename" && key != "backup" && key != "label" && key != "move")
        action["deleteWhenFinished"] = platform::Value(false);
    // Starts from the user's general backup setting, or false without a user.
    if (key == "backup")
        action["value"] = platform::Value(user() && user()->settings().boolForKey("downloadsIncludedInBackup"));
    if (key == "label")
        action["color"] = platform::Value(std::string("0"));
    auto entries = list(kActionsKey);
    entries.emplace_back(std::move(action));
    storeList(kActionsKey, std::move(entries));
    reloadSections();
}

void DownloadRuleEditViewController::chooseExportFolder(std::size_t position)
{
    // The shared picker chooses one folder; what it reports goes to this action.
    DocumentPicker::shared()->pickDocuments({ std::string(platform::kTypeFolder) }, false,
        [weak = WeakEditor(m_anchor), position](std::optional<std::vector<std::filesystem::path>> folders) {
            if (auto* screen = editor(weak))
                screen->storeExportFolder(position, folders);
        });
}

void DownloadRuleEditViewController::storeExportFolder(
    std::size_t position, const std::optional<std::vector<std::filesystem::path>>& folders)
{
    // No folder chosen: the earlier destination stays.
    if (!folders || folders->empty())
        return;
    // An empty bookmark removes the old one, so the cell shows "--" rather than the previous
    // folder. Moving it inside the callback is fine because changeEntry calls it at most once.
    auto bookmark = platform::bookmarkData(folders->front());
    changeEntry(kActionsKey, position, [&](platform::Dictionary& record) {
        if (bookmark.empty())
            record.erase("destinationData");
        else
            record["destinationData"] = platform::Value(std::move(bookmark));
    });
    // The folder's name is worked out while the cell is built, so the cell has to be rebuilt to
    // show it.
    reloadSections();
}

// Removes the entry from the rule at once but reloads the table a turn of the main loop later. The
// reload is needed for more than looks: after deleting position 0, the former entry 1 is at 0
// while its cell still holds 1.
void DownloadRuleEditViewController::deleteEntry(const std::string& listKey, std::size_t position)
{
    auto entries = list(listKey);
    if (position >= entries.size())
        return;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
    storeList(listKey, std::move(entries));
    // The table finishes its own deletion first.
    platform::RunLoop::main().post([weak = WeakEditor(m_anchor)] {
        if (auto* screen = editor(weak))
            screen->reloadSections();
    });
}

void DownloadRuleEditViewController::endTextEditing()
{
    // A field still being typed in hands its text to the rule before the rule is stored.
    FirstResponderFinder finder;
    finder.checkForFirstResponder();
    // The responder is held weakly and may be gone or not be a text field; the cast then gives
    // null and nothing happens.
    if (auto* field = dynamic_cast<platform::TextField*>(finder.firstResponder.lock().get()))
        field->resignFirstResponder();
}

void DownloadRuleEditViewController::willMoveToParent(platform::ViewController* parent)
{
    TableViewController::willMoveToParent(parent);
    // Taken off its navigation stack: the view leaves the window before it is told it disappears.
    if (!parent)
        endTextEditing();
}

void DownloadRuleEditViewController::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    // Covers a screen that disappears without leaving its parent. After willMoveToParent has
    // already ended the editing, this finds no field of its own to end.
    endTextEditing();
}

void DownloadRuleEditViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // Stored before the handler runs, so a handler that reads the settings finds the new rule. The
    // flag is not reset here; a later disappearance stores the rule again, which replaces it by
    // its identifier.
    if (m_modified)
        storeRule();
    if (m_finishedHandler)
        m_finishedHandler(m_modified);
}

// Merges the edited rule into the list as it stands in the settings now, not as it was when the
// editor opened. Without a user nothing is stored.
void DownloadRuleEditViewController::storeRule()
{
    auto* user = this->user();
    if (!user)
        return;
    auto rules = user->settings().downloadsSmartFolderRules();
    auto id = ruleText(m_rule, "id");
    // By identifier: a list changed elsewhere meanwhile keeps its other rules, and a new rule is
    // stored once and then replaced.
    auto found = std::ranges::find_if(rules, [&](const auto& stored) { return ruleText(stored, "id") == id; });
    // Three cases in order: a rule with this identifier is replaced; otherwise the rule at the
    // opening index is replaced if it still has no identifier, which is how a rule that received
    // one in the constructor finds its old place; otherwise the rule is appended. The check for an
    // empty identifier keeps a different rule that has moved to that index from being overwritten.
    if (found != rules.end())
        *found = m_rule;
    else if (m_index && *m_index < rules.size() && ruleText(rules[*m_index], "id").empty())
        rules[*m_index] = m_rule;
    else
        rules.push_back(m_rule);
    // The setting is written as one array, so the rules are moved into it and the local list is
    // not used afterwards.
    platform::Array stored;
    for (auto& rule : rules)
        stored.emplace_back(std::move(rule));
    user->settings().setValue(platform::Value(std::move(stored)), "downloadsSmartFolderRules");
}

} // namespace vu
