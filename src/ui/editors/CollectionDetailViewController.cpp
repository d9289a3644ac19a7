/*
 * Shows one record as table rows laid out by a panel property list and lets the rows edit it.
 * viewDidLoad reads the panel's sections, buildSections turns them into cells through makeRows,
 * and the cells reach the record through the getter and setter of itemAccessors. The setter ends
 * in setItem, which replaces the held copy and passes it to the result handler. Hidden keys gather
 * while rows are made from top to bottom, so a row can hide only rows that come after it. Closures
 * hold the screen weakly and do nothing to it once it is gone.
 */
#include "ui/editors/CollectionDetailViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/storage/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

using namespace PanelRowType;

void appendKeys(std::vector<std::string>& hiddenKeys, std::string_view text)
{
    appendPanelKeys(hiddenKeys, text);
}

} // namespace

CollectionDetailViewController::CollectionDetailViewController(User* user, std::optional<std::string> panelId,
    platform::Dictionary data, std::shared_ptr<ItemsCollectionUIProtocol> itemsCollection, std::optional<int> index,
    ResultHandler resultHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_resultHandler(std::move(resultHandler))
    , m_panelId(std::move(panelId))
    , m_data(std::move(data))
    , m_itemsCollection(std::move(itemsCollection))
    , m_index(index)
{
    // The panel id doubles as the localization key of the title. Without an id the title comes
    // from "Settings", and viewDidLoad loads no sections.
    navigationItem().setTitle(localizedString(m_panelId.value_or("Settings")));
    setUser(user);
    setSupportsSearch(false);
}

CollectionDetailViewController::~CollectionDetailViewController() = default;

void CollectionDetailViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    if (!m_panelId)
        return;
    // isRecords has to pass before the loop, which dereferences each entry as a dictionary without
    // a test of its own. A panel that does not load leaves m_panelSections empty, and
    // buildSections then adds nothing.
    if (auto panel = PropertyList::load(m_panelId, "plist"); panel && isRecords(*panel)) {
        for (auto& section : *panel->array())
            m_panelSections.push_back(*section.dictionary());
    }
}

void CollectionDetailViewController::viewDidLayoutSubviews()
{
    TableViewController::viewDidLayoutSubviews();
    if (splitViewController())
        return;
    // The height is taken from the table after the base has done its layout, so it follows the
    // rows now shown; the width stays as it was.
    setPreferredContentSize({ preferredContentSize().width, tableView().contentSize().height });
}

void CollectionDetailViewController::setItem(platform::Dictionary item)
{
    // Compared before the move, because the next line overwrites the old record. The result
    // handler runs even for an unchanged record; only the check for a problem depends on the
    // difference.
    bool changed = item != m_data;
    m_data = std::move(item);
    if (m_resultHandler)
        m_resultHandler(m_data);
    // Saved as typed, but it will not act: the person hears it now, not when nothing happens.
    if (auto problem = m_itemsCollection && changed ? m_itemsCollection->itemProblem(m_data) : std::nullopt)
        AlertController::showMessage(std::nullopt, *problem, this);
}

std::pair<SettingsRows::ItemGetter, SettingsRows::ItemSetter> CollectionDetailViewController::itemAccessors()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The weak pointer is locked anew at each call, so a cell that outlives the screen reads an
    // empty record and its writes are dropped. The getter hands out a copy: changing it has no
    // effect on m_data until the whole record goes back through the setter.
    auto screen = [weak] { return std::static_pointer_cast<CollectionDetailViewController>(weak.lock()); };
    SettingsRows::ItemGetter getter = [screen] {
        auto self = screen();
        return self ? self->m_data : platform::Dictionary {};
    };
    SettingsRows::ItemSetter setter = [screen](platform::Dictionary item) {
        if (auto self = screen())
            self->setItem(std::move(item));
    };
    return { std::move(getter), std::move(setter) };
}

void CollectionDetailViewController::addModuleSettingsSections()
{
    auto [getter, setter] = itemAccessors();
    for (auto& entry : SettingsRows::moduleSettingsSections(std::move(getter), std::move(setter))) {
        int section = addSection(entry.header, entry.headerView, entry.footer);
        addCells(std::move(entry.cells), section);
    }
}

