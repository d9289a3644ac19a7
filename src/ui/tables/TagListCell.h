#pragma once

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDragDrop.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class CollectionView;
class GestureRecognizer;
class LayoutConstraint;
}

namespace vu {

// Short texts ("tags") as small rounded buttons that the user adds, deletes and reorders; a
// receiver list also takes copies dragged from other lists. Every change reports the whole
// list. A list whose first tag begins with "⌫" is fixed: no add button, no long-press menu.
class TagListCell : public TableViewCell,
                    public platform::CollectionViewDataSource,
                    public platform::CollectionViewDelegate,
                    public platform::CollectionViewDragDelegate,
                    public platform::CollectionViewDropDelegate {
public:
    using ResultHandler = std::function<void(const std::vector<std::string>& tags)>;

    // `tagTemplate` starts the add prompt; an editable list is the receiver of drops.
    static std::shared_ptr<TableViewCell> make(std::vector<std::string> tags, std::optional<std::string> tagTemplate,
        bool editable, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::CollectionView* collectionView() const { return m_collectionView.lock().get(); }
    platform::Button* addButton() const { return m_addButton.lock().get(); }
    platform::LayoutConstraint* defaultModeCollectionViewConstraint() const { return m_defaultModeConstraint.get(); }
    platform::LayoutConstraint* editModeCollectionViewConstraint() const { return m_editModeConstraint.get(); }
    const std::vector<std::string>& tags() const { return m_tags; }
    bool isReceiver() const { return m_isReceiver; }
    const std::optional<platform::IndexPath>& dragSourceIndexPath() const { return m_dragSourceIndexPath; }

    // The size of a tag's item: its text in the subheadline font with room around it, at
    // least 36 points wide.
    platform::Size tagSize(platform::IndexPath) const;

    void setEditMode(bool) override;
    void releaseHandlers() override;

    // CollectionViewDataSource and delegate
    int numberOfItems(platform::CollectionView&, int) override { return static_cast<int>(m_tags.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath indexPath) override
    {
        return tagSize(indexPath);
    }
    void didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell&, platform::IndexPath) override;

    // CollectionViewDragDelegate
    std::vector<platform::DragItem> itemsForBeginningDragSession(
        platform::CollectionView&, platform::DragSession&, platform::IndexPath) override;
    void dragSessionDidEnd(platform::CollectionView&, platform::DragSession&) override;
    bool dragSessionIsRestrictedToDraggingApplication(platform::CollectionView&, platform::DragSession&) override
    {
        return true;
    }

    // CollectionViewDropDelegate
    bool canHandleDropSession(platform::CollectionView&, platform::DropSession&) override { return m_isReceiver; }
    platform::DropProposal dropSessionDidUpdate(
        platform::CollectionView&, platform::DropSession&, std::optional<platform::IndexPath>) override;
    void performDrop(platform::CollectionView&, platform::DropCoordinator&) override;

protected:
    virtual void setup();
    // The menu of a long-pressed tag: add a tag before it, or delete it.
    virtual void showTagMenu(platform::GestureRecognizer&);
    // Asks for the text of a new tag; it goes before the tag at `before`, else at the end.
    virtual void askForNewTag(std::optional<platform::IndexPath> before);

private:
    void updateEditMode();
    void configureTagCell(platform::CollectionViewCell&, std::optional<platform::IndexPath>);
    void deleteAction(platform::Button&);
    void reportTags();
    bool isFixedList() const;

    std::weak_ptr<platform::CollectionView> m_collectionView;
    std::weak_ptr<platform::Button> m_addButton;
    std::shared_ptr<platform::LayoutConstraint> m_defaultModeConstraint;
    std::shared_ptr<platform::LayoutConstraint> m_editModeConstraint;
    std::vector<std::string> m_tags;
    std::optional<std::string> m_template;
    bool m_isReceiver { false };
    std::optional<platform::IndexPath> m_dragSourceIndexPath;
    ResultHandler m_resultHandler;
};

} // namespace vu
