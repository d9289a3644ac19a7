// What pages ask of the interface: new windows, closing their window, JavaScript panels and
// access to the camera, the microphone and the motion sensors. Permission answers are kept per
// origin (scheme, host and port), so a grant to a secure site is never one to its plain twin.

#include "foundation/url/AddressText.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/BrowserTabView.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "foundation/rules/SiteOrigin.h"
#include "platform/runloop/RunLoop.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// createWebView accepts any scheme that begins with this text, while panelTitle wants the protocol
// to equal it.
constexpr std::string_view kStartPageSchemePrefix = "quickstarter";
constexpr int kDefaultDisplayIDNMode = 2;

// Port 0 is passed on as no port. When no origin comes out, the request can still be asked and
// answered, but nothing is looked up or stored for it.
std::optional<SiteOrigin> siteOrigin(const platform::SecurityOrigin& origin)
{
    return SiteOrigin::create(origin.protocol, origin.host, origin.port ? std::optional<int>(origin.port) : std::nullopt);
}

// What each choice of the permission alert stores and answers.
struct PermissionChoice {
    // Key for localizedString, not the text the person sees.
    std::string_view title;
    // The value prompt makes the next request ask again, which is how the two "once" choices work.
    PermissionDecision stored;
    bool grants;
};
// The order is part of the contract: the alert lists its buttons from this table, and the index it
// returns is used to read the table again. Index 2, for instance, is "BlockOnce", which stores
// prompt and denies.
constexpr PermissionChoice kPermissionChoices[] = {
    { "AllowOnce", PermissionDecision::prompt, true },
    { "AllowAlways", PermissionDecision::grant, true },
    { "BlockOnce", PermissionDecision::prompt, false },
    { "BlockAlways", PermissionDecision::deny, false },
};

} // namespace

platform::ViewController* BrowserTabView::panelPresenter() const
{
    auto controller = browserController();
    return controller ? controller->presentingViewController() : nullptr;
}

std::shared_ptr<platform::WebView> BrowserTabView::createWebView(platform::WebView&, const platform::WebViewConfiguration& configuration,
    const platform::NavigationAction& action, const platform::WindowFeatures&)
{
    // With pop-ups not allowed, a window of navigation type Other is refused unless this tab shows
    // a page whose scheme has the start page prefix. Other navigation types pass, as does a tab
    // without a user.
    if (auto* owner = user(); owner && !owner->settings().boolForKey("canOpenPopups", false)
        && action.navigationType == platform::NavigationType::Other) {
        auto address = url();
        auto scheme = address ? address->scheme() : std::nullopt;
        if (!scheme || !scheme->starts_with(kStartPageSchemePrefix))
            return nullptr;
    }
    auto controller = browserController();
    if (!controller)
        return nullptr;
    // The new tab takes the configuration handed in and this tab's private state.
    auto tab = controller->newTabForPopup(configuration, m_isPrivate);
    return tab ? tab->sharedWebView() : nullptr;
}

void BrowserTabView::webViewDidClose(platform::WebView& closed)
{
    auto controller = browserController();
    if (!controller)
        return;
    auto tabs = controller->tabs();
    // The closing web view is found by identity among the window's tabs, since it need not belong
    // to this one. The method returns right after closeTab, so no index is used once the tabs have
    // changed.
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        if (tabs[index] && tabs[index]->webView() == &closed) {
            controller->closeTab(static_cast<int>(index), true, true, false);
            return;
        }
    }
}

// Tries the frame's host, then the localized start page name, then the address of the frame's
// request. An empty title is the result when none of them has text.
std::string BrowserTabView::panelTitle(const platform::FrameInfo& frame) const
{
    auto host = frame.securityOrigin.host;
    if (host.empty() && frame.securityOrigin.protocol == kStartPageSchemePrefix)
        host = localizedString("Quickstarter");
    if (!host.empty())
        return host;
    const auto& address = frame.request.url();
    if (address.absoluteString().empty())
        return {};
    auto* owner = user();
    auto mode = idnDisplayModeFromSetting(owner ? owner->settings().displayIDN2() : kDefaultDisplayIDNMode);
    return urlDisplayString(address, mode);
}

// A page's dialogs wait for the person, but the person's own navigation cancels them (PageDialogs).
// The tab's record says at once when its page starts asking in a loop: a start after the person
// gave up on the app must not bring the loop back.
void BrowserTabView::pageDidAskForDialog()
{
    // A false answer ends here, so an ordinary question does not save the tab.
    if (!m_pageDialogs.pageDidAsk())
        return;
    if (auto controller = browserController())
        controller->saveTab(*this);
}

