// The panel rows of the collection editor: settings rows around the lists, bound to the user's
// settings on a top-level screen and to the parent item on a nested one, and one placeholder
// row per list.

#include "ui/editors/CollectionViewController.h"

#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "ui/editors/ControllerCell.h"
#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "platform/ui/Button.h"
#include "ui/editors/SettingsRows.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

using namespace PanelRowType;

std::vector<std::string> splitKeys(std::string_view text)
{
    std::vector<std::string> keys;
    appendPanelKeys(keys, text);
    return keys;
}

// Gives null when the key is absent, so callers test the pointer before they use it.
const std::string* textOf(const platform::Dictionary& row, std::string_view key)
{
    auto* value = platform::find(row, key);
    return value ? value->string() : nullptr;
}

std::vector<platform::Dictionary> rowsOf(const platform::Dictionary& section)
{
    std::vector<platform::Dictionary> rows;
    auto items = arrayValue("items", section);
    if (!items)
        return rows;
    for (auto& item : *items) {
        if (!item.isDictionary())
            return {};
        rows.push_back(*item.dictionary());
    }
    return rows;
}

} // namespace

std::optional<platform::Dictionary> CollectionViewController::parentItem() const
{
    // The binding has to mean both a parent storage and an index, since the next line dereferences
    // both. The item is fetched again at each call and not cached, so rows see what the storage
    // holds now.
    if (!hasItemBinding())
        return std::nullopt;
    return m_parentStorage->item(*m_index);
}

void CollectionViewController::storeParentItem(platform::Dictionary item)
{
    if (hasItemBinding())
        m_parentStorage->replaceItem(*m_index, item, false, true);
}

const CollectionStorage* CollectionViewController::collectionOfCounter(int counter) const
{
    // With three storages, counters 1 and 2 pick the second and third; 0, a negative counter and 3
    // or more fall back to the first. The pointer leads into m_storages and holds only until that
    // list changes.
    if (counter > 0 && counter < static_cast<int>(m_storages.size()))
        return &m_storages[counter];
    return m_storages.empty() ? nullptr : &m_storages.front();
}

void CollectionViewController::buildPanelSection(const platform::Dictionary& panelSection, BuildState& state)
{
    auto header = textOf(panelSection, "header");
    auto footerText = textOf(panelSection, "footer");
    std::optional<std::string> footer = footerText ? std::optional(localizedString(*footerText)) : std::nullopt;
    // The parent collection's text replaces the fixed footer only if it returns one; otherwise the
    // fixed footer stays. Without an index it is asked for item 0.
    if (auto* footerKey = textOf(panelSection, "footerKey"); footerKey && m_parentStorage) {
        if (auto text = m_parentStorage->footerText(*footerKey, m_index.value_or(0)))
            footer = std::move(text);
    }
    auto headerSize = intValue("headerSize", panelSection);
    auto rows = rowsOf(panelSection);
    std::optional<std::string> movable;
    // Only a section whose single row is a list placeholder gets this mark. The rows are read
    // before the section is added because the mark is an argument of addSection.
    if (rows.size() == 1 && intValue("type", rows.front()) == kListPlaceholder)
        movable = std::string(kMovableSectionOnly);
    int section = addSection(header ? std::optional(localizedString(*header)) : std::nullopt, nullptr, std::move(footer),
        headerSize ? std::optional(static_cast<int>(*headerSize)) : std::nullopt, std::move(movable));
    for (auto& row : rows) {
        // Tested row by row and not in advance, because a switch made earlier in this loop may
        // just have added to state.hiddenKeys. The section stays even if no row passes.
        if (!rowPassesConditions(row, state))
            continue;
        // A placeholder that names a controller is left to makePanelRow, which makes a controller
        // cell of it.
        if (intValue("type", row) == kListPlaceholder && !platform::find(row, "controller")) {
            buildListPlaceholder(row, section, state);
            continue;
        }
        if (auto cell = makePanelRow(row, section, state))
            addCell(std::move(cell), section);
    }
}

