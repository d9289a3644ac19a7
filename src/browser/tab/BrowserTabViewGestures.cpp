/*
 * Turns a window's touch events, taps, swipes and shakes into browser commands, and times the long
 * press that leads to the page menu. A touch down stamps the time, stores the point in the web
 * view and starts the long-press timer; lifting or moving drops that timer, and moving also clears
 * the stamp, so a later tap no longer counts. Taps, swipes and shakes meet in
 * performGestureAction, which reads the user's setting for the finger count and kind, then runs
 * the command or hands it to the browser controller. Link commands first ask the page, in page
 * coordinates, what lies under the stored point.
 */
#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AddressText.h"
#include "ui/shell/WindowEventHook.h"
#include "browser/tab/AppURLTemplate.h"
#include "browser/tab/BrowserTabController.h"
#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"

#include <cmath>

namespace vu {

namespace {

// How long a finger must rest before the page is asked what lies under it.
constexpr double kLongPressDelay = 0.7;
constexpr double kLongPressDelayWithDragging = 1.45;
// A tap counts as a gesture only this soon after its touch went down.
constexpr double kTapWindow = 1.0;
// A swipe recognised while the page moves runs once the page was stopped.
constexpr double kSwipeDelayWhileScrolling = 0.1;
// After an open-link gesture the page may not follow the tap for this long.
constexpr double kOpenLinkRequestPause = 1.0;

constexpr double kFeedbackSize = 200;
constexpr double kFeedbackIconSize = 125;
constexpr double kFeedbackVisible = 0.3;
constexpr double kFeedbackFade = 0.7;

// Seconds since the reference date. A stamp of 0 therefore reads as a touch long past, which is
// how the handlers below void one.
double gestureTime() { return platform::currentClock().now().timeIntervalSinceReferenceDate(); }

} // namespace

void BrowserTabView::observeTouches()
{
    observeNotification(kTouchDownEvent, &BrowserTabView::touchDownNotification);
    observeNotification(kTouchUpEvent, &BrowserTabView::touchUpNotification);
    observeNotification(kTouchMoveEvent, &BrowserTabView::touchMoveNotification);
    observeNotification(kShakeEvent, &BrowserTabView::shakeNotification);
    observeNotification(kMemoryWarning, &BrowserTabView::memoryNotification);
}

// Matches by the window's address. A tab outside any window matches nothing, so after this check
// the handlers may use window() without a null test.
bool BrowserTabView::isOwnWindowNotification(const platform::Notification& notification) const
{
    auto* tabWindow = window();
    return tabWindow && notification.object.pointer() == static_cast<const void*>(tabWindow);
}

// True only while the presenting controller has another controller on top of it; with no browser
// controller or no presenter the answer is false.
bool BrowserTabView::browserControllerPresents() const
{
    auto controller = browserController();
    auto* presenter = controller ? controller->presentingViewController() : nullptr;
    return presenter && presenter->presentedViewController();
}

void BrowserTabView::clearMenuState()
{
    m_contextualMenuItems.reset();
    m_contextualMenuInitTimer.reset();
    m_contextualMenuTimer.reset();
}

void BrowserTabView::touchDownNotification(const platform::Notification& notification)
{
    if (!isOwnWindowNotification(notification))
        return;
    auto info = TouchEventInfo::from(notification);
    if (!info)
        return;
    // The language is compared first, so setLanguage runs only when the user's setting differs
    // from the shared locale. A user without the setting counts as "system".
    if (auto* owner = user()) {
        auto language = owner->settings().stringForKey("uiLanguage").value_or("system");
        auto& locale = LocaleManager::shared();
        if (locale.language() != language)
            locale.setLanguage(language, owner->id());
    }
    // Stamped ahead of the early returns below, because tapRecognized measures from here even when
    // this touch may not start a long press.
    m_touchTimestamp = gestureTime();
    m_touchUpTimestamp = 0;
    resetIdleTimer();
    startForcedTimer();
    // What follows serves the long press alone and dereferences the web view, so it must stay
    // behind this check.
    if (m_privateTabShieldView || browserControllerPresents() || !m_webView)
        return;
    m_touchPoint = window()->convertPoint(info->location, m_webView.get());
    m_touchIsFinger = info->isDirect;
    clearMenuState();
    // A second finger ends here after clearMenuState has dropped the first finger's timer, so a
    // touch with several fingers never becomes a long press.
    if (info->touchCount != 1)
        return;
    auto* owner = user();
    // With dragging enabled the finger has to rest 1.45 s instead of 0.7 s. Without a user the
    // shorter delay applies.
    double delay = owner && owner->settings().boolForKey("supportDragForBrowser") ? kLongPressDelayWithDragging
                                                                                   : kLongPressDelay;
    // The tab holds the timer and the timer's closure refers to the tab; a weak reference keeps
    // the closure from prolonging the tab's life.
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_contextualMenuInitTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(delay), [weak] {
        auto tab = weak.lock();
        if (!tab)
            return;
        // The timer's slot is emptied before it runs: the check may start a new one.
        auto fired = std::move(tab->m_contextualMenuInitTimer);
        // Asked again because another controller may have been presented while the finger was
        // resting.
        if (tab->browserControllerPresents())
            return;
        tab->pageMenuCheck();
    });
}