// The question is counted before the test, so one that is not shown counts too. An inactive tab,
// or one whose dialogs may not show, completes at once, because the page's script waits for the
// answer.
void BrowserTabView::runJavaScriptAlertPanel(
    platform::WebView&, const std::string& message, const platform::FrameInfo& frame, std::function<void()> completion)
{
    pageDidAskForDialog();
    if (!isActive() || !m_pageDialogs.mayShow()) {
        completion();
        return;
    }
    // The alert and m_pageDialogs both get this answer, so either the person or a cancelled dialog
    // can release the page.
    auto answer = PageDialogs::answerOnce(std::move(completion));
    m_pageDialogs.hold(AlertController::showMessage(panelTitle(frame), message, panelPresenter(), answer), answer);
}

// A dialog that is not shown, or is cancelled through m_pageDialogs, answers false, as if the
// person had declined.
void BrowserTabView::runJavaScriptConfirmPanel(
    platform::WebView&, const std::string& message, const platform::FrameInfo& frame, std::function<void(bool)> completion)
{
    pageDidAskForDialog();
    if (!isActive() || !m_pageDialogs.mayShow()) {
        completion(false);
        return;
    }
    auto answer = PageDialogs::answerOnce(std::move(completion));
    m_pageDialogs.hold(AlertController::confirm(panelTitle(frame), message, panelPresenter(), answer), [answer] { answer(false); });
}

void BrowserTabView::runJavaScriptTextInputPanel(platform::WebView&, const std::string& prompt,
    const std::optional<std::string>& defaultText, const platform::FrameInfo& frame,
    std::function<void(std::optional<std::string>)> completion)
{
    pageDidAskForDialog();
    if (!isActive() || !m_pageDialogs.mayShow()) {
        completion(std::nullopt);
        return;
    }
    auto answer = PageDialogs::answerOnce(std::move(completion));
    auto dialog = AlertController::askForText(panelTitle(frame), prompt, defaultText, false, true, panelPresenter(),
        [answer](bool confirmed, std::optional<std::string> text) {
            // Confirming without text gives an empty string, while cancelling gives nothing, so
            // the page can tell the two apart.
            answer(confirmed ? std::optional<std::string>(text.value_or(std::string())) : std::nullopt);
        });
    m_pageDialogs.hold(std::move(dialog), [answer] { answer(std::nullopt); });
}

// An inactive tab denies at once and stores nothing. Otherwise the request carries its own lookup
// and store functions, so the queue can treat camera, microphone and motion alike without knowing
// which manager holds the answer.
void BrowserTabView::requestMediaCapturePermission(platform::WebView&, const platform::SecurityOrigin& origin,
    const platform::FrameInfo& frame, platform::MediaCaptureType type, std::function<void(platform::PermissionDecision)> decide)
{
    if (!isActive()) {
        decide(platform::PermissionDecision::Deny);
        return;
    }
    // The cast goes by number, so both enums must give the same kind of capture the same value.
    auto captureType = static_cast<MediaCaptureType>(static_cast<int>(type));
    std::weak_ptr<BrowserTabView> weak = weakTab();
    auto site = siteOrigin(origin);
    PermissionRequest request;
    request.title = panelTitle(frame);
    // The key ends in the type's number, as in "RequestMediaCapturePermission-1" for value 1, so a
    // renumbered type would need its strings renamed.
    request.message = localizedString("RequestMediaCapturePermission-" + std::to_string(static_cast<int>(type)));
    // Runs when the request's turn comes, not now, so it sees an answer stored for an earlier
    // request in the queue.
    request.lookup = [weak, site, captureType]() -> std::optional<PermissionDecision> {
        auto tab = weak.lock();
        if (!tab || !tab->user() || !site)
            return std::nullopt;
        return tab->user()->captureManager().permission(*site, captureType);
    };
    request.store = [weak, site, captureType](PermissionDecision decision) {
        auto tab = weak.lock();
        if (tab && tab->user() && site)
            tab->user()->captureManager().setPermission(decision, captureType, *site);
    };
    request.decide = std::move(decide);
    // Queued from the run loop, so this call returns before an alert can appear. The lambda is
    // mutable because it moves the request out of its own capture.
    platform::RunLoop::main().post([weak, request = std::move(request)]() mutable {
        if (auto tab = weak.lock())
            tab->enqueuePermissionRequest(std::move(request));
    });
}

