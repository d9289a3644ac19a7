#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/web/BackForwardList.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/FindConfiguration.h"
#include "platform/web/FindInteraction.h"
#include "platform/web/FrameInfo.h"
#include "platform/web/PDFConfiguration.h"
#include "platform/web/SnapshotConfiguration.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebViewConfiguration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Download;
class Image;
class Menu;
class NavigationDelegate;
class Navigation;
class PrintPageRenderer;
class ScrollView;
class Trust;
class UIDelegate;
class WebEngine;
class WebViewBackend;

// The observable properties of a web view; keyPath() gives the engine's name of each.
enum class WebViewProperty {
    Loading,
    EstimatedProgress,
    URL,
    Title,
    ServerTrust,
    CanGoBack,
    CanGoForward,
    HasOnlySecureContent,
    UnderPageBackgroundColor,
    FullscreenState,
};
std::string_view keyPath(WebViewProperty);

// Numbered as the engine numbers them.
enum class FullscreenState {
    NotInFullscreen = 0,
    EnteringFullscreen = 1,
    InFullscreen = 2,
    ExitingFullscreen = 3,
};

// Whether a web view plays media, numbered as the engine numbers it.
enum class MediaPlaybackState {
    None = 0,
    Playing = 1,
    Paused = 2,
    Suspended = 3,
};

// A view that shows web pages. It keeps a copy of its configuration and hands the work to
// the backend of the engine it was made with (the headless one unless the app chose
// another); the backend reports what happens through the delegates and the observable
// properties. Delegates are held weakly. Used on the main loop.
class WebView : public View {
public:
    using JavaScriptCompletion = std::function<void(Expected<Value>)>;

    // With the default engine unless one is given.
    static std::shared_ptr<WebView> create(Rect frame, WebViewConfiguration, std::shared_ptr<WebEngine> = nullptr);
    ~WebView() override;

    // Schemes the engine loads by itself; the configuration takes no handler for them.
    static bool handlesURLScheme(std::string_view scheme);

    // The page takes the keyboard: what a person types goes to it (its focused field, or its
    // own keys) once the web view is the first responder.
    bool canBecomeFirstResponder() const override { return true; }

