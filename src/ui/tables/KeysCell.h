#pragma once

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/Geometry.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class CollectionView;
}

namespace vu {

// Keyboard keys as equal rounded buttons that wrap onto as many rows as they need; the user
// chooses one key, or several, and every tap reports the chosen keys by their positions.
class KeysCell : public TableViewCell, public platform::CollectionViewDataSource, public platform::CollectionViewDelegate {
public:
    using ResultHandler = std::function<void(const std::vector<int>& selectedKeys)>;

    // `selectedKeys` index `keys`; under single selection a tap on the chosen key keeps it.
    static std::shared_ptr<TableViewCell> make(std::vector<std::string> keys, std::vector<int> selectedKeys,
        bool multiSelection, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::CollectionView* collectionView() const { return m_collectionView.lock().get(); }
    const std::vector<std::string>& keys() const { return m_keys; }
    // In the order the keys were chosen.
    const std::vector<int>& selectedKeys() const { return m_selectedKeys; }
    platform::Size buttonSize() const { return m_buttonSize; }

    void releaseHandlers() override;

    // CollectionViewDataSource and delegate
    int numberOfItems(platform::CollectionView&, int) override { return static_cast<int>(m_keys.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override;
    void willDisplayCell(platform::CollectionView&, platform::CollectionViewCell&, platform::IndexPath) override;

protected:
    virtual void setup();

private:
    void updateHeight();
    void configureKeyCell(platform::CollectionViewCell&, platform::IndexPath);
    void setKeySelected(bool selected, platform::Button&);
    void selectAction(platform::Button&);

    std::weak_ptr<platform::CollectionView> m_collectionView;
    std::vector<std::string> m_keys;
    std::vector<int> m_selectedKeys;
    ResultHandler m_resultHandler;
    platform::Size m_buttonSize { 30, 30 };
    bool m_multiSelection { false };
    double m_collectionViewWidth { 0 };
};

} // namespace vu
