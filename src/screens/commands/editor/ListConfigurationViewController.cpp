/*
 * Edits command lists through a table described by a property list. loadPanel keeps the sections
 * that apply to the user, and kindOf sorts them into settings rows, receivers (stored lists the
 * user fills) and palettes (commands on offer). Drags and row menus meet in moveCommand, while the
 * header's add button and the restore button write through CommandLists themselves; each then
 * calls rebuild, so the table is redrawn from what was stored. Table sections and m_panelSections
 * share their numbering, and most methods rely on it.
 */
#include "screens/commands/editor/ListConfigurationViewController.h"

#include "screens/commands/editor/ToolbarItemCell.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/SeparatorCell.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/MultiPopupController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>

namespace vu {

namespace {

// These three are the values of "type" in a panel's items. A switch or popup item makes one row,
// while a command item stands for the whole list of its section.
constexpr std::int64_t kSwitchRow = 1;
constexpr std::int64_t kPopupRow = 2;
constexpr std::int64_t kCommandRows = 16;
// headerView finds the label and button again by these tags.
constexpr int kHeaderLabelTag = 1;
constexpr int kHeaderButtonTag = 2;
constexpr double kListHeaderHeight = 44;
// Rows of command sections can be dragged between sections.
constexpr std::string_view kMovableCommands = "1";

// The header of a list: its title and a button that adds commands to it.
std::shared_ptr<platform::View> makeListHeader(bool hasAddButton)
{
    using platform::LayoutAttribute;
    auto header = std::make_shared<platform::View>(platform::Rect { {}, { 320, kListHeaderHeight } });
    auto label = addConstrainedSubview(*header, std::make_shared<platform::Label>());
    label->setTag(kHeaderLabelTag);
    label->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    label->setTextColor(platform::Color::secondaryLabel());
    pinAttribute(*label, LayoutAttribute::Left, header->layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*label, LayoutAttribute::Bottom, *header, LayoutAttribute::Bottom, -6);
    // Palette headers end here: commands are added to receivers only, so only those need the
    // button.
    if (!hasAddButton)
        return header;
    auto button = addConstrainedSubview(*header, std::make_shared<platform::Button>());
    button->setTag(kHeaderButtonTag);
    button->setImage(firstAvailableImage({ "plus.circle" }));
    button->setAccessibilityLabel(localizedString("Add"));
    pinAttribute(*button, LayoutAttribute::Right, header->layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*button, LayoutAttribute::CenterY, *label, LayoutAttribute::CenterY);
    return header;
}

// Initialising this constant registers both headers before any screen asks for them. The names
// must match those in headerView, and the second registration runs only if the first returns true.
[[maybe_unused]] const bool registeredHeaders = CellNibs::registerNib("ListConfigurationHeaderView",
                                                    [] { return CellNibs::Instantiate([] { return makeListHeader(true); }); })
    && CellNibs::registerNib("ListConfigurationCollectionHeaderView",
        [] { return CellNibs::Instantiate([] { return makeListHeader(false); }); });

} // namespace

// Shortens the list from its end until it fits, passing over the copy of the spared command
// nearest the end. With limit 3, A, B, C, X sparing X becomes A, B, X: X is skipped and C goes.
// Further copies of X are not spared, and a limit of 0 still leaves the one that was skipped. No
// limit means no change.
void applyLimit(std::optional<std::int64_t> limit, ToolbarItemType spared, CommandList& list)
{
    if (!limit)
        return;
    bool skippedSpared = false;
    // The index is signed so that it can fall to −1, which ends the loop, and an empty list starts
    // there. Erasing at the index moves only later elements, so the next lower index stays valid.
    for (auto index = static_cast<std::ptrdiff_t>(list.size()) - 1;
         index >= 0 && static_cast<std::int64_t>(list.size()) > *limit; --index) {
        if (!skippedSpared && list[static_cast<std::size_t>(index)] == spared) {
            skippedSpared = true;
            continue;
        }
        list.erase(list.begin() + index);
    }
}

void ListConfigurationViewController::registerSettingsScreen()
{
    SettingsRows::registerScreen("ListConfigurationViewController",
        [](const platform::Dictionary& row, const std::optional<std::string>& sessionId,
            const std::optional<std::string>&, TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // Settings panels name the editor's panel in "parameter"; the collection editor's
            // panels in "defaultPanel".
            auto* panel = platform::find(row, "parameter");
            if (!panel || !panel->isString())
                panel = platform::find(row, "defaultPanel");
            // If neither key holds a string, the screen opens without a panel: it is titled
            // "Settings" and loadPanel leaves it without sections.
            return std::make_shared<ListConfigurationViewController>(from.user(), sessionId,
                panel && panel->isString() ? std::optional(*panel->string()) : std::nullopt, nullptr);
        });
}

ListConfigurationViewController::ListConfigurationViewController(
    User* user, std::optional<std::string> sessionId, std::optional<std::string> panelId, FinishedHandler finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_finishedHandler(std::move(finishedHandler))
    , m_panelId(std::move(panelId))
    , m_sessionId(std::move(sessionId))
{
    setUser(user);
    // This has to read the member, because the parameter was moved from in the initialiser list.
    setTitle(localizedString(m_panelId.value_or("Settings")));
    setSupportsSearch(true);
    setSearchKeepsEmptySections(true);
}

void ListConfigurationViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    loadPanel();
}

// Reads the panel in two passes: the first drops sections that do not apply, the second numbers
// the rest. The order matters, since section numbers are positions in the filtered list.
void ListConfigurationViewController::loadPanel()
{
    m_panelSections.clear();
    m_receiverKeys.clear();
    m_rootFolderSection = 0;
    auto panel = m_panelId ? PropertyList::load(*m_panelId, "plist") : std::nullopt;
    auto* sections = panel ? panel->array() : nullptr;
    // One section that is not a dictionary leaves the whole panel empty; the loop below
    // dereferences each section without a further check.
    if (!sections || !std::ranges::all_of(*sections, [](auto& section) { return section.isDictionary(); }))
        return;

    auto* owner = user();
    auto excluded = owner ? owner->excludedToolbarItems() : std::nullopt;
    auto isExcluded = [&](ToolbarItemType command) {
        return excluded && std::ranges::find(*excluded, command.rawValue()) != excluded->end();
    };
    for (auto& value : *sections) {
        auto& section = *value.dictionary();
        // A condition can only be checked against a user's settings, so without a user a section
        // that has one is left out.
        if (auto* required = platform::find(section, "required"); required && required->isString()) {
            if (!owner || !owner->settings().evaluateCondition(*required->string()))
                continue;
        }
        // A folder's section also disappears when the command of that name is among the user's
        // excluded items.
        if (auto* folder = platform::find(section, "folder"); folder && folder->isString()) {
            if (isExcluded(ToolbarItemType::fromMenuName(*folder->string())))
                continue;
        }
        m_panelSections.push_back(section);
    }

    for (int index = 0; index < static_cast<int>(m_panelSections.size()); ++index) {
        auto& section = m_panelSections[static_cast<std::size_t>(index)];
        // This is an optional with three outcomes. The test below asks only whether the key is
        // present, so a palette, whose value is false, does not count as a settings section.
        auto isReceiver = dictionaryOptionalBool("isReceiver", section);
        if (!isReceiver) {
            // Ends up just after the last settings section. For settings, receiver, receiver,
            // palette it is 1, and the receivers are sections 1 and 2. Menu targets are computed
            // as this number plus the index in m_receiverKeys, so receivers must follow the last
            // settings section without a gap, each with a string key and header.
            m_rootFolderSection = index + 1;
            continue;
        }
        auto* key = platform::find(section, "key");
        auto* header = platform::find(section, "header");
        if (*isReceiver && key && key->isString() && header && header->isString())
            m_receiverKeys.push_back({ *key->string(), text(index, "folder"), localizedString(*header->string()) });
    }
}

// A missing "isReceiver" means settings, true a receiver and false a palette. A number outside the
// panel also counts as settings, which lets callers refuse it without a range check of their own.
ListConfigurationViewController::SectionKind ListConfigurationViewController::kindOf(int section) const
{
    if (section < 0 || section >= static_cast<int>(m_panelSections.size()))
        return SectionKind::Settings;
    auto isReceiver = dictionaryOptionalBool("isReceiver", m_panelSections[static_cast<std::size_t>(section)]);
    if (!isReceiver)
        return SectionKind::Settings;
    return *isReceiver ? SectionKind::Receiver : SectionKind::Palette;
}

// Gives an empty string for a missing section, a missing key or a value that is not a string, so
// callers cannot tell these apart.
std::string ListConfigurationViewController::text(int section, std::string_view key) const
{
    if (section < 0 || section >= static_cast<int>(m_panelSections.size()))
        return {};
    auto* value = platform::find(m_panelSections[static_cast<std::size_t>(section)], key);
    return value && value->isString() ? *value->string() : std::string();
}

// The list is returned by value: changing it has no effect until it is passed to setItems.
// Settings sections give an empty list, which makes moveCommand reject them as a source.
CommandList ListConfigurationViewController::commandsOf(CommandLists& lists, int section) const
{
    switch (kindOf(section)) {
    case SectionKind::Receiver:
        return lists.items(text(section, "key"), text(section, "folder"));
    case SectionKind::Palette:
        return lists.availableItems(text(section, "key"));
    case SectionKind::Settings:
        return {};
    }
    return {};
}

void ListConfigurationViewController::buildSections()
{
    for (int index = 0; index < static_cast<int>(m_panelSections.size()); ++index) {
        auto& section = m_panelSections[static_cast<std::size_t>(index)];
        auto kind = kindOf(index);
        auto header = platform::find(section, "header") && platform::find(section, "header")->isString()
            ? std::optional(localizedString(text(index, "header")))
            : std::nullopt;
        auto footer = text(index, "footer");
        auto headerSize = intValue("headerSize", section);
        // Settings sections keep a plain text header. Command sections use a view, and the text is
        // only the fallback when no view could be made.
        auto view = kind == SectionKind::Settings ? nullptr : headerView(index, header.value_or(""));
        // A section is added even if it has no items, which keeps the table's numbering equal to
        // that of m_panelSections.
        addSection(view ? std::nullopt : header, view, footer.empty() ? std::nullopt : std::optional(localizedString(footer)),
            headerSize ? std::optional(static_cast<int>(*headerSize)) : std::nullopt,
            kind == SectionKind::Settings ? std::nullopt : std::optional(std::string(kMovableCommands)));
        auto items = arrayValue("items", section);
        if (!items)
            continue;
        for (auto& item : *items) {
            auto* row = item.dictionary();
            if (!row)
                continue;
            if (intValue("type", *row) == kCommandRows)
                addCommandRows(index);
            else
                addSettingsRows(*row, index);
        }
    }
    setCanSelectCellsDuringEditing(true);
    tableView().setAllowsSelectionDuringEditing(true);
    // Editing stays on for the life of the screen, as commands are arranged by dragging; a rebuild
    // finds it already on and does not switch it again.
    if (!isEditing())
        setEditing(true, false);
}

void ListConfigurationViewController::addSettingsRows(const platform::Dictionary& row, int section)
{
    // Slider rows (type 12) come with the settings screens' slider builder.
    if (kindOf(section) != SectionKind::Settings || !user())
        return;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The settings are looked up at each use and not captured, so a cell that outlives the screen
    // or its user gets null: reads then give a default and writes are dropped.
    auto settings = [weak]() -> Settings* {
        auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock());
        return self && self->user() ? &self->user()->settings() : nullptr;
    };
    // An item with no type, or with one not handled below, adds no row.
    auto type = intValue("type", row);
    if (type == kSwitchRow) {
        addCell(SettingsRows::switchCell(
                    row, [settings](const std::string& key) { return settings() && settings()->boolForKey(key); },
                    [settings](const std::string& key, bool on) {
                        if (auto* store = settings())
                            store->setValue(on, key);
                    },
                    *this),
            section);
    } else if (type == kPopupRow) {
        addCell(SettingsRows::popupCell(
                    row,
                    [settings](const std::string& key) { return settings() ? settings()->valueForKey(key) : platform::Value(); },
                    {},
                    [settings](const std::string& key, platform::Value value) {
                        if (auto* store = settings())
                            store->setValue(std::move(value), key);
                    },
                    *this),
            section);
    }
}

