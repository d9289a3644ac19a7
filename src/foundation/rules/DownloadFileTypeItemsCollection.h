#pragma once

#include "foundation/collections/ItemsCollection.h"

namespace vu {

class Settings;

// The MIME-type download rules of the setting "downloadMimeTypes", edited as a collection:
// each rule {"state": DownloadActionType raw value, "value": MIME pattern} is an item. Every
// read goes to the setting (the built-in rules while it is unset or malformed) and every
// change writes the whole list back through the settings, which save it; the base's own
// records stay empty.
class DownloadFileTypeItemsCollection final : public ItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "downloadMimeTypes";
    static constexpr std::string_view kNewMimeType = "application/x-type";

    // The settings are borrowed: the editor that makes this list lives shorter than they do.
    explicit DownloadFileTypeItemsCollection(Settings&);

    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    // A source outside the list changes nothing; a target beyond the end appends.
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;

    bool allowsDeleting() const override { return true; }
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends {"state": 0, "value": "application/x-type"} and reports its position.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

private:
    std::vector<platform::Dictionary> rules() const;
    void store(const std::vector<platform::Dictionary>&);

    Settings& m_settings;
};

} // namespace vu
