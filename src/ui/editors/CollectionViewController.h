#pragma once

#include "ui/editors/CollectionIdentifiers.h"
#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class View;
}

namespace vu {

class CollectionCell;
class ItemsCollectionUIProtocol;

// The one list screen that edits every persisted collection. Its key names the collections
// (see CollectionIdentifiers), its panel lays out settings rows around them with one placeholder
// row per collection, and a tapped item opens in a nested list screen or in the item editor with
// the edit panel. Row n of a collection's section is the collection's item n.
class CollectionViewController : public TableViewController {
public:
    using FinishedHandler = std::function<void()>;
    using Collection = std::shared_ptr<ItemsCollectionUIProtocol>;

    // What a list placeholder of the panel says of its collection.
    struct PanelInfo {
        std::optional<std::string> key;
        std::optional<std::string> defaultPanel;
        std::optional<std::string> editPanel;
        bool isCollection { false };
    };

    static constexpr int kLazyRowThreshold = 250;

    // `parentStorage` holds the item whose sub-list a nested screen shows (at the index of the
    // nested key). The finished handler runs once the screen goes away for good.
    CollectionViewController(User*, std::optional<std::string> sessionId, std::optional<std::string> key,
        std::optional<std::string> defaultId, std::optional<std::string> editPanelId, Collection parentStorage,
        FinishedHandler);
    ~CollectionViewController() override;

    const std::vector<CollectionStorage>& storages() const { return m_storages; }
    const std::optional<int>& index() const { return m_index; }
    const std::optional<std::string>& key() const { return m_key; }
    const std::optional<std::string>& defaultId() const { return m_defaultId; }
    const std::optional<std::string>& editPanelId() const { return m_editPanelId; }
    const std::optional<std::string>& sessionId() const { return m_sessionId; }
    const Collection& parentStorage() const { return m_parentStorage; }
    const std::map<int, PanelInfo>& storagePanelInfo() const { return m_storagePanelInfo; }
    const std::vector<platform::Dictionary>& panelSections() const { return m_panelSections; }

    // Opens the item at `row`: a nested list screen for sub-lists, else the item editor.
    virtual void openItem(int row, Collection, int storageIndex, std::optional<std::string> identifier,
        std::optional<std::string> defaultPanel, std::optional<std::string> editPanel);
    // Has the collection perform one of its add actions, then shows what it added.
    virtual void performAddAction(
        std::optional<int> index, int storageIndex, Collection, const platform::Dictionary& action,
        const platform::PopoverSource& sender);
    // Gathers the add actions of every collection behind the add button.
    virtual void showAddMenu(std::shared_ptr<platform::BarButtonItem> sender);
    virtual std::shared_ptr<TableViewCell> makeCell(const platform::Dictionary& item, Collection, int storageIndex,
        std::optional<std::string> identifier, int row, std::optional<std::string> defaultPanel,
        std::optional<std::string> editPanel);
    // Visits the collection cells of the sections after the panel's, and of `alsoSection`.
    virtual void forEachCollectionCell(
        const std::function<void(CollectionCell&, int section, int row)>&, std::optional<int> alsoSection = std::nullopt);
    // "all" switches every item on, "none" off.
    void selectAllRows(std::optional<std::string> menuId) override;
    // Builds the rows again, keeping the search and the multi-selection.
    void rebuild() { reloadSections(); }

    // ViewController
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void willMoveToParent(platform::ViewController*) override;

protected:
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;
    bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*) override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;
    std::shared_ptr<TableViewCell> makeLazyCell(IndexPath) override;

private:
    // The panel's rows (CollectionPanelRows.cpp).
    struct BuildState {
        int placeholderCounter { -1 };
        std::vector<std::string> hiddenKeys;
    };
    void buildPanelSection(const platform::Dictionary& section, BuildState&);
    std::shared_ptr<TableViewCell> makePanelRow(const platform::Dictionary& row, int section, BuildState&);
    bool buildListPlaceholder(const platform::Dictionary& row, int section, BuildState&);
    bool rowPassesConditions(const platform::Dictionary& row, const BuildState&) const;
    void hideKeysOfSwitch(const platform::Dictionary& row, BuildState&) const;
    std::optional<platform::Dictionary> parentItem() const;
    void storeParentItem(platform::Dictionary);
    bool hasItemBinding() const { return m_index && m_parentStorage; }
    const CollectionStorage* collectionOfCounter(int counter) const;
    void offerAddActions(const std::string& key, platform::View& sender, int storageIndex);

    void checkItem(CollectionCell&, const Collection&, bool checked);
    void presentMenu(std::vector<platform::Dictionary> entries, PopoverSource anchor,
        std::function<void(const platform::Dictionary&)> chosen);
    Collection storageAt(int storageIndex) const;
    bool isGoingAwayForGood() const;

    FinishedHandler m_finishedHandler;
    std::optional<std::string> m_editPanelId;
    std::optional<std::string> m_defaultId;
    std::optional<std::string> m_key;
    std::optional<int> m_index;
    std::optional<std::string> m_sessionId;
    std::vector<platform::Dictionary> m_panelSections;
    std::vector<CollectionStorage> m_storages;
    Collection m_parentStorage;
    std::map<int, PanelInfo> m_storagePanelInfo;
    bool m_isMovingFromParent { false };
};

} // namespace vu
