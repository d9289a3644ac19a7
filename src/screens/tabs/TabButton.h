#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/DropProposal.h"
#include "platform/ui/View.h"
#include "ui/controls/ConstraintCollection.h"
#include "users/settings/SettingsValueEnums.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ActivityIndicatorView;
class Button;
class DropSession;
class Image;
class ImageView;
class Label;
}

namespace vu {

class StripTab;
class User;

// The small rounded view that stands for one open tab in the tab strip: icon, title, a busy
// indicator while the page loads, and a close button that becomes a disabled pin for a pinned
// tab. Background, border and transparency tell the active, private and pinned tabs apart.
//
// The tab owns its button and writes the state fields, then calls the update operations; the
// button reads nothing from its tab but passes drops on it to the tab. Its user is looked up
// through the responder chain each time (the list screen's user, else the pane's).
class TabButton : public platform::View, public platform::DropInteractionDelegate {
public:
    using CloseHandler = std::function<void()>;

    // The local context a drag inside the app carries while the tab is asked about it.
    static constexpr std::string_view kLocalDragContext = "vureduvaraz.tabbutton";

    // A configured button for the tab, from the interface description "TabButton" (read once
    // per process); a plain button without subviews when the description gives none.
    static std::shared_ptr<TabButton> make(std::weak_ptr<StripTab>);
    // The interface description: the four outlets, the close button's action, a layout of its own.
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* titleLabel() const { return m_titleLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* closeButton() const { return m_closeButton.lock().get(); }
    platform::ActivityIndicatorView* busyIndicator() const { return m_busyIndicator.lock().get(); }
    const ConstraintCollection& layoutConstraints() const { return m_constraints; }
    std::shared_ptr<StripTab> webView() const { return m_webView.lock(); }

    // State, written by the tab, its pane and the strip before they call the updates.
    bool updateBlockActive() const { return m_updateBlockActive; }
    void setUpdateBlockActive(bool active) { m_updateBlockActive = active; }
    void setCloseHandler(CloseHandler handler) { m_closeHandler = std::move(handler); }
    const std::shared_ptr<platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<platform::Image> icon) { m_icon = std::move(icon); }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading) { m_isLoading = loading; }
    bool isPrivate() const { return m_isPrivate; }
    void setPrivate(bool isPrivate) { m_isPrivate = isPrivate; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active) { m_isActive = active; }
    bool isPinned() const { return m_isPinned; }
    void setPinned(bool pinned) { m_isPinned = pinned; }
    const std::optional<platform::Color>& pinColor() const { return m_pinColor; }
    void setPinColor(std::optional<platform::Color> color) { m_pinColor = std::move(color); }
    bool showsIcon() const { return m_showsIcon; }
    void setShowsIcon(bool shows) { m_showsIcon = shows; }
    TabCloserPlacementType closerPlacement() const { return m_closerPlacement; }
    void setCloserPlacement(TabCloserPlacementType placement) { m_closerPlacement = placement; }

    // The title, else "Untitled"; the label is read out as "ActivateTab: <text>".
    void updateTitle();
    // Shown and spinning while loading, hidden otherwise.
    void updateBusyIndicator();
    // The icon's visibility and the horizontal constraints for the close button's side.
    virtual void updateLayout();
    // Colours, transparency and the close button; nothing while updateBlockActive.
    virtual void updateAppearance();
    // The interface style changed: the active background takes that style's grey.
    void traitCollectionDidChange();

    // The close button's tap.
    void closeAction();

    // A drop on the button is a drop on the tab's page; the button judges nothing itself.
    // Asking the tab, a drag from inside the app carries kLocalDragContext; its own context is
    // put back afterwards.
    bool canHandleDrop(const platform::DropSession&) override;
    platform::DropProposal dropSessionDidUpdate(const platform::DropSession&) override;
    void performDrop(const platform::DropSession&) override;

protected:
    void didMoveToSuperview() override;

private:
    std::shared_ptr<platform::Image> closeImage(User*) const;
    void configureCloseButton(User*);
    platform::Color activeBackground() const;

    std::weak_ptr<platform::Label> m_titleLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_closeButton;
    std::weak_ptr<platform::ActivityIndicatorView> m_busyIndicator;
    ConstraintCollection m_constraints;
    std::weak_ptr<StripTab> m_webView;
    bool m_updateBlockActive { false };
    CloseHandler m_closeHandler;
    std::shared_ptr<platform::Image> m_icon;
    std::optional<std::string> m_title;
    bool m_isLoading { false };
    bool m_isPrivate { false };
    bool m_isActive { false };
    bool m_isPinned { false };
    std::optional<platform::Color> m_pinColor;
    bool m_showsIcon { true };
    TabCloserPlacementType m_closerPlacement { TabCloserPlacementType::right };
};

} // namespace vu
