#pragma once

#include "foundation/collections/ItemsCollection.h"

namespace vu {

class Settings;

// The domains of the setting "proxyExceptions", edited as a collection: each domain is the
// item {"item": domain}. Every read goes to the setting and every change writes the whole
// list back through the settings, which save it; the base's own records stay empty.
class ProxyExeptionDomainsItemsCollection final : public ItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "proxyExceptions";
    static constexpr std::string_view kItemKey = "item";
    // What the add action appends, for the user to overwrite in place.
    static constexpr std::string_view kPlaceholderDomain = "domain.example";

    // The settings are borrowed: the editor that makes this list lives shorter than they do.
    explicit ProxyExeptionDomainsItemsCollection(Settings&);

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    // A source outside the list changes nothing; a target beyond the end appends.
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    // The entry becomes the item's "item" text, or the empty text.
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;

    bool allowsDeleting() const override { return true; }
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends the placeholder domain, edited in its row, so no position is reported.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

private:
    std::vector<std::string> domains() const;
    void store(const std::vector<std::string>&);

    Settings& m_settings;
};

} // namespace vu
