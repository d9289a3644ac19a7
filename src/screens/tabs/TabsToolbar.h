#pragma once

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/View.h"
#include "ui/controls/ConstraintCollection.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {
class Button;
class CollectionView;
class GestureRecognizer;
class Image;
class Timer;
}

namespace vu {

class StripTab;
class TabButton;
class User;

// The tab strip: one tab button per open tab of a pane, in the pane's order, in a horizontally
// scrolling collection view, a new-tab button at the right end and, when the user wants it, a
// button for the pane's current tab group at the left end. It keeps no tab data of its own:
// every user action goes to the pane's handlers, and the pane reloads the strip after it
// changed its tabs. A tab held still for 0.4 s asks for its options; one that moves is dragged.
class TabsToolbar : public platform::View,
                    public platform::CollectionViewDataSource,
                    public platform::CollectionViewDelegate {
public:
    using SelectHandler = std::function<void(TabButton&, int index, bool isLongPress)>;
    using AddHandler = std::function<void(bool isPrivate)>;
    using MoveHandler = std::function<void(int from, int to)>;
    using CloseHandler = std::function<void(int index)>;
    using TabGroupHandler = std::function<void(platform::View& source, bool isLongPress)>;

    static constexpr int kBackgroundTag = 10000;
    static constexpr double kLongPressDuration = 0.4;
    static constexpr double kScrollDelay = 0.1;

    // The buttons of the tabs come from each tab's full refresh. The strip is empty of views
    // until the first update().
    static std::shared_ptr<TabsToolbar> make(std::span<StripTab* const> tabs, AddHandler, MoveHandler, CloseHandler,
        SelectHandler, TabGroupHandler);
    // The interface description "TabButtonCell": an item whose content view starts empty.
    static std::shared_ptr<platform::View> instantiateCellNib();

    const std::vector<std::shared_ptr<TabButton>>& buttons() const { return m_buttons; }
    platform::CollectionView* collectionView() const { return m_collectionView.get(); }
    platform::Button* addButton() const { return m_addButton.get(); }
    platform::Button* groupButton() const { return m_groupButton.get(); }
    const ConstraintCollection& layoutConstraints() const { return m_layoutConstraints; }
    bool hasLongPressTimer() const { return m_longPressTimer != nullptr; }

    // Builds the strip on the first call; later calls restyle it.
    virtual void update();
    // The buttons of these tabs, in order; with scrollToActive the active one is centred 0.1 s later.
    virtual void reloadTabs(std::span<StripTab* const> tabs, bool scrollToActive);
    // Shows the pane's current tab group on the group button.
    virtual void updateGroupButton();
    // Where a new tab's button will be shown, in the strip's coordinates.
    platform::Rect newTabButtonFrame() const;
    // The text size may have changed: the strip and its items take their heights from it.
    void traitCollectionDidChange();

    // Actions.
    void addAction();
    void addOptionsAction(platform::GestureRecognizer&);
    void groupAction();
    void secondaryGroupAction(platform::GestureRecognizer&);
    void longTapGesture(platform::GestureRecognizer&);

    void removeFromSuperview() override;

    // CollectionViewDataSource and CollectionViewDelegate
    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override;
    bool canMoveItem(platform::CollectionView&, platform::IndexPath) override { return true; }
    void moveItem(platform::CollectionView&, platform::IndexPath from, platform::IndexPath to) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    void didSelectItem(platform::CollectionView&, platform::IndexPath) override;

    TabsToolbar() = default;

protected:
    virtual void showTabOptions(platform::GestureRecognizer&);
    virtual void handleLongPress(platform::GestureRecognizer&);
    virtual void handleGroupLongPress(platform::GestureRecognizer&);
    virtual void showAddOptions();

private:
    void build();
    void restyle();
    void reloadItems();
    // The symbol of a name in the user's weight and scale (the plain symbol without a user).
    std::shared_ptr<platform::Image> barImage(const std::string& name, User*) const;
    // The tab button an item's cell shows, or nothing.
    TabButton* buttonInItem(platform::IndexPath) const;
    void scheduleScroll(int item);

    std::vector<std::shared_ptr<TabButton>> m_buttons;
    SelectHandler m_selectHandler;
    AddHandler m_addHandler;
    MoveHandler m_moveHandler;
    CloseHandler m_closeHandler;
    TabGroupHandler m_tabGroupHandler;
    ConstraintCollection m_layoutConstraints;
    std::shared_ptr<platform::CollectionView> m_collectionView;
    std::shared_ptr<platform::Button> m_addButton;
    std::shared_ptr<platform::Button> m_groupButton;
    std::unique_ptr<platform::Timer> m_longPressTimer;
    std::unique_ptr<platform::Timer> m_scrollTimer;
    // The long press that asked for the tab's options is over for the strip, whatever the
    // recogniser reports after it.
    bool m_longPressCancelled { false };
};

} // namespace vu