    const WebViewConfiguration& configuration() const { return m_configuration; }
    // Changes the configuration after the view was made (its preferences, which media wait for
    // a person's action, its user scripts); the engine takes the changes for the next page.
    void updateConfiguration(const std::function<void(WebViewConfiguration&)>&);

    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return m_navigationDelegate.lock(); }
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { m_navigationDelegate = std::move(delegate); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return m_uiDelegate.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { m_uiDelegate = std::move(delegate); }

    // Loading. Each returns the navigation its delegate calls will name, or nothing when there
    // is nothing to load (no page to go back to, nothing to reload).
    std::shared_ptr<Navigation> loadRequest(URLRequest);
    // The page's address is the base URL, "about:blank" without one.
    std::shared_ptr<Navigation> loadHTMLString(std::string html, std::optional<URL> baseURL);
    // Files inside the read-access folder (or the file itself) may be read by the page.
    std::shared_ptr<Navigation> loadFileURL(URL fileURL, URL readAccessURL);
    std::shared_ptr<Navigation> reload();
    std::shared_ptr<Navigation> reloadFromOrigin();
    void stopLoading();
    std::shared_ptr<Navigation> goBack();
    std::shared_ptr<Navigation> goForward();
    std::shared_ptr<Navigation> goToBackForwardListItem(const BackForwardListItem&);

    // State; each change is reported to the observers of its property.
    const std::optional<URL>& url() const { return m_url; }
    const std::optional<std::string>& title() const { return m_title; }
    double estimatedProgress() const { return m_estimatedProgress; }
    bool isLoading() const { return m_isLoading; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool hasOnlySecureContent() const { return m_hasOnlySecureContent; }
    // The trust of the page's secure connection; nothing for a page loaded without one.
    const std::shared_ptr<Trust>& serverTrust() const { return m_serverTrust; }
    Color underPageBackgroundColor() const { return m_underPageBackgroundColor.value_or(Color::whiteColor()); }
    void setUnderPageBackgroundColor(std::optional<Color>);
    FullscreenState fullscreenState() const { return m_fullscreenState; }
    BackForwardList& backForwardList() { return m_backForwardList; }
    const BackForwardList& backForwardList() const { return m_backForwardList; }

    // Key-value observation: the handler runs after each change of the property.
    [[nodiscard]] std::unique_ptr<ObserverToken> addObserver(WebViewProperty, std::function<void(WebView&, WebViewProperty)>);

    // Scripts. The frame is the main frame when none. The result is the script's value
    // converted to a property-list value (null for undefined and null).
    void evaluateJavaScript(std::string script, std::optional<FrameInfo>, ContentWorld, JavaScriptCompletion = nullptr);
    // Runs the body as an async function with the arguments as its named parameters; the
    // result is what its promise resolves with.
    void callAsyncJavaScript(std::string functionBody, Dictionary arguments, std::optional<FrameInfo>, ContentWorld, JavaScriptCompletion = nullptr);

    // Capture.
    void takeSnapshot(SnapshotConfiguration, std::function<void(Expected<std::shared_ptr<Image>>)>);
    void createPDF(PDFConfiguration, std::function<void(Expected<Data>)>);
    void createWebArchiveData(std::function<void(Expected<Data>)>);
    void find(std::string text, FindConfiguration, std::function<void(FindResult)>);
    // Takes the find interaction's marks of the matches off the page.
    void finishFind();
    // The engine's own stepping through matches; nothing when the engine has none.
    FindInteraction* findInteraction();
    // The engine's print dialog over the page's window. `settings` are the print settings
    // (printer, paper, copies, ...) as a dictionary of texts, which the dialog starts from; the
    // completion gets the settings of a finished job, nothing when it was cancelled. The
    // renderer, when there is one, frames the content and draws each page's header and footer
    // in place of the engine's own.
    void print(Dictionary settings, std::shared_ptr<PrintPageRenderer>, std::function<void(std::optional<Dictionary>)> finished);

    // A long press or secondary click on the page (what the engine reports, or a test): asks
    // the UI delegate for its configuration and hands `shown` the menu to show over the page,
    // nothing when it offers none. `commitPreview` is what a tap on its preview does.
    void requestContextMenu(ContextMenuElementInfo, std::function<void(std::shared_ptr<Menu>)> shown = nullptr);
    void commitContextMenuPreview(const ContextMenuElementInfo&);


    // Media of the page: whether it plays, and pausing all of it. Both answer on the main loop.
    void requestMediaPlaybackState(std::function<void(MediaPlaybackState)>);
    void pauseAllMediaPlayback(std::function<void()> = nullptr);

    double pageZoom() const { return m_pageZoom; }
    void setPageZoom(double);
    // Sent instead of the engine's user agent when set.
    const std::optional<std::string>& customUserAgent() const { return m_customUserAgent; }
    void setCustomUserAgent(std::optional<std::string>);
    // Whether links, pictures and text can be dragged out of the page (and around in it).
    bool isDragEnabled() const { return m_isDragEnabled; }
    void setDragEnabled(bool);
    // The user agent the loads send.
    std::string userAgent() const;
    bool allowsBackForwardNavigationGestures() const { return m_allowsBackForwardNavigationGestures; }
    void setAllowsBackForwardNavigationGestures(bool allows) { m_allowsBackForwardNavigationGestures = allows; }
    bool allowsLinkPreview() const { return m_allowsLinkPreview; }
    void setAllowsLinkPreview(bool allows) { m_allowsLinkPreview = allows; }
    // Whether a field that a page's script focuses brings up the on-screen keyboard only as the
    // engine decides (after a person's tap), or at once. A desktop has no keyboard on the screen
    // and WebKitGTK no such setting: the choice is kept, with no effect.
    bool keyboardDisplayRequiresUserAction() const { return m_keyboardDisplayRequiresUserAction; }
    void setKeyboardDisplayRequiresUserAction(bool required) { m_keyboardDisplayRequiresUserAction = required; }
    bool isInspectable() const { return m_isInspectable; }
    void setInspectable(bool inspectable) { m_isInspectable = inspectable; }

    // Session state: the back-forward list as data, and back (which loads the current page).
    // Nothing while the list is empty; data that does not read changes nothing.
    // `loadedByCaller`: the view restores only the items before the current one (the last of
    // them current) and loads nothing; the caller loads the current item's page with a request
    // of its own, which adds it after them again. The items after it go, as any new page drops
    // them. Meant for a view that has no history yet.
    // Gives the address of the restored current page; nothing when the data did not read.
    enum class RestoredPage { goneTo, loadedByCaller };
    std::optional<Data> interactionState() const;
    std::optional<URL> setInteractionState(const Data&, RestoredPage = RestoredPage::goneTo);

    // Downloads started by the app; the function gets the download before it starts.
    void startDownload(URLRequest, std::function<void(std::shared_ptr<Download>)>);
    void resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)>);

    // The page's scrolling. It stands where the page is laid out: the view's bounds less the
    // obscured insets.
    ScrollView& scrollView() const { return *m_scrollView; }
    // The room the app's own bars take over the view's edges: the page is laid out in the rest,
    // so that nothing of it starts under a bar.
    EdgeInsets obscuredContentInsets() const { return m_obscuredContentInsets; }
    void setObscuredContentInsets(EdgeInsets);
    // The backend of an engine whose page scrolls by itself reports where the page is and how
    // large it is; the scroll view follows without moving the page again.
    void pageDidScroll(Point offset, Size contentSize);
    // The backend of an engine that says when a text field of the page takes the focus and
    // gives it up. A desktop has no keyboard on the screen: the web view becomes the window's
    // first responder and the window's keyboard comes (zero points high) and goes with the
    // field, so what follows the keyboard (the form-fill buttons, shortcuts that leave typing
    // alone) follows the field.
    void pageEditingDidChange(bool isEditing);
    bool isPageEditing() const { return m_isPageEditing; }
    WebViewBackend& backend() const { return *m_backend; }
    bool hasBackend() const { return m_backend != nullptr; }

    void setFrame(Rect) override;

