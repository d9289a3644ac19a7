#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/ScriptMessageHandler.h"
#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class KeyCommand;
class WebView;
} // namespace platform

namespace vu {

class User;

// Shows one document in a web view: a web address (an id that begins with "http"), or a help,
// about or release document among the app's resources, completed before it is shown with the
// facts about the app, the bundle's address for "../" references, the text size and a notice.
// The web sign-in view derives from it, so every step is its own overridable operation.
class DocumentViewController : public KeyCommandViewController,
                               public platform::NavigationDelegate,
                               public platform::ScriptMessageHandler {
public:
    // Receives the dictionaries a resource document posts to "VuredUvaraz".
    using ResultHandler = std::function<void(const platform::Dictionary&)>;

    static constexpr std::string_view kMessageHandlerName = "VuredUvaraz";
    // Every completed document starts with this policy: a frame's script message may reach the
    // viewer labelled as the document's own, so no frame loads in a document (nor a page in an
    // object or embed element, which is a frame too).
    static constexpr std::string_view kFramePolicy
        = "<meta http-equiv=\"Content-Security-Policy\" content=\"frame-src 'none'; object-src 'none'\">";

    // The caller sets the title; a page with a title replaces it once loaded.
    DocumentViewController(User*, std::string documentId, ResultHandler);
    ~DocumentViewController() override;

    // Settings rows of the controller "DocumentViewController" open the document of their
    // "parameter", "Help" without one.
    static void registerScreen();

    // The facts a resource document's placeholders are replaced by.
    struct DocumentFacts {
        std::string version;
        std::string author;
        std::string email;
        std::string webAddress;
        std::string faqAddress;
        std::string socialAddress;
        int releaseYear { 2024 };
        // The app's resources as an address ending in "/".
        std::string bundleAddress;
        // The body text size, in whole points.
        int bodyPointSize { 17 };
    };
    // The app's facts now.
    static DocumentFacts currentFacts();
    // The document's text with every placeholder replaced and the size style added, then the
    // notice (when there is one) put at the top of the body, and the frame policy put first (after
    // the document type, which must stay first).
    static std::string completedDocument(std::string text, const DocumentFacts&, const std::optional<std::string>& notice);

    const std::string& documentId() const { return m_documentId; }
    User* user() const { return m_user; }
    platform::WebView* webView() const { return m_webView.get(); }
    const std::optional<std::string>& infoMessage() const { return m_infoMessage; }
    void setInfoMessage(std::optional<std::string> message) { m_infoMessage = std::move(message); }

    virtual void localeHasChanged(const platform::Notification&);
    virtual void translationHasStarted(const platform::Notification&);
    virtual void loadDocument();
    // The command's property list is the scroll step: -3 top, 3 bottom, -1/1 a line, -2/2 a page.
    virtual void scrollAction(const platform::KeyCommand&);
    virtual void searchAction();

    // View controller.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

    // Navigation delegate.
    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&,
        const platform::WebpagePreferences&, platform::NavigationActionDecisionHandler) override;
    void didFinishNavigation(platform::WebView&, platform::Navigation*) override;

    // Script messages.
    void didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage&) override;

protected:
    // Hands a "mailto:" address to the desktop's mail program or the app's composer, as the
    // user's settings say.
    virtual void openMailLink(const platform::URL&);

private:
    bool showsResourceDocument() const;
    void installMessageHandler();
    void removeMessageHandlers();

    std::string m_documentId;
    std::shared_ptr<platform::WebView> m_webView;
    User* m_user { nullptr };
    std::optional<std::string> m_infoMessage;
    ResultHandler m_resultHandler;

    std::unique_ptr<platform::ObserverToken> m_localeObserver;
    std::unique_ptr<platform::ObserverToken> m_translationObserver;
    std::unique_ptr<platform::Timer> m_titleTimer;
};

} // namespace vu