void ListConfigurationViewController::addCommandRows(int section)
{
    auto kind = kindOf(section);
    if (kind == SectionKind::Settings || !user())
        return;
    CommandLists lists(user()->settings());
    auto ownKey = text(section, "key");
    auto ownFolder = text(section, "folder");
    auto ownHeader = localizedString(text(section, "header"));
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Each command gives exactly one cell, separators included, so a row number is also an index
    // into the stored list, as moveCommand requires.
    for (auto command : commandsOf(lists, section)) {
        if (command == ToolbarItemType::separator) {
            addCell(SeparatorCell::make(), section);
            continue;
        }
        std::vector<ToolbarItemCell::Target> targets;
        // With receivers in sections 1 and 2, a palette command is offered both as add targets. A
        // command in section 1 is offered a move to 2 and its own removal.
        for (std::size_t index = 0; index < m_receiverKeys.size(); ++index) {
            auto& receiver = m_receiverKeys[index];
            // Key and folder together identify a list, so receivers that share a key are still
            // told apart by folder.
            if (kind == SectionKind::Receiver && receiver.key == ownKey && receiver.folder == ownFolder)
                continue;
            // A submenu may only go to the first receiver; canMoveRow applies the same rule to
            // drags.
            if (command.isSubmenu() && index != 0)
                continue;
            targets.push_back({ localizedFormat(kind == SectionKind::Receiver ? "MoveTo#" : "AddTo#", receiver.header),
                m_rootFolderSection + static_cast<int>(index) });
        }
        if (kind == SectionKind::Receiver)
            targets.push_back({ localizedFormat("RemoveFrom#", ownHeader), ToolbarItemCell::kRemoveSection });
        // The handler needs the cell, which does not exist until make returns, so it gets a shared
        // slot that is filled afterwards. The slot holds a weak pointer because a strong one would
        // make the cell own itself through its handler.
        auto cell = std::make_shared<std::weak_ptr<TableViewCell>>();
        auto row = ToolbarItemCell::make(command, std::move(targets), [weak, cell](int target) {
            auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock());
            auto sent = cell->lock();
            if (self && sent)
                self->sendRow(*sent, target);
        });
        *cell = row;
        addCell(row, section);
    }
}