private:
    friend class WebViewBackend;
    WebView(Rect frame, WebViewConfiguration);

    void notify(WebViewProperty);
    void placePage();

    WebViewConfiguration m_configuration;
    std::shared_ptr<WebViewBackend> m_backend;
    std::shared_ptr<ScrollView> m_scrollView;
    std::unique_ptr<FindInteraction> m_findInteraction;
    EdgeInsets m_obscuredContentInsets;
    std::weak_ptr<NavigationDelegate> m_navigationDelegate;
    std::weak_ptr<UIDelegate> m_uiDelegate;
    NotificationCenter m_observers;
    BackForwardList m_backForwardList;

    std::optional<URL> m_url;
    std::optional<std::string> m_title;
    double m_estimatedProgress { 0 };
    bool m_isLoading { false };
    bool m_isPageEditing { false };
    bool m_canGoBack { false };
    bool m_canGoForward { false };
    bool m_hasOnlySecureContent { false };
    std::shared_ptr<Trust> m_serverTrust;
    std::optional<Color> m_underPageBackgroundColor;
    FullscreenState m_fullscreenState { FullscreenState::NotInFullscreen };
    double m_pageZoom { 1 };
    std::optional<std::string> m_customUserAgent;
    bool m_allowsBackForwardNavigationGestures { false };
    bool m_allowsLinkPreview { true };
    bool m_keyboardDisplayRequiresUserAction { false };
    bool m_isDragEnabled { true };
    bool m_isInspectable { false };
    bool m_followsPageScroll { false };
};

} // namespace platform