void BrowserTabView::touchUpNotification(const platform::Notification& notification)
{
    if (!isOwnWindowNotification(notification))
        return;
    // A long press right after a finger was lifted is the tail of a tap; a mouse button let go
    // lifts no finger (the engine asks for the menu of a secondary click after its release).
    auto info = TouchEventInfo::from(notification);
    // A notification without readable touch details is treated as a lifted finger.
    if (!info || info->isDirect)
        m_touchUpTimestamp = gestureTime();
    resetIdleTimer();
    clearMenuState();
}

void BrowserTabView::touchMoveNotification(const platform::Notification& notification)
{
    if (!isOwnWindowNotification(notification))
        return;
    // A tap after the fingers moved is no gesture.
    m_touchTimestamp = 0;
    resetIdleTimer();
    clearMenuState();
}

// A shake has no fingers, so its action is looked up under a touch count of 0.
void BrowserTabView::shakeNotification(const platform::Notification& notification)
{
    if (isOwnWindowNotification(notification))
        performGestureAction(0, GestureType::shake);
}

// Purges only a tab that is out of sight, meaning hidden or without a superview, and only when the
// user's setting allows it. A tab already purged is left alone.
void BrowserTabView::memoryNotification(const platform::Notification&)
{
    if (m_isPurged || (superview() && !isHidden()))
        return;
    auto* owner = user();
    if (owner && owner->settings().boolForKey("lowMemoryFreeTabContent"))
        purge();
}

// A touch down at 100.0 with the tap recognised at 100.4 gives 0.4, below 1.0, and the action
// runs. After a move the stamp is 0, elapsed is the whole clock value, and the tap is dropped.
void BrowserTabView::tapRecognized(int fingers)
{
    double elapsed = gestureTime() - m_touchTimestamp;
    resetIdleTimer();
    startForcedTimer();
    if (elapsed < kTapWindow)
        performGestureAction(fingers, GestureType::tap);
}

// Needs an existing web view, since the scroll view is read at once. On a resting page the action
// runs immediately; on a moving one it follows 0.1 s after the stop is requested.
void BrowserTabView::swipeRecognized(int fingers, GestureType kind)
{
    auto& scroll = m_webView->scrollView();
    if (!scroll.isDragging() && !scroll.isDecelerating()) {
        performGestureAction(fingers, kind);
        return;
    }
    m_pullScrollViewOptions.stopScrolling = true;
    scheduleAfterDelay(kSwipeDelayWhileScrolling,
        [fingers, kind](BrowserTabView& tab) { tab.performGestureAction(fingers, kind); });
}

// Resolves the setting in two steps: the stored action, then its raw command value. If there is no
// user, no action or an unknown raw value, the gesture does nothing.
void BrowserTabView::performGestureAction(int touchCount, GestureType kind)
{
    auto* owner = user();
    if (!owner)
        return;
    auto action = owner->settings().gestureAction(touchCount, kind);
    auto command = action ? ToolbarItemType::fromRawValue(action->command) : std::nullopt;
    if (!command)
        return;
    auto controller = browserController();
    switch (*command) {
    case ToolbarItemType::none:
        return;
    case ToolbarItemType::openWebSite: {
        // The parameter is free text, so it may be missing or fail to parse as an address; the
        // gesture is then ignored.
        auto address = action->parameter ? makeURLFromText(*action->parameter) : std::nullopt;
        if (address && controller)
            controller->performAction(*command, { .address = address });
        return;
    }
    case ToolbarItemType::openModule:
        if (controller) {
            TabActionArguments arguments;
            arguments.item = platform::Dictionary { { "name", action->parameter.value_or("") } };
            controller->performAction(*command, std::move(arguments));
        }
        return;
    case ToolbarItemType::openInTab:
    case ToolbarItemType::openInBackgroundTab:
        openLinkAtTouch(*command);
        return;
    case ToolbarItemType::openInApp: {
        if (!action->parameter)
            return;
        auto address = url();
        // Without a page address there is nothing to fill the template with, so the pattern is
        // passed on as it stands.
        if (!address) {
            performCommandWithText(*action->parameter, *command);
            return;
        }
        std::weak_ptr<BrowserTabView> weak = weakTab();
        // The selection arrives later, so the tab is looked up again and its address and title are
        // read at that moment. A missing selection fills in as empty text.
        textSelection([weak, pattern = *action->parameter, command = *command](std::optional<std::string> selection) {
            auto tab = weak.lock();
            if (!tab)
                return;
            auto filled = expandAppURLTemplate(pattern, tab->url(), tab->title(), selection.value_or(""));
            tab->performCommandWithText(filled, command);
        });
        return;
    }
    default:
        showCommandFeedback(*command);
        if (controller)
            controller->performAction(*command);
        return;
    }
}

