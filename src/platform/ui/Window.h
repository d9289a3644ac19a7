#pragma once

#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace platform {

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

    EdgeInsets safeAreaInsets() const override { return m_safeAreaInsets; }
    void setSafeAreaInsets(EdgeInsets);
    // Compact width below 600 points, as a phone in portrait.
    TraitCollection traitCollection() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
    void setUserInterfaceStyle(UserInterfaceStyle style) { m_style = style; }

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

    void layoutSubviews() override;
    Window* window() const override { return const_cast<Window*>(this); }
    Window* responderWindow() const override { return const_cast<Window*>(this); }
    Responder* nextResponder() const override;

private:
    friend class WindowScene;
    friend class ViewController;
    void layoutPresentedViews();
    void postKeyboardChange(std::string_view willName, std::string_view didName, Rect begin, Rect end);

    std::shared_ptr<ViewController> m_rootViewController;
    std::weak_ptr<Responder> m_firstResponder;
    WindowScene* m_windowScene { nullptr };
    EdgeInsets m_safeAreaInsets;
    std::optional<Rect> m_keyboardFrame;
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Pad };
    UserInterfaceStyle m_style { UserInterfaceStyle::Light };
    bool m_visible { false };
};

} // namespace platform
