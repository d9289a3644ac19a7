#pragma once

#include "users/collections/SettingsBackedItemsCollection.h"

#include <string>
#include <string_view>

namespace vu {

// The user's keyboard shortcuts ("keyboardCommands") as the collection editor edits them. The
// list lives only in the setting: every operation reads it at that moment (the defaults of the
// user's kind while none is stored) and a change stores the whole edited list, which also drops
// the key commands built from the old one. Indexes outside the list change nothing.
class KeyboardItemsCollection final : public SettingsBackedItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "keyboardCommands";
    // The identifier under which the collection editor finds the list.
    static constexpr std::string_view kIdentifier = "KeyboardCommands";
    // The item editor's panel of one shortcut.
    static constexpr std::string_view kEditPanelId = "KeyboardShortcutEditSettings";

    explicit KeyboardItemsCollection(Settings&);

    // Makes the collection editor find the list under its identifier.
    static void registerIdentifier();

    // The key combination of a shortcut: the modifier symbols, then the key's name ("⌘ ⇧ T");
    // nothing for a key the key table does not name.
    static std::string combinationText(const platform::Dictionary&);

    // The combination, with the list title of the bound command as detail.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends a shortcut of no command to "?" without modifiers, for the user to edit.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

protected:
    platform::Array entries() const override;
    platform::Dictionary itemForEntry(const platform::Value&) const override;
    platform::Value entryForItem(const platform::Dictionary&) const override;
};

} // namespace vu