std::shared_ptr<platform::View> ListConfigurationViewController::headerView(int section, const std::string& header)
{
    bool isReceiver = kindOf(section) == SectionKind::Receiver;
    auto view = CellNibs::instantiate(isReceiver ? "ListConfigurationHeaderView" : "ListConfigurationCollectionHeaderView");
    if (!view)
        return nullptr;
    // The parts are found before the header takes its section as tag, which may equal theirs.
    auto* label = dynamic_cast<platform::Label*>(view->viewWithTag(kHeaderLabelTag));
    auto* button = dynamic_cast<platform::Button*>(view->viewWithTag(kHeaderButtonTag));
    if (label)
        label->setText(platform::uppercased(header));
    if (!isReceiver)
        return view;
    // headerAction reads the section back from this tag, so it has to be the number used in
    // m_panelSections.
    view->setTag(section);
    if (button) {
        std::weak_ptr<platform::Responder> weak = weak_from_this();
        button->addAction(platform::kControlEventTouchUpInside, [weak](platform::Control& sender) {
            auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock());
            if (auto* tapped = dynamic_cast<platform::Button*>(&sender); self && tapped)
                self->headerAction(*tapped);
        });
    }
    return view;
}

std::optional<TableViewController::BarItems> ListConfigurationViewController::rightBarItems()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto restore = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "arrow.uturn.backward" }),
        platform::BarButtonItem::Style::Plain, "defaultsAction:", [weak](platform::BarButtonItem& sender) {
            if (auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock()))
                self->defaultsAction(sender);
        });
    restore->setAccessibilityLabel(localizedString("RestoreDefaults"));
    return BarItems { restore };
}

