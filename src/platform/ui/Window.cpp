/*
 * Runs a window's root screen, the screens presented over it, and the input that reaches them.
 * Showing, closing or swapping the root wraps the change in beginAppearance() and endAppearance(),
 * which are skipped while m_visible is false. Layout sizes the root view to the window, then
 * places the presented chain by the frames its presentation controllers give. Touches go through
 * sendEvent() and dispatchTouches() to the view they began on, while handleKeyPress() picks a
 * starting responder and hands over to the responder chain.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyboardNotificationInfo.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/Scene.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

#include <utility>
#include <vector>

namespace platform {

Window::Window() = default;

Window::Window(Rect frame)
    : View(frame)
{
}

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    // The local copy keeps the outgoing controller alive until endAppearance(false) returns, even
    // if one of its callbacks sets another root.
    if (auto old = m_rootViewController) {
        if (m_visible)
            old->beginAppearance(false);
        if (old->isViewLoaded())
            old->view().removeFromSuperview();
        if (m_visible)
            old->endAppearance(false);
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    auto& view = m_rootViewController->view();
    view.setFrame(bounds());
    if (m_visible)
        m_rootViewController->beginAppearance(true);
    // Index 0 puts the root view beneath the subviews already there, so a presented screen stays
    // on top. Appearance ends only after the view is in place and laid out.
    insertSubview(view.sharedView(), 0);
    layoutIfNeeded();
    if (m_visible)
        m_rootViewController->endAppearance(true);
}

void Window::makeKeyAndVisible()
{
    if (!m_visible) {
        m_visible = true;
        setHidden(false);
        if (m_rootViewController)
            m_rootViewController->beginAppearance(true);
        layoutIfNeeded();
        if (m_rootViewController)
            m_rootViewController->endAppearance(true);
    }
    makeKey();
}

void Window::showKeyboard(double height)
{
    auto size = bounds().size;
    // In a window 800 wide and 600 tall, a height of 250 slides from y 600 to y 350. A later call
    // with 300, without hiding first, begins at the stored frame, y 350, and ends at y 300.
    Rect hidden { { 0, size.height }, { size.width, height } };
    Rect shown { { 0, size.height - height }, { size.width, height } };
    auto begin = m_keyboardFrame.value_or(hidden);
    m_keyboardFrame = shown;
    postKeyboardChange(kKeyboardWillShowNotification, kKeyboardDidShowNotification, begin, shown);
}

void Window::hideKeyboard()
{
    if (!m_keyboardFrame)
        return;
    // Cleared before the notifications go out, so an observer that asks keyboardFrame() gets none.
    auto begin = *std::exchange(m_keyboardFrame, std::nullopt);
    Rect end { { 0, bounds().height() }, begin.size };
    postKeyboardChange(kKeyboardWillHideNotification, kKeyboardDidHideNotification, begin, end);
}

void Window::postKeyboardChange(std::string_view willName, std::string_view didName, Rect begin, Rect end)
{
    KeyboardNotificationInfo info { begin, end, KeyboardNotificationInfo::kAnimationDuration, KeyboardNotificationInfo::kKeyboardAnimationCurve };
    auto userInfo = info.userInfo();
    // An observer may release the window's last owner; this reference holds the window until the
    // fourth notification is posted. It is null for a window that no shared_ptr owns.
    auto keepAlive = weak_from_this().lock();
    auto& center = NotificationCenter::defaultCenter();
    center.post(kKeyboardWillChangeFrameNotification, this, userInfo);
    center.post(willName, this, userInfo);
    center.post(didName, this, userInfo);
    center.post(kKeyboardDidChangeFrameNotification, this, userInfo);
}

void Window::makeKey()
{
    Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow() == this;
}

void Window::close()
{
    if (isKeyWindow())
        Application::shared().setKeyWindow(nullptr);
    if (!m_visible)
        return;
    if (m_rootViewController)
        m_rootViewController->beginAppearance(false);
    m_visible = false;
    setHidden(true);
    if (m_rootViewController)
        m_rootViewController->endAppearance(false);
}

void Window::setFirstResponder(Responder* responder)
{
    if (responder == firstResponder())
        return;
    m_firstResponder = responder ? responder->weak_from_this() : std::weak_ptr<Responder> {};
    notifyChange(kViewChangeFirstResponder);
}

void Window::setFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen)
        return;
    m_fullscreen = fullscreen;
    notifyChange(kViewChangeFullscreen);
}

void Window::setSafeAreaInsets(EdgeInsets insets)
{
    m_safeAreaInsets = insets;
    setNeedsLayout();
}

void Window::setUserInterfaceStyle(UserInterfaceStyle style) { changeStyle(style, m_systemStyle); }

void Window::followSystemUserInterfaceStyle() { changeStyle(std::nullopt, m_systemStyle); }

void Window::setSystemUserInterfaceStyle(UserInterfaceStyle style) { changeStyle(m_chosenStyle, style); }

void Window::changeStyle(std::optional<UserInterfaceStyle> chosen, UserInterfaceStyle system)
{
    // Taken before the fields change, so that the style shown can be compared. With Dark chosen, a
    // desktop that goes from Light to Dark changes m_systemStyle, but Dark was shown before and
    // after, and no view is told.
    auto before = m_chosenStyle.value_or(m_systemStyle);
    m_chosenStyle = chosen;
    m_systemStyle = system;
    if (m_chosenStyle.value_or(m_systemStyle) == before)
        return;
    std::vector<const View*> pending { this };
    while (!pending.empty()) {
        auto* view = pending.back();
        pending.pop_back();
        view->notifyChange(kViewChangeColors);
        for (auto& subview : view->subviews())
            pending.push_back(subview.get());
    }
}

TraitCollection Window::traitCollection() const
{
    TraitCollection traits;
    traits.horizontalSizeClass = bounds().width() < 600 ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    traits.verticalSizeClass = bounds().height() < 500 ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    traits.userInterfaceIdiom = m_idiom;
    traits.userInterfaceStyle = m_chosenStyle.value_or(m_systemStyle);
    return traits;
}

ViewController* Window::topmostPresentedViewController() const
{
    auto* controller = m_rootViewController.get();
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

bool Window::handleKeyPress(std::string_view input, KeyModifierFlags modifierFlags)
{
    auto* top = topmostPresentedViewController();
    Responder* start = firstResponder();
    if (top && top->isViewLoaded()) {
        bool insideTop = false;
        // A null first responder fails both casts, as does one that is neither a view nor a
        // controller. insideTop then stays false and the key goes to the top screen.
        if (auto* view = dynamic_cast<View*>(start))
            insideTop = view->isDescendant(top->view());
        else if (auto* controller = dynamic_cast<ViewController*>(start))
            insideTop = controller->isViewLoaded() && controller->view().isDescendant(top->view());
        if (!insideTop)
            start = top;
    }
    if (!start)
        start = this;
    // A key command may drop the responder it started from, for instance by dismissing its screen,
    // so it is held until the dispatch returns.
    auto keepAlive = start->weak_from_this().lock();
    return dispatchKeyCommand(*start, input, modifierFlags);
}

namespace {

Window::EventHook& eventHook()
{
    static Window::EventHook hook;
    return hook;
}

} // namespace

void Window::setEventHook(EventHook hook)
{
    eventHook() = std::move(hook);
}

void Window::sendEvent(const Event& event)
{
    auto keepAlive = weak_from_this().lock();
    // Called through a copy, so a hook that replaces or removes itself with setEventHook() does
    // not destroy the function it is running in.
    if (auto hook = eventHook())
        hook(*this, event);
    dispatchTouches(event);
}

void Window::dispatchTouches(const Event& event)
{
    struct Delivery {
        std::shared_ptr<View> view;
        Touch::Phase phase;
        std::vector<Touch> touches;
    };
    // Touches are assigned to views before any handler runs, so a handler that rearranges the tree
    // cannot redirect another touch of the same event, and the shared pointers keep the views
    // alive meanwhile. Touches with the same view and phase share one call: two fingers that land
    // on one view give one touchesBegan() with two touches.
    std::vector<Delivery> deliveries;
    for (auto& touch : event.allTouches) {
        if (!touch.isContactPhase())
            continue;
        std::shared_ptr<View> view;
        if (touch.phase == Touch::Phase::Began) {
            auto* hit = hitTest(touch.location);
            view = hit ? hit->sharedView() : nullptr;
            // Stored even when nothing was hit: later phases of the touch then find an empty entry
            // and are dropped.
            m_touchViews[touch.identifier] = view;
        } else if (auto found = m_touchViews.find(touch.identifier); found != m_touchViews.end())
            view = found->second.lock();
        if (touch.phase == Touch::Phase::Ended || touch.phase == Touch::Phase::Cancelled)
            m_touchViews.erase(touch.identifier);
        if (!view)
            continue;
        // Stationary touches go with the moved ones, as the system groups them.
        auto phase = touch.phase == Touch::Phase::Stationary ? Touch::Phase::Moved : touch.phase;
        auto found = std::ranges::find_if(deliveries, [&](auto& delivery) { return delivery.view == view && delivery.phase == phase; });
        if (found == deliveries.end())
            deliveries.push_back({ view, phase, { touch } });
        else
            found->touches.push_back(touch);
    }
    for (auto& [view, phase, touches] : deliveries) {
        switch (phase) {
        case Touch::Phase::Began:
            view->touchesBegan(touches, event);
            break;
        case Touch::Phase::Ended:
            view->touchesEnded(touches, event);
            break;
        case Touch::Phase::Cancelled:
            view->touchesCancelled(touches, event);
            break;
        default:
            view->touchesMoved(touches, event);
            break;
        }
    }
}

void Window::layoutPresentedViews()
{
    // A screen sized by its content (a list as high as its rows) learns its new size only when
    // it lays out in the size it has: it is placed and laid out again until it keeps its frame.
    constexpr int kMaximumRounds = 4;
    // While the flag is set, presentedContentSizeDidChange() does not start another placing; the
    // rounds below pick up the new size. The former value is put back at the end, so a nested call
    // does not clear the flag for the outer one.
    auto placing = std::exchange(m_placingPresentedViews, true);
    auto traits = traitCollection();
    for (auto* controller = m_rootViewController ? m_rootViewController->presentedViewController() : nullptr; controller;
         controller = controller->presentedViewController()) {
        if (!controller->isViewLoaded() || controller->view().superview() != this)
            continue;
        auto& view = controller->view();
        for (int round = 0; round < kMaximumRounds; ++round) {
            auto frame = controller->presentationController().frameOfPresentedView(bounds(), traits);
            // Round 0 always lays out, since that is how the content finds its size. A sheet
            // placed 400 high whose list then asks for 620 gets 620 in round 1 and stops in round
            // 2, when the frame is unchanged; the limit ends a size that never settles.
            if (round > 0 && frame == view.frame())
                break;
            view.setFrame(frame);
            view.layoutIfNeeded();
        }
    }
    m_placingPresentedViews = placing;
}

void Window::presentedContentSizeDidChange()
{
    if (!m_placingPresentedViews)
        layoutPresentedViews();
}

void Window::layoutSubviews()
{
    View::layoutSubviews();
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view().setFrame(bounds());
    layoutPresentedViews();
}

Responder* Window::nextResponder() const
{
    if (m_windowScene)
        return m_windowScene;
    return &Application::shared();
}

} // namespace platform