// The link is known only once the page answers, so the command runs from the reply. If no question
// could be sent, the reply never comes and page requests stay allowed.
void BrowserTabView::openLinkAtTouch(ToolbarItemType command)
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    queryPageMenuItems(true, [weak, command](platform::Expected<platform::Value> reply) {
        auto tab = weak.lock();
        if (!tab)
            return;
        auto element = elementReply(reply);
        auto link = element ? element->find("linkURL") : BrowserTabView::ElementReply::const_iterator {};
        // The element is tested first, so the default-made iterator used for a missing element is
        // never compared.
        if (element && link != element->end()) {
            if (auto address = makeURLFromText(link->second)) {
                tab->showCommandFeedback(command);
                if (auto controller = tab->browserController())
                    controller->performAction(command, { .address = address });
            }
        }
        // The tap that made the gesture must not also follow the link in this tab.
        tab->pageLoadOptions().allowRequests = false;
        // Requests are held back whether or not a link was found, and released by resetting all
        // page load options after 1 s.
        tab->scheduleAfterDelay(kOpenLinkRequestPause, [](BrowserTabView& tab) { tab.resetPageLoadOptions(); });
    });
}

void BrowserTabView::showCommandFeedback(ToolbarItemType command)
{
    switch (command) {
    case ToolbarItemType::scrollLineUp:
    case ToolbarItemType::scrollLineDown:
    case ToolbarItemType::scrollPageUp:
    case ToolbarItemType::scrollPageDown:
        return;
    default:
        break;
    }
    auto* container = superview();
    if (!container)
        return;
    auto area = container->bounds();
    // Centred in the container: with bounds of 400 by 800 the square starts at (100, 300). The
    // icon inside it is inset by (200 - 125) / 2 = 37.5 on each side.
    auto square = std::make_shared<platform::View>(platform::Rect {
        area.midX() - kFeedbackSize / 2, area.midY() - kFeedbackSize / 2, kFeedbackSize, kFeedbackSize });
    square->setCornerRadius(25);
    square->setClipsToBounds(true);
    square->setBackgroundColor(platform::Color::secondaryLabel());
    square->setAlpha(0.7);
    auto icon = std::make_shared<platform::ImageView>(command.icon());
    icon->setFrame({ (kFeedbackSize - kFeedbackIconSize) / 2, (kFeedbackSize - kFeedbackIconSize) / 2,
        kFeedbackIconSize, kFeedbackIconSize });
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    icon->setTintColor(platform::Color::secondarySystemBackground());
    square->addSubview(icon);
    container->addSubview(square);
    container->bringSubviewToFront(*square);
    // The interface layer has no animations: the square goes transparent when its fade would
    // start and leaves when it would end.
    std::weak_ptr<platform::View> weakSquare = square;
    // The container owns the square; the two delayed steps hold it weakly and do nothing if it has
    // already gone. They run 0.3 s and 1.0 s after it appears.
    scheduleAfterDelay(kFeedbackVisible, [weakSquare](BrowserTabView&) {
        if (auto fading = weakSquare.lock())
            fading->setAlpha(0);
    });
    scheduleAfterDelay(kFeedbackVisible + kFeedbackFade, [weakSquare](BrowserTabView&) {
        if (auto faded = weakSquare.lock())
            faded->removeFromSuperview();
    });
}

std::optional<platform::Point> BrowserTabView::touchPointInPage() const
{
    if (!m_touchPoint || !m_webView)
        return std::nullopt;
    // The page is laid out in its scroll view, clear of the bars over the web view's edges;
    // the scroll view's coordinates are the page's, scrolled and magnified.
    auto& scroll = m_webView->scrollView();
    auto inScrollView = m_webView->convertPoint(*m_touchPoint, &scroll);
    // Dividing by the zoom undoes the magnification: (300, 600) at zoom 2 is (150, 300) in the
    // page. A zoom that is not positive counts as 1, which avoids a division by zero.
    double zoom = scroll.zoomScale() > 0 ? scroll.zoomScale() : 1.0;
    return platform::Point { inScrollView.x / zoom, inScrollView.y / zoom };
}

// False means that no question was sent and the completion will not be called; true means that the
// answer comes through the completion.
bool BrowserTabView::queryPageMenuItems(bool allowed, ElementReplyCompletion completion)
{
    auto point = allowed ? touchPointInPage() : std::nullopt;
    if (!point)
        return false;
    double x = point->x;
    double y = point->y;
    // Converting an infinite or not-a-number value to an integer is undefined, so such a point is
    // refused before the casts.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The script gets whole numbers, cut towards zero, so 150.8 becomes 150. The frame query below
    // still receives the unrounded point.
    auto script = "contextualMenuItemsAt(" + std::to_string(static_cast<long long>(x)) + ","
        + std::to_string(static_cast<long long>(y)) + ")";
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient(),
        [weak, x, y, completion = std::move(completion)](platform::Expected<platform::Value> reply) mutable {
            auto tab = weak.lock();
            // With the tab gone no frame can be followed, but the completion still runs, with the
            // raw reply.
            if (!tab)
                return completion(std::move(reply));
            tab->followFrameQuery(std::move(reply), x, y, std::move(completion));
        });
    return true;
}

} // namespace vu