bool ListConfigurationViewController::matchesSearch(std::string_view text, IndexPath stored, TableViewCell* cell)
{
    // Only the last section is filtered. The rows of all earlier sections stay visible, so the
    // lists being edited remain in view while the user searches for a command.
    if (stored.section != static_cast<int>(m_panelSections.size()) - 1)
        return true;
    return cell && cell->matchesSearch(text);
}

// Allows receiver to receiver, receiver to palette (a removal) and palette to receiver (an
// addition). Palette to palette is refused, as is anything from or to a settings section.
bool ListConfigurationViewController::canMoveRow(IndexPath source, IndexPath destination)
{
    auto isCommandSection = [this](int section) {
        if (section < 0 || section >= static_cast<int>(m_panelSections.size()))
            return false;
        // The type of the first item alone decides whether the section holds commands.
        auto items = arrayValue("items", m_panelSections[static_cast<std::size_t>(section)]);
        return items && !items->empty() && items->front().dictionary()
            && intValue("type", *items->front().dictionary()) == kCommandRows;
    };
    if (!isCommandSection(source.section))
        return false;
    switch (kindOf(destination.section)) {
    case SectionKind::Settings:
        return false;
    case SectionKind::Palette:
        if (kindOf(source.section) != SectionKind::Receiver)
            return false;
        break;
    case SectionKind::Receiver:
        break;
    }
    auto& cells = sections().at(static_cast<std::size_t>(source.section)).cells;
    auto* row = source.row < static_cast<int>(cells.size()) ? dynamic_cast<ToolbarItemCell*>(cells[source.row].get()) : nullptr;
    // This also refuses dragging a submenu to the palette. Its row menu can still remove it,
    // because sendRow calls moveCommand without asking here. Separators are not ToolbarItemCells,
    // so the rule does not touch them.
    if (row && row->toolbarItem() && row->toolbarItem()->isSubmenu())
        return destination.section == m_rootFolderSection;
    return true;
}