bool CollectionViewController::rowPassesConditions(const platform::Dictionary& row, const BuildState& state) const
{
    if (auto* requiredKeys = textOf(row, "requires")) {
        // One of the listed keys in the parent item is enough. Without a parent item the condition
        // counts as met, unlike "required" below, which fails when there is no user.
        if (auto item = parentItem()) {
            auto keys = splitKeys(*requiredKeys);
            if (std::ranges::none_of(keys, [&](auto& key) { return item->contains(key); }))
                return false;
        }
    }
    if (auto* required = textOf(row, "required")) {
        if (!user() || !user()->settings().evaluateCondition(*required))
            return false;
    }
    auto* key = textOf(row, "key");
    // A row without a key cannot be hidden by other rows.
    return !key || std::ranges::find(state.hiddenKeys, *key) == state.hiddenKeys.end();
}

void CollectionViewController::hideKeysOfSwitch(const platform::Dictionary& row, BuildState& state) const
{
    if (!user())
        return;
    auto setting = user()->settings().valueForKey(rowString(row, "key"));
    // A setting that is not a boolean hides nothing, neither through "shows" nor through "hides".
    if (!setting.isBoolean())
        return;
    // "shows" is looked at first and shuts out "hides". For a setting that is off, the keys in
    // "shows" are hidden; for one that is on, they stay and "hides" is still not read.
    if (auto* shows = textOf(row, "shows")) {
        if (!setting.boolValue())
            std::ranges::move(splitKeys(*shows), std::back_inserter(state.hiddenKeys));
    } else if (auto* hides = textOf(row, "hides"); hides && setting.boolValue()) {
        std::ranges::move(splitKeys(*hides), std::back_inserter(state.hiddenKeys));
    }
}