// Takes the same path as media capture, with one answer per origin in the motion manager and no
// type to tell apart.
void BrowserTabView::requestDeviceOrientationAndMotionPermission(platform::WebView&, const platform::SecurityOrigin& origin,
    const platform::FrameInfo& frame, std::function<void(platform::PermissionDecision)> decide)
{
    if (!isActive()) {
        decide(platform::PermissionDecision::Deny);
        return;
    }
    std::weak_ptr<BrowserTabView> weak = weakTab();
    auto site = siteOrigin(origin);
    PermissionRequest request;
    request.title = panelTitle(frame);
    request.message = localizedString("RequestDeviceOrientationAndMotionPermission");
    request.lookup = [weak, site]() -> std::optional<PermissionDecision> {
        auto tab = weak.lock();
        if (!tab || !tab->user() || !site)
            return std::nullopt;
        return tab->user()->motionManager().permission(*site);
    };
    request.store = [weak, site](PermissionDecision decision) {
        auto tab = weak.lock();
        if (tab && tab->user() && site)
            tab->user()->motionManager().setPermission(decision, *site);
    };
    request.decide = std::move(decide);
    platform::RunLoop::main().post([weak, request = std::move(request)]() mutable {
        if (auto tab = weak.lock())
            tab->enqueuePermissionRequest(std::move(request));
    });
}

// A set m_permissionRequests means that processing is under way, even when the queue is empty. A
// request that arrives then just joins the end; the first one creates the queue and starts the
// work.
void BrowserTabView::enqueuePermissionRequest(PermissionRequest request)
{
    if (m_permissionRequests) {
        m_permissionRequests->push_back(std::move(request));
        return;
    }
    m_permissionRequests.emplace();
    m_permissionRequests->push_back(std::move(request));
    processPermissionRequests();
}

// Requests with a stored grant or denial are answered in the loop without an alert. The first that
// needs the person shows one and returns with the queue still set, which keeps a second alert from
// opening; answerPermissionRequest resumes the loop.
void BrowserTabView::processPermissionRequests()
{
    while (m_permissionRequests) {
        if (m_permissionRequests->empty()) {
            m_permissionRequests.reset();
            return;
        }
        // Taken off the queue before it is answered, so a request added during the answer cannot
        // disturb this one or make it run twice.
        auto request = std::move(m_permissionRequests->front());
        m_permissionRequests->pop_front();
        auto stored = request.lookup ? request.lookup() : std::nullopt;
        if (stored == PermissionDecision::grant || stored == PermissionDecision::deny) {
            request.decide(stored == PermissionDecision::grant ? platform::PermissionDecision::Grant : platform::PermissionDecision::Deny);
            continue;
        }
        std::vector<std::string> choices;
        for (const auto& choice : kPermissionChoices)
            choices.push_back(localizedString(choice.title));
        std::weak_ptr<BrowserTabView> weak = weakTab();
        // Shared with the alert's callback, which needs the request after this method has
        // returned.
        auto shown = std::make_shared<PermissionRequest>(std::move(request));
        AlertController::choose(shown->title, shown->message, std::move(choices), false, panelPresenter(),
            [weak, shown](std::optional<int> index) {
                answerPermissionRequest(weak, index, *shown);
            });
        return;
    }
}

// Works without the tab: the request holds the page's callback, so the page is answered even if
// the tab is gone, and just the rest of the queue needs a live one.
void BrowserTabView::answerPermissionRequest(
    const std::weak_ptr<BrowserTabView>& weak, std::optional<int> index, const PermissionRequest& request)
{
    // Dismissing the alert decides nothing for later: it stores "ask" and denies this once.
    bool chosen = index && *index >= 0 && *index < static_cast<int>(std::size(kPermissionChoices));
    auto stored = chosen ? kPermissionChoices[*index].stored : PermissionDecision::prompt;
    bool grants = chosen && kPermissionChoices[*index].grants;
    // Stored before the queue goes on, so the next lookup can use it. With two camera requests
    // from one origin waiting, "AllowAlways" on the first lets the second be granted without an
    // alert.
    if (request.store)
        request.store(stored);
    request.decide(grants ? platform::PermissionDecision::Grant : platform::PermissionDecision::Deny);
    if (auto tab = weak.lock())
        tab->processPermissionRequests();
}

} // namespace vu
