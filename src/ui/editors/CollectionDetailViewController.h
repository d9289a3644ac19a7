#pragma once

#include "platform/foundation/Value.h"
#include "ui/editors/SettingsRows.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
}

namespace vu {

class ItemsCollectionUIProtocol;

// Edits one record of a collection on rows laid out by a panel description. Every row reads and
// writes a key of the record; each change hands the whole record to the result handler, which
// stores it in its collection.
class CollectionDetailViewController : public TableViewController {
public:
    using ResultHandler = std::function<void(const platform::Dictionary&)>;

    CollectionDetailViewController(User*, std::optional<std::string> panelId, platform::Dictionary data,
        std::shared_ptr<ItemsCollectionUIProtocol> itemsCollection, std::optional<int> index, ResultHandler);
    ~CollectionDetailViewController() override;

    const platform::Dictionary& data() const { return m_data; }
    const std::optional<std::string>& panelId() const { return m_panelId; }
    const std::optional<int>& index() const { return m_index; }
    const std::vector<platform::Dictionary>& panelSections() const { return m_panelSections; }

    // What a button row does: the collection's add actions for the row's key, a prompt for a new
    // entry of the list the key names ("add" + list key), or the collection's action for the row.
    virtual void performRowAction(const std::string& key, platform::Button&, const platform::Dictionary& row);
    // Pops the editor off its navigation stack, or dismisses it when it was presented alone.
    void close();

    // ViewController
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    void buildSections() override;

private:
    std::vector<std::shared_ptr<TableViewCell>> makeRows(const platform::Dictionary& row, std::vector<std::string>& hiddenKeys);
    void addModuleSettingsSections();
    // The rows' access to the record: a copy of it, and the store of a changed one.
    std::pair<SettingsRows::ItemGetter, SettingsRows::ItemSetter> itemAccessors();
    void setItem(platform::Dictionary);

    ResultHandler m_resultHandler;
    std::optional<std::string> m_panelId;
    std::vector<platform::Dictionary> m_panelSections;
    platform::Dictionary m_data;
    std::shared_ptr<ItemsCollectionUIProtocol> m_itemsCollection;
    std::optional<int> m_index;
};

} // namespace vu