std::shared_ptr<TableViewCell> CollectionViewController::makePanelRow(
    const platform::Dictionary& row, int, BuildState& state)
{
    // Tested before the type, so a row with a controller needs no type at all.
    if (platform::find(row, "controller"))
        // The rows of a collection editor always stand on its panel: the screens they open are pushed.
        return SettingsRows::controllerCell(row, m_sessionId, m_defaultId, *this);
    auto type = intValue("type", row);
    if (!type)
        return nullptr;

    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto screen = [weak] { return std::static_pointer_cast<CollectionViewController>(weak.lock()); };
    // Reads the parent item anew at each call. When the screen is gone or has no binding, the cell
    // sees an empty record and storeParentItem is either not reached or drops the write.
    SettingsRows::ItemGetter getter = [screen]() {
        auto self = screen();
        return self ? self->parentItem().value_or(platform::Dictionary {}) : platform::Dictionary {};
    };
    SettingsRows::ItemSetter setter = [screen](platform::Dictionary item) {
        if (auto self = screen())
            self->storeParentItem(std::move(item));
    };
    // Looked up at each call and not kept, so no cell holds a pointer to settings whose user or
    // screen has gone. Callers must handle null: reads then fall back to an empty or off value and
    // writes are dropped.
    auto settings = [screen]() -> Settings* {
        auto self = screen();
        return self && self->user() ? &self->user()->settings() : nullptr;
    };
    bool itemBound = hasItemBinding();
    auto rowKey = rowString(row, "key");

    switch (*type) {
    case kSwitch: {
        // Must run while the panel is being built, before the next row is tested, because the rows
        // it hides come later in the panel.
        hideKeysOfSwitch(row, state);
        if (!itemBound) {
            return SettingsRows::switchCell(
                row, [settings](const std::string& key) { return settings() && boolFromValue(settings()->valueForKey(key)); },
                [settings](const std::string& key, bool on) {
                    if (auto* store = settings())
                        store->setValue(on, key);
                },
                *this);
        }
        // One level down the switch is the parent item's own "enabled", whatever the row's key.
        return SettingsRows::switchCell(
            row, [getter](const std::string&) { return SettingsRows::readItemBool(getter, "enabled"); },
            [screen](const std::string&, bool on) {
                // The binding is tested again at the time of the tap, since this closure
                // dereferences the parent storage and the index itself and does not go through
                // storeParentItem.
                if (auto self = screen(); self && self->hasItemBinding())
                    self->m_parentStorage->setEnabled(*self->m_index, false, on);
            },
            *this);
    }
    case kPopup:
        if (itemBound) {
            return SettingsRows::popupCell(
                row, [getter](const std::string& key) { return SettingsRows::readItemValue(getter, key); }, {},
                [getter, setter](const std::string& key, platform::Value value) {
                    SettingsRows::writeItemValue(getter, setter, key, std::move(value));
                },
                *this);
        }
        // Bound to the settings, the popup also gets a source that lists values from the user's
        // collections; the version for a parent item above passes none.
        return SettingsRows::popupCell(
            row,
            [settings](const std::string& key) { return settings() ? settings()->valueForKey(key) : platform::Value(); },
            [screen](const std::string& collection) {
                auto self = screen();
                return SettingsRows::collectionValues(self ? self->user() : nullptr, collection);
            },
            [settings](const std::string& key, platform::Value value) {
                if (auto* store = settings())
                    store->setValue(std::move(value), key);
            },
            *this);
    case kTextField:
        if (itemBound) {
            return SettingsRows::textFieldCell(
                row, [getter](const std::string& key) { return SettingsRows::readItemString(getter, key); },
                [getter, setter](const std::string& key, const std::string& text) {
                    SettingsRows::writeItemString(getter, setter, key, text);
                },
                *this);
        }
        return SettingsRows::textFieldCell(
            row, [settings](const std::string& key) { return settings() ? settings()->stringForKey(key) : std::nullopt; },
            [settings](const std::string& key, const std::string& text) {
                if (auto* store = settings())
                    store->setValue(text, key);
            },
            *this);
    case kLabelButton:
        return SettingsRows::labelButtonCell(row, *this);
    case kButton: {
        // Copied now because the counter belongs to the build in progress, while the button is
        // pressed later. The number ties the button to its place in the panel, and
        // collectionOfCounter turns it into a storage: 1 means the second one.
        int storageIndex = state.placeholderCounter;
        return SettingsRows::buttonCell(row, [screen, storageIndex](const std::string& key, platform::Button& button) {
            if (auto self = screen())
                self->offerAddActions(key, button, storageIndex);
        });
    }
    case kNumber: {
        // Negative numbers are possible only for a parent item whose row allows them; a number
        // kept in the settings is made without them.
        bool canBeNegative = itemBound && dictionaryBool("canBeNegative", row);
        std::int64_t value = 0;
        // The value stays 0 when nothing is stored or the stored setting is not an integer.
        if (itemBound)
            value = dictionaryInt(rowKey, getter()).value_or(0);
        else if (auto stored = user() ? user()->settings().valueForKey(rowKey) : platform::Value(); stored.isInteger())
            value = stored.integerValue();
        return SettingsRows::numberCell(row, value, canBeNegative,
            [screen, settings, getter, setter, row, rowKey, itemBound](std::int64_t number) {
                auto self = screen();
                if (!self)
                    return;
                // itemBound was fixed when the cell was made, so the number is written to the same
                // place it was read from. The dependent cells are updated after the write.
                if (itemBound)
                    SettingsRows::writeItemValue(getter, setter, rowKey, number);
                else if (auto* store = settings())
                    store->setValue(number, rowKey);
                SettingsRows::updateDependentCells(row, *self);
            });
    }
    case kTextView:
        return SettingsRows::textViewCell(row, getter, setter, *this);
    default:
        return nullptr;
    }
}

void CollectionViewController::offerAddActions(const std::string& key, platform::View& sender, int storageIndex)
{
    const CollectionStorage* storage = collectionOfCounter(storageIndex);
    // A screen that lists no collection of its own offers the actions of the parent collection.
    // The collection is copied out because the storage pointer leads into m_storages, which may
    // have changed by the time a menu entry is chosen.
    Collection collection = storage ? storage->collection : m_parentStorage;
    if (!collection)
        return;
    auto actions = collection->addActions(key, m_index);
    if (actions.empty())
        return;
    // A single action runs at once; a menu appears only for two or more.
    if (actions.size() == 1) {
        performAddAction(m_index, storageIndex, collection, actions.front(), sender.sharedView());
        return;
    }
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    std::weak_ptr<platform::View> weakSender = sender.sharedView();
    presentMenu(actions, sender.sharedView(), [weak, weakSender, collection, storageIndex](const platform::Dictionary& action) {
        auto self = std::static_pointer_cast<CollectionViewController>(weak.lock());
        // The index is read when the entry is chosen, not when the menu opened. If the sender has
        // gone by then, the action gets a null view.
        if (self)
            self->performAddAction(self->m_index, storageIndex, collection, action, weakSender.lock());
    });
}

} // namespace vu
