// The rows of a settings panel that lead somewhere rather than hold a value: links to other
// screens, the settings actions of the user, export and import, information and deletion menus.

#include "ui/editors/SettingsRows.h"

#include "ui/editors/ControllerCell.h"
#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/services/CloudContainer.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/editors/WeakScreen.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/DeletePopupCell.h"
#include "ui/tables/LabelButtonCell.h"
#include "ui/tables/TableViewController.h"
#include "users/AccountObject.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <map>

namespace vu {

namespace {

// Controller names mapped to the makers of their screens. The map is built on the first call, so a
// registration made during static initialization finds it ready. The transparent `std::less<>`
// lets a `std::string_view` be looked up without making a string first.
std::map<std::string, SettingsRows::ScreenMaker, std::less<>>& settingsScreenMakers()
{
    static std::map<std::string, SettingsRows::ScreenMaker, std::less<>> makers;
    return makers;
}

// Looks up the localized text of the row's text under `key`. `rowString` gives an empty text for a
// missing entry, so a row without a title still gets a cell.
std::string localizedRowTitle(const platform::Dictionary& row, std::string_view key = "title")
{
    return localizedString(rowString(row, key));
}

// Stricter than `rowString`: a number or Bool under the key counts as missing. For the value 5,
// `rowString` gives "5" and this gives nothing.
std::optional<std::string> stringEntry(const platform::Dictionary& row, std::string_view key)
{
    auto* value = platform::find(row, key);
    return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
}

// The first image of the comma-separated names of "icon".
std::shared_ptr<platform::Image> rowIcon(const platform::Dictionary& row)
{
    // The order of the names is the order of preference, since the list goes to
    // `firstAvailableImage` as it was split.
    auto names = stringEntry(row, "icon");
    if (!names)
        return nullptr;
    std::vector<std::string> list;
    appendPanelKeys(list, *names);
    return firstAvailableImage(list);
}

// The count, size or state a row of that key shows beside its title.
std::optional<std::string> detailText(const platform::Dictionary& row, TableViewController& screen)
{
    auto key = stringEntry(row, "key");
    // Both the key and the user are needed; without either the row is still made, just with no
    // detail text.
    if (!key || !screen.user())
        return std::nullopt;
    return screen.user()->settings().clearDataItems(*key);
}

// Whether the device can do the row's action at all; a row of an action it cannot do is not offered.
bool offersAction(const platform::Dictionary& row, TableViewController& screen)
{
    auto* user = screen.user();
    // Without a user the row is offered all the same; a tap on it then ends in
    // `runSettingsAction`, which does nothing when there is no user.
    return !user || user->settings().isActionAvailable(rowString(row, "key"));
}

// Runs a settings action of the screen's user; a success rebuilds the screen and, when asked,
// runs the row's dependent updates.
void runSettingsAction(const std::string& action, TableViewController& screen, const platform::Dictionary& row,
    bool updatesDependentsOnSuccess)
{
    auto* user = screen.user();
    if (!user)
        return;
    // The action may finish after the screen has closed, so the completion holds the screen weakly
    // and owns its own copy of the row.
    WeakScreen weakScreen(screen);
    user->settings().performAction(action, [weakScreen, row, updatesDependentsOnSuccess](bool succeeded) {
        auto screen = weakScreen.lock();
        if (!succeeded || !screen)
            return;
        // Reached only on success: a failed action leaves the rows as they stand. The rebuild
        // comes before the dependent updates.
        screen->reloadSections();
        if (updatesDependentsOnSuccess)
            SettingsRows::updateDependentCells(row, *screen);
    });
}

// The folder chosen in the desktop's folder chooser, handed on once; a cancel hands nothing.
class SettingsSyncFolderChoice final : public platform::DocumentPickerDelegate {
public:
    explicit SettingsSyncFolderChoice(std::function<void(const std::filesystem::path&)> chosen)
        : m_chosen(std::move(chosen))
    {
    }
    void documentPickerDidPickDocuments(
        platform::DocumentPickerViewController&, const std::vector<std::filesystem::path>& folders) override
    {
        // The closure moves to a local first, so it outlives this delegate if the call leads to
        // another chooser taking its place in `currentSyncFolderChoice`. A moved-from
        // `std::function` has no specified content, hence the explicit reset that makes a second
        // report do nothing.
        auto chosen = std::move(m_chosen);
        m_chosen = nullptr;
        if (chosen && !folders.empty())
            chosen(folders.front());
    }

private:
    std::function<void(const std::filesystem::path&)> m_chosen;
};

// The picker holds its delegate weakly: the choice of the one folder chooser open is kept here.
std::shared_ptr<SettingsSyncFolderChoice>& currentSyncFolderChoice()
{
    // Holds one choice at a time. Opening another chooser replaces it, and the earlier chooser
    // then has no delegate left to report to.
    static std::shared_ptr<SettingsSyncFolderChoice> choice;
    return choice;
}

// On the desktop the cloud drive is a folder that a sync client keeps in step between machines:
// setting sync up is choosing that folder. The choice is kept, the users' iCloud access follows
// the new folder, and the screen's user starts its sync on it at once.
void chooseSyncFolder(TableViewController& screen, const platform::Dictionary& row)
{
    WeakScreen weakScreen(screen);
    auto choice = std::make_shared<SettingsSyncFolderChoice>([weakScreen, row](const std::filesystem::path& folder) {
        // The folder is set before the screen is checked, so the choice is kept even when the
        // screen closed meanwhile. It also has to precede the action below, which is to work on
        // the new folder.
        platform::CloudContainer::setSyncFolder(folder);
        auto screen = weakScreen.lock();
        if (!screen)
            return;
        runSettingsAction(rowString(row, "key"), *screen, row, false);
        // Rebuilds at once, without waiting for the action's result; a success reported later
        // rebuilds the screen again.
        screen->reloadSections();
    });
    auto picker = platform::DocumentPickerViewController::forOpening({ std::string(platform::kTypeFolder) });
    // The chooser starts at the sync folder in use now.
    picker->setDirectoryURL(platform::CloudContainer::syncFolder());
    picker->setDelegate(choice);
    // The move comes after `setDelegate`, which still needs the pointer, and before `present`, so
    // the delegate has its owner by the time the chooser is shown.
    currentSyncFolderChoice() = std::move(choice);
    screen.present(std::move(picker), true, nullptr);
}

} // namespace

// The maker is looked up at the tap, not here. A row whose controller is not registered is
// therefore still shown, and its tap opens nothing.
std::shared_ptr<ControllerCell> SettingsRows::controllerCell(const Row& row,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& panelId, TableViewController& screen)
{
    WeakScreen weakScreen(screen);
    auto cell = ControllerCell::make(localizedRowTitle(row), rowIcon(row), detailText(row, screen),
        [row, sessionId, panelId, weakScreen] {
            if (auto screen = weakScreen.lock())
                openSubScreen(row, *screen, sessionId, panelId);
        });
    // The settings search looks into the panel the row opens.
    cell->setPanelIdHandler([parameter = stringEntry(row, "parameter")] { return parameter; });
    return cell;
}

void SettingsRows::registerScreen(std::string controller, ScreenMaker maker)
{
    // Registering a name again replaces its earlier maker.
    settingsScreenMakers().insert_or_assign(std::move(controller), std::move(maker));
}

bool SettingsRows::isScreenRegistered(std::string_view controller)
{
    return settingsScreenMakers().contains(controller);
}

void SettingsRows::openSubScreen(const Row& row, TableViewController& from,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& panelId)
{
    auto maker = settingsScreenMakers().find(rowString(row, "controller"));
    if (maker == settingsScreenMakers().end())
        return;
    // The maker runs before the place of the screen is decided, so it is called even when the
    // screen then has nowhere to go.
    auto next = maker->second(row, sessionId, panelId, from);
    if (!next)
        return;
    auto* split = from.splitViewController();
    // Any `panelId` leads to a push, even in an expanded split view, so a sub-panel's screens
    // stack up on its own navigation. Without a navigation controller nothing is shown. For
    // example, an expanded split view with no `panelId` skips this branch and fills the detail
    // column below.
    if ((split && split->isCollapsed()) || panelId) {
        if (auto* navigation = from.navigationController())
            navigation->pushViewController(std::move(next), true);
        return;
    }
    // The root list of an expanded settings window: the new screen takes the detail column.
    if (split)
        split->setViewController(std::make_shared<platform::NavigationController>(std::move(next)),
            platform::SplitViewController::Column::Secondary);
}

// The button shows the localized "action" but runs the action named by "key". The detail text is
// read once, when the cell is made, so it changes only when the screen is rebuilt.
std::shared_ptr<TableViewCell> SettingsRows::labelButtonCell(const Row& row, TableViewController& screen)
{
    if (!offersAction(row, screen))
        return nullptr;
    WeakScreen weakScreen(screen);
    return LabelButtonCell::make(localizedRowTitle(row), detailText(row, screen), localizedRowTitle(row, "action"), true,
        [row, weakScreen](platform::Button&) {
            // Running the action can rebuild the screen and release the cell along with this
            // closure, so the row is copied to the stack first.
            auto item = row;
            if (auto screen = weakScreen.lock())
                performButtonAction(rowString(item, "key"), *screen, item);
        });
}

void SettingsRows::performButtonAction(const std::string& actionName, TableViewController& screen, const Row& item)
{
    // A rebuild in the middle releases the row that passed these.
    const auto action = actionName;
    const Row row = item;
    if (action == kSetupICloudAction) {
        chooseSyncFolder(screen, row);
        return;
    }
    // The match is case-sensitive and finds the word anywhere in the name: "clearItems" asks
    // first, "ClearItems" runs directly.
    if (action.find("clear") != std::string::npos) {
        WeakScreen weakScreen(screen);
        // Asks only when the user wants deletions confirmed; otherwise answers yes at once.
        AlertController::confirmDelete(screen.user(), false, &screen, [weakScreen, action, row](bool confirmed) {
            auto screen = weakScreen.lock();
            if (confirmed && screen)
                runSettingsAction(action, *screen, row, false);
        });
    } else {
        runSettingsAction(action, screen, row, false);
    }
    // Runs without waiting for the confirmation or the action's result, which is why the calls
    // above pass false for updates on success.
    updateDependentCells(row, screen);
}

std::shared_ptr<TableViewCell> SettingsRows::actionButtonCell(const Row& row, TableViewController& screen)
{
    if (!offersAction(row, screen))
        return nullptr;
    WeakScreen weakScreen(screen);
    return buttonCell(row, [row, weakScreen](const std::string& action, platform::Button&) {
        auto item = row;
        auto screen = weakScreen.lock();
        if (!screen)
            return;
        // The dependent updates run twice here: right after the start, by the next line, and again
        // once the action succeeds. The call goes straight to `runSettingsAction`, so there is no
        // question before a "clear" action as in `performButtonAction`.
        runSettingsAction(action, *screen, item, true);
        updateDependentCells(item, *screen);
    });
}

std::shared_ptr<TableViewCell> SettingsRows::actionLinkCell(const Row& row, TableViewController& screen)
{
    if (!offersAction(row, screen))
        return nullptr;
    WeakScreen weakScreen(screen);
    return ControllerCell::make(localizedRowTitle(row), rowIcon(row), std::nullopt, [row, weakScreen] {
        auto item = row;
        // Dependent updates wait for success here; nothing is updated at the start, unlike in
        // `actionButtonCell`.
        if (auto screen = weakScreen.lock())
            runSettingsAction(rowString(item, "key"), *screen, item, true);
    });
}

std::shared_ptr<TableViewCell> SettingsRows::infoRow(const Row& row, TableViewController& screen)
{
    // A row without "required" is shown to everyone, even on a screen without a user.
    if (auto required = stringEntry(row, "required")) {
        auto* user = screen.user();
        if (!user)
            return nullptr;
        auto accountName = stringEntry(row, "account");
        auto* account = accountName ? user->account(*accountName) : nullptr;
        // An account name the user does not have falls back to the settings condition, just like a
        // row with no "account".
        bool shown = account ? account->boolValue(*required) : user->settings().evaluateCondition(*required);
        if (!shown)
            return nullptr;
    }
    return infoCell(localizedRowTitle(row), false);
}

std::shared_ptr<TableViewCell> SettingsRows::infoCell(const std::string& text, bool centered)
{
    auto cell = TableViewCell::loadFromNib("InfoCell");
    if (!cell) {
        // Without the nib the cell is built by hand, with a label that may take as many lines as
        // its text needs.
        cell = std::make_shared<TableViewCell>();
        auto label = std::make_shared<platform::Label>();
        label->setNumberOfLines(0);
        cell->contentView().addSubview(label);
        cell->setLabel(label);
    }
    if (auto* label = cell->label()) {
        label->setText(text);
        label->setTextAlignment(centered ? platform::TextAlignment::Center : platform::TextAlignment::Natural);
    }
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<TableViewCell> SettingsRows::exportImportCell(const Row& row, TableViewController& screen)
{
    auto source = stringEntry(row, "source");
    if (!source)
        return nullptr;
    WeakScreen weakScreen(screen);
    // The raw text is kept beside its localized form on the button, because the choice between
    // export and import must not depend on the interface language.
    auto action = rowString(row, "action");
    return LabelButtonCell::make(localizedRowTitle(row), std::nullopt, localizedString(action), true,
        [row, source, action, weakScreen](platform::Button& button) {
            auto screen = weakScreen.lock();
            if (!screen || !screen->user())
                return;
            auto kind = rowString(row, "key");
            auto& services = UserServices::current();
            // "Export" and "EXPORT" both export; any other text, an empty one included, imports.
            if (platform::asciiLowercased(action) == "export")
                services.exportData(*screen->user(), kind, *source, screen.get(), &button);
            else
                services.importData(*screen->user(), kind, *source, screen.get(), {});
        });
}

std::shared_ptr<TableViewCell> SettingsRows::deleteMenuCell(const Row& row, TableViewController& screen)
{
    std::vector<platform::Dictionary> entries;
    // A missing "menu", user or choice list all end in an empty list, and the cell is still made.
    if (auto name = stringEntry(row, "menu"); name && screen.user())
        entries = screen.user()->settings().choiceList(*name).value_or(std::vector<platform::Dictionary> {});
    std::vector<std::optional<std::string>> titles;
    for (auto& entry : entries) {
        auto title = rowString(entry, "title");
        // An entry without a title keeps its place as an empty optional. Leaving it out would
        // shift the later titles, and the chosen index would then pick the wrong entry.
        titles.emplace_back(title.empty() ? std::nullopt : std::optional(title));
    }
    WeakScreen weakScreen(screen);
    return DeletePopupCell::make(localizedRowTitle(row), std::move(titles), [row, entries, weakScreen](int index) {
        auto screen = weakScreen.lock();
        // The index refers to the entries copied when the cell was made, so a later change of the
        // choice list cannot shift it. With three entries, 0 to 2 pass and -1 or 3 is ignored.
        if (!screen || !screen->user() || index < 0 || index >= static_cast<int>(entries.size()))
            return;
        auto* value = platform::find(entries[static_cast<std::size_t>(index)], "value");
        // An entry without "value" stores an empty `platform::Value` under the key.
        screen->user()->settings().setValue(value ? *value : platform::Value(), rowString(row, "key"));
        // The rebuild comes last because it can release this closure with its `row` and `entries`,
        // which the line above still reads.
        screen->reloadSections();
    });
}

} // namespace vu
