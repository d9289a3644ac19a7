#pragma once

#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

class ViewChangeObserver;
class ViewController;
class WindowScene;

// The root of a view tree, shown by a scene. It owns its root view controller, tracks the
// first responder and delivers key presses along the responder chain.
class Window : public View {
public:
    Window();
    explicit Window(Rect frame);
    ~Window() override;

    ViewController* rootViewController() const { return m_rootViewController.get(); }
    void setRootViewController(std::shared_ptr<ViewController>);

    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;
    bool isVisible() const { return m_visible; }
    // Hides the window; it stops being the key window.
    void close();

    WindowScene* windowScene() const { return m_windowScene; }

    Responder* firstResponder() const { return m_firstResponder.lock().get(); }
    // Bookkeeping for Responder; screens call becomeFirstResponder() instead.
    void setFirstResponder(Responder*);

    // Whether the window fills the screen, without its frame and the desktop's panels: what the
    // window asks of the desktop, which its presenter carries out.
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool);

    EdgeInsets safeAreaInsets() const override { return m_safeAreaInsets; }
    void setSafeAreaInsets(EdgeInsets);
    // Compact width below 600 points, as a phone in portrait.
    TraitCollection traitCollection() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
    // The style the window shows: the one chosen for it, else the desktop's. A change of the
    // style shown redraws the colours of every view, as colours that follow the style resolve
    // anew.
    void setUserInterfaceStyle(UserInterfaceStyle);
    // Back to the desktop's style.
    void followSystemUserInterfaceStyle();
    // The desktop's style, as its backend reads it (light without one).
    void setSystemUserInterfaceStyle(UserInterfaceStyle);

    // The on-screen keyboard, on systems that have one (a backend, or a test, says when it
    // comes and goes): it slides in at the bottom, `height` points tall, and out again. Each
    // move posts the keyboard notifications with this window as object: will change frame,
    // will show (hide), did show (hide), did change frame.
    void showKeyboard(double height);
    void hideKeyboard();
    // Where the keyboard covers the window while it is shown.
    std::optional<Rect> keyboardFrame() const { return m_keyboardFrame; }

    // The last controller of the chain presented from the root controller (the root when
    // nothing is presented).
    ViewController* topmostPresentedViewController() const;

    // A hardware key press. Goes to the first responder's chain when the first responder is
    // inside the topmost presented screen, else to that screen's chain (a modal screen takes
    // the keyboard). Returns whether a key command ran.
    bool handleKeyPress(std::string_view input, KeyModifierFlags = 0);

    // The one entry of pointer, touch and touchpad events (a mouse press is one indirect
    // touch). The process's event hook sees each event first; then every touch goes to the
    // view it began on (hit-tested at its beginning), through the touches calls of the
    // responder chain. Hover touches reach the hook only.
    void sendEvent(const Event&);
    using EventHook = std::function<void(Window&, const Event&)>;
    // One hook for every window of the process; empty removes it.
    static void setEventHook(EventHook);

    // The one observer told of every change to a view of this window (a presenter); it is
    // borrowed and must be removed before it goes.
    ViewChangeObserver* changeObserver() const { return m_changeObserver; }
    void setChangeObserver(ViewChangeObserver* observer) { m_changeObserver = observer; }

    void layoutSubviews() override;
    Window* window() const override { return const_cast<Window*>(this); }
    Window* responderWindow() const override { return const_cast<Window*>(this); }
    Responder* nextResponder() const override;

private:
    friend class WindowScene;
    friend class ViewController;
    void layoutPresentedViews();
    // A presented screen asks for another size: it is placed again (at once, or by the
    // placing that runs now).
    void presentedContentSizeDidChange();
    void postKeyboardChange(std::string_view willName, std::string_view didName, Rect begin, Rect end);

    void dispatchTouches(const Event&);

    std::shared_ptr<ViewController> m_rootViewController;
    ViewChangeObserver* m_changeObserver { nullptr };
    // The view each touch in contact began on, until the touch ends.
    std::map<std::uint64_t, std::weak_ptr<View>> m_touchViews;
    std::weak_ptr<Responder> m_firstResponder;
    WindowScene* m_windowScene { nullptr };
    EdgeInsets m_safeAreaInsets;
    std::optional<Rect> m_keyboardFrame;
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Pad };
    void changeStyle(std::optional<UserInterfaceStyle> chosen, UserInterfaceStyle system);

    std::optional<UserInterfaceStyle> m_chosenStyle;
    UserInterfaceStyle m_systemStyle { UserInterfaceStyle::Light };
    bool m_visible { false };
    bool m_fullscreen { false };
    bool m_placingPresentedViews { false };
};

} // namespace platform