void CollectionDetailViewController::buildSections()
{
    // Starts empty at each build and is shared by all sections, so a switch in the first section
    // can hide a row in the third.
    std::vector<std::string> hiddenKeys;
    for (auto& panelSection : m_panelSections) {
        auto text = [&panelSection](std::string_view key) -> std::optional<std::string> {
            auto* value = platform::find(panelSection, key);
            return value && value->isString() ? std::optional(localizedString(*value->string())) : std::nullopt;
        };
        auto headerSize = intValue("headerSize", panelSection);
        std::vector<std::shared_ptr<TableViewCell>> cells;
        auto items = arrayValue("items", panelSection);
        // One entry that is not a dictionary leaves the whole section without rows, since the code
        // below dereferences every entry. An empty list passes this test and gives no rows either.
        if (items && std::ranges::all_of(*items, [](auto& row) { return row.isDictionary(); })) {
            // A module's settings make sections of their own.
            if (std::ranges::any_of(*items, [](auto& row) { return intValue("type", *row.dictionary()) == kModuleSettings; })) {
                // A single row of this type replaces the whole panel section: the section's
                // header, footer and other rows are skipped.
                addModuleSettingsSections();
                continue;
            }
            for (auto& row : *items)
                std::ranges::move(makeRows(*row.dictionary(), hiddenKeys), std::back_inserter(cells));
        }
        // A section that would stay empty is left out when the panel says so.
        if (cells.empty() && dictionaryBool("preventEmpty", panelSection))
            continue;
        // Added only now that the rows are known, because preventEmpty may still drop the section.
        // Without that flag a section with no rows is added all the same.
        int section = addSection(text("header"), nullptr, text("footer"),
            headerSize ? std::optional(static_cast<int>(*headerSize)) : std::nullopt);
        addCells(std::move(cells), section);
    }
}

std::vector<std::shared_ptr<TableViewCell>> CollectionDetailViewController::makeRows(
    const platform::Dictionary& row, std::vector<std::string>& hiddenKeys)
{
    auto type = intValue("type", row);
    if (!type)
        return {};
    auto key = rowString(row, "key");
    // A hidden row returns before it can add keys of its own. If a switch is hidden, its "shows"
    // and "hides" are therefore not looked at, and the rows they name stay unless something else
    // hides them.
    if (std::ranges::find(hiddenKeys, key) != hiddenKeys.end())
        return {};
    if (dictionaryBool("hidesIfNotParam", row) && user()) {
        auto* actionType = platform::find(m_data, "type");
        std::optional<std::int64_t> typeValue;
        if (actionType && actionType->isInteger())
            typeValue = actionType->integerValue();
        // The record's integer "type" goes into the lookup, or no value if it is missing or of
        // another kind. The keys are added after this row's own test, so they affect only rows
        // made later, even if this row's key is among them.
        if (auto keys = user()->settings().gestureActionKeys(key, typeValue))
            std::ranges::copy(*keys, std::back_inserter(hiddenKeys));
    }

    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto screen = [weak] { return std::static_pointer_cast<CollectionDetailViewController>(weak.lock()); };
    auto [getter, setter] = itemAccessors();

    switch (*type) {
    case kSwitch: {
        bool on = dictionaryBool(key, m_data);
        // "shows" wins over "hides": when it is a string, "hides" is not read at all. With "shows"
        // the named keys are hidden while the switch is off, with "hides" while it is on.
        if (auto* shows = platform::find(row, "shows"); shows && shows->isString()) {
            if (!on)
                appendKeys(hiddenKeys, *shows->string());
        } else if (auto* hides = platform::find(row, "hides"); hides && hides->isString() && on) {
            appendKeys(hiddenKeys, *hides->string());
        }
        return { SettingsRows::switchCell(
            row, [getter](const std::string& key) { return SettingsRows::readItemBool(getter, key); },
            [getter, setter](const std::string& key, bool on) { SettingsRows::writeItemBool(getter, setter, key, on); },
            *this) };
    }
    case kPopup: {
        auto hides = arrayValue("hides", row);
        // The list runs parallel to the popup's values: the entry at the stored number holds the
        // keys to hide. With two entries, "a" and "b", a stored 1 hides b, a stored 2 is out of
        // range and hides nothing, and a missing value counts as 0 and hides a.
        if (hides && std::ranges::all_of(*hides, [](auto& entry) { return entry.isString(); })) {
            auto chosen = dictionaryInt(key, m_data).value_or(0);
            if (chosen >= 0 && chosen < static_cast<std::int64_t>(hides->size())) {
                auto& keys = *(*hides)[static_cast<std::size_t>(chosen)].string();
                if (!keys.empty())
                    appendKeys(hiddenKeys, keys);
            }
        }
        // The empty argument is the place where the collection editor passes a source of
        // collection values; popups of a single record get none.
        return { SettingsRows::popupCell(
            row, [getter](const std::string& key) { return SettingsRows::readItemValue(getter, key); }, {},
            [getter, setter](const std::string& key, platform::Value value) {
                SettingsRows::writeItemValue(getter, setter, key, std::move(value));
            },
            *this) };
    }
    case kTextField:
        return { SettingsRows::textFieldCell(
            row, [getter](const std::string& key) { return SettingsRows::readItemString(getter, key); },
            [getter, setter](const std::string& key, const std::string& text) {
                SettingsRows::writeItemString(getter, setter, key, text);
            },
            *this) };
    case kButton:
        // The closure keeps its own copy of the row, since the reference need not outlive this
        // call. Dependent cells are updated as soon as performRowAction returns; the menu and the
        // prompt close or reload the screen from their own callbacks.
        return { SettingsRows::buttonCell(row, [screen, row](const std::string& key, platform::Button& button) {
            auto self = screen();
            if (!self)
                return;
            self->performRowAction(key, button, row);
            SettingsRows::updateDependentCells(row, *self);
        }) };
    case kNumber:
        // The number is read once, when the cell is made, while the switch, popup and text cells
        // get a getter. After a write the dependent cells are updated, which must follow the write
        // so that they see the new value.
        return { SettingsRows::numberCell(row, dictionaryInt(key, m_data).value_or(0), dictionaryBool("canBeNegative", row),
            [screen, getter, setter, row, key](std::int64_t number) {
                auto self = screen();
                if (!self)
                    return;
                SettingsRows::writeItemValue(getter, setter, key, number);
                SettingsRows::updateDependentCells(row, *self);
            }) };
    case kTextView:
        return { SettingsRows::textViewCell(row, getter, setter, *this) };
    case kKeys:
        return { SettingsRows::keysCell(row, getter, setter) };
    case kStringList:
        // The one case that can give several cells for one panel row, so the list is returned as
        // it is.
        return SettingsRows::stringListCells(row, getter, setter, *this);
    default:
        return {};
    }
}

