#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class NavigationController;
class PopoverPresentationController;
class PresentationController;
class SplitViewController;

// The system's numbering, which screens compare against.
enum class ModalPresentationStyle {
    Automatic = -2,
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};

// Manages one screen: owns its view (made on first use), its child controllers, and the
// controller it presents. Controllers are made with std::make_shared; a parent, a navigation
// stack, a window or a presenter owns them, and back links are plain pointers that the
// owners keep correct.
//
// Headless, transitions are immediate: present() and dismiss() finish, appearance callbacks
// included, before they return, and run their completion last.
class ViewController : public Responder {
public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };
    using Completion = std::function<void()>;

    ViewController();
    ~ViewController() override;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    View& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded() { view(); }
    std::shared_ptr<ViewController> sharedController()
    {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // Setting the title also sets the navigation item's title.
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string>);
    NavigationItem& navigationItem() { return m_navigationItem; }
    const NavigationItem& navigationItem() const { return m_navigationItem; }
    Size preferredContentSize() const { return m_preferredContentSize; }
    // A change goes to the container, which may size itself by it, or, for a presented
    // screen, to its window, which places the presentation again.
    void setPreferredContentSize(Size);

    // Containment.
    ViewController* parent() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }
    void addChild(std::shared_ptr<ViewController>);
    void removeFromParent();
    virtual void willMoveToParent(ViewController*) { }
    virtual void didMoveToParent(ViewController*) { }
    // The nearest enclosing navigation or split controller.
    NavigationController* navigationController() const;
    SplitViewController* splitViewController() const;

    // Presentation.
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle);
    // Made on first use for the current style; a popover gets a PopoverPresentationController.
    PresentationController& presentationController();
    // Only for the popover style.
    PopoverPresentationController* popoverPresentationController();
    // Presents from the outermost controller of this one's containment tree. Fails (false,
    // completion not run) when that controller already presents one, is not in a window, or
    // the controller to present is already shown or waiting somewhere. Over a controller that
    // keeps in front, the presentation waits (true) in the queue of the one that presented it.
    bool present(std::shared_ptr<ViewController>, bool animated = true, Completion = {});
    // A question to be answered before anything else (the password of a locked window): what is
    // presented over it while it shows waits in its presenter's queue, and comes once its answer
    // was handled and its presenter presents nothing, so that no sheet covers it.
    void setKeepsInFront(bool keeps) { m_keepsInFront = keeps; }
    // Dismisses what this controller (or its outermost container) presents, with everything
    // presented above it; a controller that presents nothing dismisses itself. One that waits to
    // be presented leaves the queue and never shows.
    void dismiss(bool animated = true, Completion = {});
    // Drops every screen that waits to be presented in this controller's presentation chain, none
    // of them shown (a lock-out: nothing asked of the locked window comes up after it).
    void dropWaitingPresentations();
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    bool isBeingPresented() const { return m_presenting != nullptr; }
    bool isWaitingToBePresented() const { return m_waitsWith != nullptr; }

    // Editing.
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // A bar button that toggles editing; its title is the screen's to set.
    const std::shared_ptr<BarButtonItem>& editButtonItem();

    AppearanceState appearanceState() const { return m_appearanceState; }
    TraitCollection traitCollection() const;

    // Responder
    Responder* nextResponder() const override;
    Window* responderWindow() const override;

    // Lifecycle hooks.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool) { }
    virtual void viewDidAppear(bool) { }
    virtual void viewWillDisappear(bool) { }
    virtual void viewDidDisappear(bool) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

protected:
    void setView(std::shared_ptr<View>);
    // A child's preferred content size changed; a container sized by its content follows it.
    virtual void preferredContentSizeDidChange(ViewController& /*child*/) { }
    // The children that appear and disappear with this controller; a navigation controller
    // names only its top controller.
    virtual std::vector<ViewController*> appearanceChildren() const;

private:
    friend class View;
    friend class Window;
    friend class PresentationController;
    void beginAppearance(bool appearing);
    void endAppearance(bool appearing);
    void viewMovedToWindow();
    void dismissPresented(Completion);
    void withdrawWaitingPresentation(ViewController&);
    void presentWaitingPresentations();
    static void restoreResponderAfterDismissal(ViewController& dismissed, Window*);
    ViewController* presentationContext();

    std::shared_ptr<View> m_view;
    std::optional<std::string> m_title;
    NavigationItem m_navigationItem;
    Size m_preferredContentSize;
    ViewController* m_parent { nullptr };
    std::vector<std::shared_ptr<ViewController>> m_children;
    ModalPresentationStyle m_modalPresentationStyle { ModalPresentationStyle::Automatic };
    std::shared_ptr<PresentationController> m_presentationController;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting { nullptr };
    // Who had the keyboard when this controller was presented: it gets it back when the
    // controller leaves and took it along.
    std::weak_ptr<Responder> m_responderBeforePresentation;
    bool m_hidesPresenter { false };
    bool m_keepsInFront { false };
    // The screens asked for over a screen that this controller presents and that keeps in front.
    struct WaitingPresentation {
        std::shared_ptr<ViewController> controller;
        bool animated { true };
        Completion completion;
    };
    std::vector<WaitingPresentation> m_waitingPresentations;
    // Of a screen that waits: the presenter whose queue holds it.
    ViewController* m_waitsWith { nullptr };
    bool m_editing { false };
    std::shared_ptr<BarButtonItem> m_editButtonItem;
    AppearanceState m_appearanceState { AppearanceState::Disappeared };
};

} // namespace platform
