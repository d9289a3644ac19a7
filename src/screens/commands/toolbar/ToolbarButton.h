#pragma once

#include "platform/ui/DragInteraction.h"
#include "platform/ui/TextField.h"
#include "ui/controls/ConstraintCollection.h"
#include "ui/controls/ToolbarElement.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {
class Button;
class Control;
class GestureRecognizer;
class Image;
class ImageView;
class LayoutConstraint;
class ObserverToken;
}

namespace vu {

class FavoritesBar;
class User;

// The element of one command in a browser toolbar: a button showing the command's icon for its
// state, the address or search field, the favourites bar, or an empty spacer. It performs
// nothing: taps and long presses go to the handlers the toolbar sets, and the browser window
// writes the page's state into it and calls its update operations.
//
// Its main control (the button, field or bar) is its direct subview tagged with the command's
// raw value + 1; the browser window enables or disables it by that tag.
class ToolbarButton : public ToolbarElement,
                      private platform::TextFieldDelegate,
                      private platform::TextDropDelegate,
                      private platform::DragInteractionDelegate {
public:
    // A new element of the type, set up once.
    static std::shared_ptr<ToolbarButton> make(ToolbarItemType);
    // Makes the toolbars build their elements as toolbar buttons.
    static void installFactory();

    explicit ToolbarButton(ToolbarItemType);
    ~ToolbarButton() override;

    // The local context of a drag of the address out of the address field.
    static constexpr std::string_view kAddressDragContext = "vureduvaraz.address";

    // The tag of a command's main control.
    static int tagOf(ToolbarItemType type) { return type.rawValue() + 1; }
    // The main control, found by its tag; nothing while the element shows no control.
    platform::View* mainControl() const;
    // The command whose form is built for the address field and favourites bar: the type
    // itself, or its compact button when the element is too narrow.
    std::optional<ToolbarItemType> currentType() const { return m_currentType; }
    const ConstraintCollection& layoutConstraints() const { return m_layoutConstraints; }

    // Builds or refreshes the element for its command, width and value.
    void setup() override;
    // The floating look of an element in a fullscreen toolbar.
    void updateFieldBackground() override;

    // The state number of a button: an integer value, a Boolean value as 1 or 0, else for the
    // fullscreen and twin commands the user's stored setting; never negative.
    int stateNumber(User*) const;

    // The page state the browser window writes before calling the updates.
    const std::shared_ptr<platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<platform::Image> icon) { m_icon = std::move(icon); }
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading) { m_isLoading = loading; }
    double progress() const { return m_progress; }
    void setProgress(double progress) { m_progress = progress; }
    bool isSecure() const { return m_isSecure; }
    void setSecure(bool secure) { m_isSecure = secure; }

    // The address and search field.
    void updateIcon();
    void updateReloadButton();
    void updateProgress();
    void updateSecurityColor();
    platform::View* progressView() const { return m_progressView.get(); }

    // The favourites bar: reloads its entries.
    void refreshFavorites();
    FavoritesBar* favoritesBar() const { return m_favoritesBar.get(); }
    bool isDragDropUpdatePending() const { return m_dragDropUpdatePending; }
    void setDragDropUpdatePending(bool pending) { m_dragDropUpdatePending = pending; }

    // What a person does.
    void handleTap(platform::View& sender);
    void handleLongPress(platform::GestureRecognizer&);
    void handleFavIconTap(platform::View& sender);
    void startStopAction(platform::View& sender);

    void didMoveToSuperview() override;

private:
    void build(ToolbarItemType shown);
    void setupButton();
    void setupAddressField();
    void buildField(User*);
    void refreshField(User*);
    void setupFavoritesBar();
    void addLongPressRecognizer(platform::View& target);
    void removeMainControl();
    void showGroupMenu(const std::vector<std::shared_ptr<ToolbarElement>>& members, platform::View& sender);
    platform::TextField* field() const;
    platform::Button* favIconButton() const;
    platform::ImageView* iconView() const;
    platform::Button* reloadButton() const;

    // TextFieldDelegate: the fields are never edited in place.
    bool textFieldShouldBeginEditing(platform::TextField&) override;
    bool textFieldShouldChangeCharacters(platform::TextField&, platform::TextRange, std::string_view) override
    {
        return false;
    }

    // With "supportDragForUI": the address is dragged out from the icon at the field's left,
    // and text dropped on the field goes to the page of the active tab, never into the field.
    void updateDragSupport(User*);
    std::vector<platform::DragItem> itemsForBeginningSession(platform::DragInteraction&, platform::DragSession&) override;
    platform::View* previewForLiftingItem(platform::DragInteraction&, const platform::DragItem&, platform::DragSession&) override;
    platform::TextDropEditability willBecomeEditableForDrop(platform::TextField&, platform::DropSession&) override
    {
        return platform::TextDropEditability::No;
    }
    platform::DropProposal proposalForDrop(platform::TextField&, platform::DropSession&) override
    {
        return { platform::DropOperation::Copy };
    }
    void willPerformDrop(platform::TextField&, platform::DropSession&) override;

    bool m_dragDropUpdatePending { false };
    std::optional<ToolbarItemType> m_currentType;
    ConstraintCollection m_layoutConstraints;
    std::shared_ptr<platform::LayoutConstraint> m_progressWidthConstraint;
    std::shared_ptr<platform::View> m_progressView;
    double m_progress { 0 };
    bool m_isLoading { false };
    std::shared_ptr<platform::Image> m_icon;
    bool m_isSecure { false };
    std::unique_ptr<FavoritesBar> m_favoritesBar;
};

} // namespace vu