void CollectionDetailViewController::performRowAction(
    const std::string& key, platform::Button& button, const platform::Dictionary& row)
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto screen = [weak] { return std::static_pointer_cast<CollectionDetailViewController>(weak.lock()); };
    if (m_itemsCollection) {
        // The collection's own entries come first: a key that starts with "add" reaches the prompt
        // below only when there is no collection or it offers no entries.
        auto entries = m_itemsCollection->addActions(key, m_index);
        if (!entries.empty()) {
            // The menu reports a position, so the items must stay in the order of the entries,
            // which the closure copies for the lookup.
            std::vector<PopupItem> items;
            for (auto& entry : entries)
                items.push_back(PopupItem::fromDictionary(entry));
            // Held weakly because the button may be gone by the time an entry is chosen; the
            // action then gets a null view.
            std::weak_ptr<platform::View> weakButton = button.sharedView();
            PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, button.sharedView(),
                std::nullopt, *this, -1, [screen, entries, weakButton](int chosen, std::optional<int>) {
                    auto self = screen();
                    if (!self || chosen < 0 || chosen >= static_cast<int>(entries.size()))
                        return;
                    // The collection needs no second null test: it was there when the menu opened,
                    // and only the constructor sets it.
                    self->m_itemsCollection->performAddAction(self->m_index, entries[chosen], weakButton.lock(),
                        self.get(), [screen](std::optional<int>) {
                            if (auto self = screen())
                                self->close();
                        });
                });
            return;
        }
    }
    if (key.starts_with("add")) {
        auto* alertTitle = platform::find(row, "alertTitle");
        if (!alertTitle || !alertTitle->isString())
            return;
        auto message = rowLocalizedText(row, "alertMessage");
        // The rest of the key is the list's name with its case kept: "addHosts" appends to the
        // list "Hosts".
        auto listKey = key.substr(3);
        AlertController::askForText(localizedString(*alertTitle->string()), std::move(message), std::nullopt, false, true,
            this, [screen, listKey](bool ok, std::optional<std::string> text) {
                auto self = screen();
                if (!ok || !self)
                    return;
                // Works on a copy and goes through setItem, so the result handler gets the longer
                // list. A missing list starts empty, so the first entry creates it. The reload
                // comes last, as the new entry needs a row.
                auto item = self->m_data;
                auto list = arrayValue(listKey, item).value_or(platform::Array {});
                list.emplace_back(text.value_or(""));
                item.insert_or_assign(listKey, std::move(list));
                self->setItem(std::move(item));
                self->reloadSections();
            });
        return;
    }
    if (!m_itemsCollection)
        return;
    m_itemsCollection->performAddAction(m_index, row, button.sharedView(), this, [screen](std::optional<int> changed) {
        auto self = screen();
        // Without a reported position, or on a screen that has no index, the record shown is left
        // alone.
        if (!self || !changed || !self->m_index)
            return;
        auto item = self->m_itemsCollection->item(*changed);
        if (!item)
            return;
        // Assigned directly and not through setItem: the record was just read from the collection,
        // so the result handler has nothing new to store.
        self->m_data = std::move(*item);
        self->reloadSections();
    });
}

void CollectionDetailViewController::close()
{
    auto* navigation = navigationController();
    // A split view never reaches the dismissal, even without a navigation controller, in which
    // case nothing happens. A screen that is alone on its stack is dismissed.
    if (splitViewController() || (navigation && navigation->children().size() > 1)) {
        if (navigation)
            navigation->popViewController(true);
        return;
    }
    dismiss(true);
}

} // namespace vu