void ListConfigurationViewController::didMoveRow(IndexPath source, IndexPath destination, const std::optional<std::string>&)
{
    moveCommand(source, destination);
    // The rebuild replaces the table's own idea of the move with the stored result: a command
    // dragged out of the palette is listed there again, and one dropped on it does not stay where
    // it landed.
    rebuild();
}

// Applies a move to the stored lists and leaves redrawing to the caller. The kinds of the two
// sections decide whether it reorders, transfers, removes or adds; other combinations store
// nothing.
void ListConfigurationViewController::moveCommand(IndexPath source, IndexPath destination)
{
    if (!user())
        return;
    CommandLists lists(user()->settings());
    auto sourceKind = kindOf(source.section);
    auto destinationKind = kindOf(destination.section);
    auto limit = destination.section < static_cast<int>(m_panelSections.size())
        ? intValue("limit", m_panelSections[static_cast<std::size_t>(destination.section)])
        : std::nullopt;
    auto store = [&](const CommandList& list, int section) {
        lists.setItems(list, text(section, "key"), text(section, "folder"));
    };
    auto sourceList = commandsOf(lists, source.section);
    // The row is checked against the stored list, not the table, since that list is what gets
    // indexed and changed.
    if (source.row < 0 || source.row >= static_cast<int>(sourceList.size()))
        return;
    auto command = sourceList[static_cast<std::size_t>(source.row)];
    // Sparing the command keeps it from being cut off by its own insertion. With limit 2, dropping
    // X at row 0 of C, D gives X, C, D and then X, C; D is lost from that list and does not move
    // to the source.
    auto insert = [&](CommandList& list) {
        auto position = std::clamp(destination.row, 0, static_cast<int>(list.size()));
        list.insert(list.begin() + position, command);
        applyLimit(limit, command, list);
    };

    if (sourceKind == SectionKind::Receiver && destinationKind == SectionKind::Receiver) {
        if (source.section == destination.section) {
            auto list = sourceList;
            // Erasing comes first, so the destination row counts in the shortened list: moving row
            // 0 of A, B, C to row 2 gives B, C, A. The length does not change, so no limit is
            // applied.
            list.erase(list.begin() + source.row);
            list.insert(list.begin() + std::clamp(destination.row, 0, static_cast<int>(list.size())), command);
            store(list, source.section);
            return;
        }
        auto destinationList = commandsOf(lists, destination.section);
        sourceList.erase(sourceList.begin() + source.row);
        insert(destinationList);
        store(sourceList, source.section);
        store(destinationList, destination.section);
        return;
    }
    // Dropping on a palette only takes the command out of its receiver. The palette has no stored
    // list to update; its rows come from availableItems.
    if (destinationKind == SectionKind::Palette) {
        if (sourceKind != SectionKind::Receiver)
            return;
        sourceList.erase(sourceList.begin() + source.row);
        store(sourceList, source.section);
        return;
    }
    if (destinationKind == SectionKind::Receiver && sourceKind == SectionKind::Palette) {
        // The palette is a source that is never used up, so only the destination list is written.
        auto destinationList = commandsOf(lists, destination.section);
        insert(destinationList);
        store(destinationList, destination.section);
    }
}

void ListConfigurationViewController::sendRow(const TableViewCell& cell, int target)
{
    auto* self = const_cast<TableViewCell*>(&cell);
    // The position is looked up when the menu is used, as the row may have moved since its cell
    // was made. A cell no longer in the table is ignored.
    auto stored = indexPathForCell(*self);
    if (!stored)
        return;
    // Removal is expressed as a move to the last section, which moveCommand treats as a removal
    // only if that section is a palette. Panels therefore have to end with one.
    IndexPath destination { static_cast<int>(m_panelSections.size()) - 1, 0 };
    if (target != ToolbarItemCell::kRemoveSection) {
        int shown = target < static_cast<int>(sections().size())
            ? static_cast<int>(sections()[static_cast<std::size_t>(target)].cells.size())
            : 0;
        // A row equal to the number of cells means the end of the list; moveCommand clamps it to
        // the stored length.
        destination = { target, shown };
    }
    moveCommand(*stored, destination);
    rebuild();
}

