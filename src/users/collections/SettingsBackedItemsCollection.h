#pragma once

#include "users/collections/ItemsCollection.h"

#include <string>
#include <string_view>

namespace vu {

class Settings;

// A list held in one setting, edited as a collection. Every read goes to the setting and
// every change writes the whole list back through the settings, which save it; the base's
// own records stay empty. A list gives its key, how it reads its entries (defaults and
// malformed values are the settings' business) and how an entry shows as an item and back.
class SettingsBackedItemsCollection : public ItemsCollection {
public:
    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    // A source outside the list changes nothing; a target beyond the end appends.
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    // The entry becomes what entryForItem() makes of the item.
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;

    bool allowsDeleting() const override { return true; }

protected:
    // The settings are borrowed: the editor that makes this list lives shorter than they do.
    SettingsBackedItemsCollection(Settings&, std::string_view settingKey);

    Settings& settings() const { return m_settings; }
    // The list as the setting holds it now.
    virtual platform::Array entries() const = 0;
    virtual platform::Dictionary itemForEntry(const platform::Value&) const = 0;
    virtual platform::Value entryForItem(const platform::Dictionary&) const = 0;
    // Appends an entry to the setting's list.
    void appendEntry(platform::Value);

private:
    void store(platform::Array);

    Settings& m_settings;
    std::string m_settingKey;
};

} // namespace vu