void ListConfigurationViewController::headerAction(platform::Button& button)
{
    auto* owner = user();
    auto* header = button.superview();
    if (!owner || !header)
        return;
    int section = header->tag();
    if (kindOf(section) != SectionKind::Receiver)
        return;
    // The comparison needs a value of false that is present, so settings sections, which lack the
    // key, are passed over. The first palette supplies the commands for every receiver.
    auto palette = std::ranges::find_if(m_panelSections, [](auto& candidate) {
        return dictionaryOptionalBool("isReceiver", candidate) == std::optional(false);
    });
    if (palette == m_panelSections.end())
        return;
    auto* paletteKey = platform::find(*palette, "key");
    auto offered = CommandLists(owner->settings()).availableItems(paletteKey && paletteKey->isString() ? *paletteKey->string() : "");
    std::vector<PopupItem> items;
    // One popup item is made per command in the same order, so a chosen row can be used as an
    // index into the offered commands.
    for (auto command : offered) {
        PopupItem item;
        item.icon = std::vector { command.iconNames().front() };
        if (auto title = command.listTitle(); !title.empty())
            item.title = std::move(title);
        items.push_back(std::move(item));
    }
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The offered commands are copied into the handler because it runs after this method has
    // returned.
    MultiPopupController::present(std::move(items), button.sharedView(), *this, {},
        [weak, offered, section](const std::vector<int>& rows) {
            auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock());
            if (!self || !self->user() || rows.empty())
                return;
            CommandLists lists(self->user()->settings());
            auto key = self->text(section, "key");
            auto folder = self->text(section, "folder");
            auto limit = intValue("limit", self->m_panelSections[static_cast<std::size_t>(section)]);
            // The list is read again when the choice is made, so changes stored while the popup
            // was open are kept.
            auto list = lists.items(key, folder);
            for (int row : rows) {
                if (row < 0 || row >= static_cast<int>(offered.size()))
                    continue;
                list.push_back(offered[static_cast<std::size_t>(row)]);
                // The limit is applied after each addition and spares only the newest one. With
                // limit 3 and A, B, C, choosing X gives A, B, X, and choosing Y as well gives A,
                // B, Y.
                applyLimit(limit, offered[static_cast<std::size_t>(row)], list);
            }
            lists.setItems(list, key, folder);
            self->rebuild();
        });
}

void ListConfigurationViewController::defaultsAction(platform::BarButtonItem& sender)
{
    // The popup points at the bar button the user tapped.
    auto barButton = [this](platform::BarButtonItem& item) -> PopoverSource {
        // The action receives a reference, but the popover source needs the shared pointer, so the
        // item is searched for by address. If it is not in the bar, the source stays empty.
        for (auto& candidate : navigationItem().rightBarButtonItems()) {
            if (candidate.get() == &item)
                return candidate;
        }
        return std::monostate {};
    };
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    PopupMenuController::present({ PopupItem::titled(localizedString("RestoreDefaults")) }, std::nullopt, std::nullopt,
        std::nullopt, barButton(sender), std::nullopt, *this, -1, [weak](int row, std::optional<int>) {
            auto self = std::static_pointer_cast<ListConfigurationViewController>(weak.lock());
            // The menu has a single entry, row 0; any other row leaves the lists alone.
            if (!self || !self->user() || row != 0)
                return;
            CommandLists lists(self->user()->settings());
            for (int section = 0; section < static_cast<int>(self->m_panelSections.size()); ++section) {
                // Only receivers are reset: palettes store nothing, and the values behind settings
                // rows are left as they are.
                if (self->kindOf(section) == SectionKind::Receiver)
                    lists.resetItemsToDefault(self->text(section, "key"), self->text(section, "folder"));
            }
            self->rebuild();
        });
}

// The panel itself is not loaded again, so which sections exist stays as loadPanel decided when
// the view loaded, even if a setting used in a "required" condition has changed since.
void ListConfigurationViewController::rebuild() { reloadSections(); }

} // namespace vu
