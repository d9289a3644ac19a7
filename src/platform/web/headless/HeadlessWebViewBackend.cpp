/*
 * Takes a page from request to finished document without drawing it or running its scripts, and
 * tells the app's delegates about each stage. One load at most, m_load, is under way: it passes
 * from startLoad through the navigation decision, startProvisionalLoad, a fetch, the response
 * decision and commit to finishDocument, and ends in completeLoad or one of the two fail methods.
 * Delayed steps carry the load's identifier and check isCurrent, because a delegate may stop or
 * replace the load while it is being asked. The m_committed fields outlive the load and serve
 * reload, history and archives. Downloads go to HeadlessDownload.
 */
#include "platform/web/headless/HeadlessWebViewBackend.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Trust.h"
#include "platform/ui/Image.h"
#include "platform/web/CallOnce.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/Navigation.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/URLSchemeHandler.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebKitError.h"
#include "platform/web/WebsiteDataType.h"
#include "platform/web/headless/HTMLDocument.h"
#include "platform/web/headless/HeadlessDownload.h"
#include "platform/web/headless/HeadlessWebEngine.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace platform {

namespace {

// The code fetchFile gives, in the URL error domain, for a file outside the folder it may read.
constexpr int kNoPermissionsToReadFile = -1102;

// Case does not matter, so "PNG" gives image/png. An extension that is not listed gives
// application/octet-stream, which canShowMIMEType refuses, so such a file fails with
// CannotShowMIMEType unless the delegate cancels it or turns it into a download.
std::string mimeTypeForExtension(std::string_view extension)
{
    static const std::map<std::string, std::string, std::less<>> kTypes {
        { "html", "text/html" }, { "htm", "text/html" }, { "xhtml", "application/xhtml+xml" }, { "txt", "text/plain" },
        { "css", "text/css" }, { "js", "text/javascript" }, { "json", "application/json" }, { "xml", "text/xml" },
        { "png", "image/png" }, { "jpg", "image/jpeg" }, { "jpeg", "image/jpeg" }, { "gif", "image/gif" },
        { "svg", "image/svg+xml" }, { "pdf", "application/pdf" }, { "mp3", "audio/mpeg" }, { "m4a", "audio/mp4" },
        { "mp4", "video/mp4" }, { "mov", "video/quicktime" }, { "webm", "video/webm" },
    };
    auto found = kTypes.find(asciiLowercased(extension));
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// The kinds of content a browser shows by itself rather than saving.
bool canShowMIMEType(const std::optional<std::string>& mimeType)
{
    // A response without a type counts as showable, and isHTMLType then reads it as HTML.
    if (!mimeType || mimeType->empty())
        return true;
    auto& type = *mimeType;
    if (type.starts_with("text/") || type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/"))
        return true;
    // Structured types are known by their suffix: application/xhtml+xml passes here, while
    // application/zip falls through to the list below and is refused.
    if (type.ends_with("+xml") || type.ends_with("+json"))
        return true;
    return type == "application/json" || type == "application/xml" || type == "application/javascript" || type == "application/pdf";
}

bool isHTMLType(const std::optional<std::string>& mimeType)
{
    return !mimeType || *mimeType == "text/html" || *mimeType == "application/xhtml+xml";
}

bool isHTTPFamily(const URL& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

// Compares the normalized paths as text, so "/site/a/../b.html" counts as "/site/b.html". A file
// equal to the folder passes, which is how fetchFile admits a single file when no folder was
// given.
bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto normalizedFile = file.lexically_normal().string();
    auto normalizedFolder = folder.lexically_normal().string();
    if (normalizedFile == normalizedFolder)
        return true;
    // The closing slash keeps a sibling out: without it "/site-old/a.html" would start with
    // "/site" and pass.
    if (!normalizedFolder.ends_with('/'))
        normalizedFolder += '/';
    return normalizedFile.starts_with(normalizedFolder);
}

// Changes the scheme and keeps what follows it. An address that is not http gives nothing, and the
// callers then go on with the address they had.
std::optional<URL> upgradedToHTTPS(const URL& url)
{
    if (url.scheme() != "http")
        return std::nullopt;
    return URL::create("https:" + url.resourceSpecifier());
}

Data headlessBytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// A PDF of one empty page of the given size: the document a page without drawing gives.
// One blank page; its art box is where the content would lie inside the margins.
Data emptyPDF(double width, double height, const EdgeInsets& margins)
{
    // Object n stands at index n - 1, and the references between the objects ("2 0 R", "3 0 R")
    // rely on this order. For a page of 600 by 800 with margins of 10 left, 20 bottom, 30 right
    // and 40 top, the art box is [10 20 570 760].
    std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.0f} {:.0f}] /ArtBox [{:.0f} {:.0f} {:.0f} {:.0f}] >>",
            width, height, margins.left, margins.bottom, width - margins.right, height - margins.top),
    };
    std::string document = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        // The cross-reference table needs the byte position of each object, so it is noted just
        // before the object is appended. The header line is 9 bytes long, which makes the first
        // offset 9.
        offsets.push_back(document.size());
        document += fmt::format("{} 0 obj\n{}\nendobj\n", index + 1, objects[index]);
    }
    auto crossReference = document.size();
    // The table begins with the free entry 0 that the PDF format asks for, so three objects give a
    // size of 4. Each entry must be exactly 20 bytes, hence the ten-digit offsets and the space
    // before the line end.
    document += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (auto offset : offsets)
        document += fmt::format("{:010d} 00000 n \n", offset);
    document += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, crossReference);
    return headlessBytesOf(document);
}

} // namespace

// The state of one load, from its request until it finishes or fails. Resetting m_load is what
// ends a load: callbacks that still carry its identifier then fail isCurrent.
struct HeadlessWebViewBackend::Load {
    std::shared_ptr<Navigation> navigation;
    NavigationType type { NavigationType::Other };
    bool isUserGesture { false };
    // The value of a clicked link's "download" attribute.
    std::optional<std::string> downloadAttribute;
    URLRequest request;
    // Tells where the content comes from. With Source::HTML the document is the html below and the
    // request only gives it an address.
    Source source { Source::Request };
    std::string html;
    std::optional<URL> baseURL;
    std::optional<URL> readAccessURL;
    // Set for a history move; commit then moves the list to this item and adds none.
    std::shared_ptr<BackForwardListItem> targetItem;
    WebpagePreferences preferences;

    // True from startProvisionalLoad on. A load that ends before that is not reported to the
    // delegate as failed.
    bool isProvisional { false };
    bool isCommitted { false };
    bool isResponseAllowed { false };
    // The whole body is here, which may happen before the app has allowed the response. Whichever
    // of the two comes last leads to finishDocument.
    bool isBodyComplete { false };
    ContentRuleActions documentActions;

    std::shared_ptr<URLSessionDataTask> task;
    // The session's question about the response, held while the app decides. The response handler
    // answers it with Allow, or stopFetching answers it with Cancel.
    std::function<void(URLSessionResponseDisposition)> heldResponseCompletion;
    // Kept beside its task so that stopFetching can tell the same handler to stop.
    std::shared_ptr<URLSchemeHandler> schemeHandler;
    std::shared_ptr<URLSchemeTask> schemeTask;
    std::shared_ptr<const URLResponse> response;
    Data body;
    // From the latest server trust challenge before the commit; commit hands it to the web view if
    // the page is https.
    std::shared_ptr<Trust> trust;
    // Subresources still under way, plus one for finishDocument while it starts them. The load
    // completes when this reaches zero.
    int pendingSubresources { 0 };
    bool hasOnlySecureSubresources { true };

    std::uint64_t identifier() const { return navigation->identifier(); }
};

// Hands the session's events to the backend while it lives.
class HeadlessWebViewBackend::SessionDelegate final : public URLSessionDelegate {
public:
    explicit SessionDelegate(std::weak_ptr<HeadlessWebViewBackend> backend)
        : m_backend(std::move(backend))
    {
    }

    void didReceiveChallenge(URLSession&, const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) override
    {
        auto backend = m_backend.lock();
        if (!backend)
            return completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        // Subresources are fetched after the commit, and their challenges must not replace the
        // document's trust. A redirect to another host comes before the commit and does replace
        // it.
        if (backend->m_load && !backend->m_load->isCommitted && challenge.protectionSpace().serverTrust())
            backend->m_load->trust = challenge.protectionSpace().serverTrust();
        askNavigationDelegate(*backend, challenge, std::move(completion));
    }

    void taskDidReceiveChallenge(URLSession&, URLSessionTask& task, const URLAuthenticationChallenge& challenge,
        AuthChallengeCompletion completion) override
    {
        auto backend = m_backend.lock();
        auto* dataTask = dynamic_cast<URLSessionDataTask*>(&task);
        // Of the task challenges, the app sees those of the document; a subresource gets the
        // default handling.
        if (!backend || !dataTask || !backend->isDocumentTask(*dataTask))
            return completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        askNavigationDelegate(*backend, challenge, std::move(completion));
    }

    void taskWillPerformHTTPRedirection(URLSession&, URLSessionTask& task, const HTTPURLResponse&, URLRequest newRequest,
        std::function<void(std::optional<URLRequest>)> completion) override
    {
        auto backend = m_backend.lock();
        auto* dataTask = dynamic_cast<URLSessionDataTask*>(&task);
        // A subresource follows its redirects without a policy question.
        if (!backend || !dataTask || !backend->isDocumentTask(*dataTask))
            return completion(std::move(newRequest));
        backend->documentWillRedirect(std::move(newRequest), std::move(completion));
    }

    void dataTaskDidReceiveResponse(URLSession&, URLSessionDataTask& task, const URLResponse&,
        std::function<void(URLSessionResponseDisposition)> completion) override
    {
        auto backend = m_backend.lock();
        if (!backend || !backend->isDocumentTask(task))
            return completion(URLSessionResponseDisposition::Allow);
        // Stored before the next call, because without a navigation delegate the decision is made
        // inside that call and takes the completion from here.
        backend->m_load->heldResponseCompletion = std::move(completion);
        backend->documentDidReceiveResponse(task.response());
    }

    void dataTaskDidReceiveData(URLSession&, URLSessionDataTask& task, std::span<const std::uint8_t> bytes) override
    {
        auto backend = m_backend.lock();
        // The body is collected whole and read in finishDocument. Late bytes of an ended load do
        // not match and are dropped.
        if (backend && backend->isDocumentTask(task))
            backend->m_load->body.insert(backend->m_load->body.end(), bytes.begin(), bytes.end());
    }

    void taskDidComplete(URLSession&, URLSessionTask& task, const std::optional<Error>& error) override
    {
        auto backend = m_backend.lock();
        auto* dataTask = dynamic_cast<URLSessionDataTask*>(&task);
        // A cancelled task may report here too. stopFetching has taken it out of its load by then,
        // so its error does not fail the load that follows.
        if (backend && dataTask && backend->isDocumentTask(*dataTask))
            backend->documentDidComplete(error);
    }

private:
    static void askNavigationDelegate(HeadlessWebViewBackend& backend, const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion)
    {
        auto delegate = backend.navigationDelegate();
        if (!delegate)
            return completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        delegate->didReceiveAuthenticationChallenge(backend.webView(), challenge, once<AuthChallengeDisposition, std::optional<URLCredential>>(std::move(completion)));
    }

    // Weak, so that the session, which holds this delegate, does not keep the backend alive in
    // turn.
    std::weak_ptr<HeadlessWebViewBackend> m_backend;
};

HeadlessWebViewBackend::HeadlessWebViewBackend(WebView& webView)
    : WebViewBackend(webView)
{
}

HeadlessWebViewBackend::~HeadlessWebViewBackend()
{
    // Stops the work without a report to the delegate, which cancelLoad(true) would make.
    if (m_load)
        stopFetching();
    for (auto& task : m_subresourceTasks)
        task->cancel();
    if (m_session)
        m_session->invalidateAndCancel();
}

std::weak_ptr<HeadlessWebViewBackend> HeadlessWebViewBackend::weakThis()
{
    return std::static_pointer_cast<HeadlessWebViewBackend>(shared_from_this());
}

URLSession& HeadlessWebViewBackend::session()
{
    // Made at first use and not in the constructor, because weakThis needs a shared owner to exist
    // already. A page that takes nothing from the network never makes one. The store's settings
    // are read at this moment, once for the backend.
    if (!m_session) {
        auto& store = *webView().configuration().websiteDataStore();
        m_session = URLSession::create(HeadlessWebEngine::sessionConfiguration(store), std::make_shared<SessionDelegate>(weakThis()));
    }
    return *m_session;
}

FrameInfo HeadlessWebViewBackend::mainFrameInfo() const
{
    // Until a page has been committed, the frame gives about:blank as its address.
    static const URL blank = *URL::create("about:blank");
    return FrameInfo::mainFrame(m_committedURL.value_or(blank));
}

// Delayed steps ask this before they touch m_load. Identifiers come from a counter that goes up
// with each load, so an old callback cannot match a newer load.
bool HeadlessWebViewBackend::isCurrent(std::uint64_t navigationIdentifier) const
{
    return m_load && m_load->identifier() == navigationIdentifier;
}

// Compares the task objects themselves: subresources and earlier loads use the same session, and
// their events must not be taken for the document's.
bool HeadlessWebViewBackend::isDocumentTask(const URLSessionDataTask& task) const
{
    return m_load && m_load->task.get() == &task;
}

// Loading ---------------------------------------------------------------------------------

std::unique_ptr<HeadlessWebViewBackend::Load> HeadlessWebViewBackend::makeLoad(URLRequest request, NavigationType type, Source source)
{
    // The request is copied, since the navigation takes it too. The load's copy changes with
    // redirects and content rules, while the navigation keeps the one first asked for, which
    // commit puts in the history item.
    auto load = std::make_unique<Load>(Load { .request = request });
    load->navigation = std::make_shared<Navigation>(m_nextNavigationIdentifier++, std::move(request));
    load->type = type;
    load->source = source;
    load->preferences = webView().configuration().defaultWebpagePreferences();
    return load;
}

bool HeadlessWebViewBackend::refusesLocalScheme(const URL& target, const std::optional<URL>& page) const
{
    // As the engine does: a local scheme is for its own pages and the app, never for other pages.
    auto& configuration = webView().configuration();
    if (!configuration.isLocalURLScheme(target.scheme().value_or("")))
        return false;
    // Without a page there is nobody to refuse, so the answer is no. A page that has a local
    // scheme itself may use any local scheme.
    return page && !configuration.isLocalURLScheme(page->scheme().value_or(""));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::startLoad(std::unique_ptr<Load> load)
{
    // The load under way ends first, with a Cancelled error, because m_load has room for one.
    cancelLoad(true);
    // A User-Agent the caller has set stays as it is.
    if (!load->request.valueForHTTPHeaderField("User-Agent"))
        load->request.setValue(webView().userAgent(), "User-Agent");
    m_load = std::move(load);
    auto navigation = m_load->navigation;
    // The engine decides asynchronously: the caller gets the navigation before any delegate call.
    RunLoop::main().post([weak = weakThis(), identifier = navigation->identifier()] {
        // Between the post and this turn the load may have been stopped or replaced, or the
        // backend destroyed.
        auto backend = weak.lock();
        if (!backend || !backend->isCurrent(identifier))
            return;
        backend->decideNavigationAction([weak](NavigationActionPolicy policy) {
            if (auto backend = weak.lock())
                backend->navigationActionWasDecided(policy);
        });
    });
    return navigation;
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::activateLink(URLRequest request, NavigationType type)
{
    // A refused link gives null: no delegate is asked and a load under way goes on. loadRequest
    // makes no such check, as that call comes from the app and not from a page.
    if (refusesLocalScheme(request.url(), m_committedURL))
        return nullptr;
    auto load = makeLoad(std::move(request), type, Source::Request);
    load->isUserGesture = true;
    return startLoad(std::move(load));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::activateDownloadLink(
    URLRequest request, std::string downloadAttribute)
{
    if (refusesLocalScheme(request.url(), m_committedURL))
        return nullptr;
    auto load = makeLoad(std::move(request), NavigationType::LinkActivated, Source::Request);
    load->isUserGesture = true;
    // An empty attribute still marks the action as a download. The empty name then leaves the
    // choice of a filename to the response.
    load->downloadAttribute = std::move(downloadAttribute);
    return startLoad(std::move(load));
}

// Nothing is fetched for a subframe. The delegate is asked about it, and an allowed address is
// noted in m_loadedSubframes; any other answer leaves no trace. The page's own load is not
// touched.
void HeadlessWebViewBackend::navigateSubframe(URLRequest request, NavigationType type, bool isUserGesture)
{
    auto frame = mainFrameInfo();
    NavigationAction action { type, request, frame, frame, false };
    // The target starts as a copy of the main frame, and these changes make it the subframe the
    // action is about.
    action.targetFrame->isMainFrame = false;
    action.targetFrame->request = request;
    action.isUserGesture = isUserGesture;
    auto decided = once<NavigationActionPolicy, WebpagePreferences>(
        [weak = weakThis(), url = request.url()](NavigationActionPolicy policy, WebpagePreferences) {
            auto backend = weak.lock();
            if (backend && (policy == NavigationActionPolicy::Allow || policy == NavigationActionPolicy::AllowWithoutTryingAppLink))
                backend->m_loadedSubframes.push_back(url);
        });
    auto delegate = navigationDelegate();
    if (!delegate)
        return decided(NavigationActionPolicy::Allow, webView().configuration().defaultWebpagePreferences());
    delegate->decidePolicyForNavigationAction(webView(), action, webView().configuration().defaultWebpagePreferences(), std::move(decided));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::loadRequest(URLRequest request)
{
    return startLoad(makeLoad(std::move(request), NavigationType::Other, Source::Request));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::loadHTMLString(std::string html, std::optional<URL> baseURL)
{
    // The base address also serves as the page's address. fetchDocument looks at the source before
    // the scheme, so an https base is not fetched.
    auto url = baseURL.value_or(*URL::create("about:blank"));
    auto load = makeLoad(URLRequest(url), NavigationType::Other, Source::HTML);
    load->html = std::move(html);
    load->baseURL = std::move(baseURL);
    return startLoad(std::move(load));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::loadFileURL(URL fileURL, URL readAccessURL)
{
    auto load = makeLoad(URLRequest(std::move(fileURL)), NavigationType::Other, Source::File);
    load->readAccessURL = std::move(readAccessURL);
    return startLoad(std::move(load));
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::reload(bool fromOrigin)
{
    // Null when no page has been committed. Otherwise the committed page is loaded again, from its
    // kept HTML if it came as a string and by its final address if not, so a redirect that led to
    // it is not walked a second time.
    if (!m_committedURL)
        return nullptr;
    auto policy = fromOrigin ? URLRequestCachePolicy::ReloadIgnoringLocalCacheData : URLRequestCachePolicy::UseProtocolCachePolicy;
    auto load = makeLoad(URLRequest(*m_committedURL, policy), NavigationType::Reload, m_committedSource);
    load->html = m_committedHTML;
    load->baseURL = m_committedBaseURL;
    load->readAccessURL = m_committedReadAccessURL;
    return startLoad(std::move(load));
}

void HeadlessWebViewBackend::stopLoading()
{
    cancelLoad(true);
}

std::shared_ptr<Navigation> HeadlessWebViewBackend::goToBackForwardListItem(const BackForwardListItem& item)
{
    std::shared_ptr<BackForwardListItem> target;
    auto& list = backForwardList();
    // Index 0 is the current item, with the back list below it and the forward list above: two
    // items back and one forward give -2 to 1. The search turns the reference into the list's own
    // shared pointer, which the load can keep. An item that is not in the list gives null.
    for (int index = -static_cast<int>(list.backList().size()); index <= static_cast<int>(list.forwardList().size()); ++index) {
        if (auto candidate = list.itemAtIndex(index); candidate.get() == &item)
            target = candidate;
    }
    if (!target)
        return nullptr;
    auto source = target->url().isFileURL() ? Source::File : Source::Request;
    auto load = makeLoad(URLRequest(target->url()), NavigationType::BackForward, source);
    load->targetItem = target;
    // A file item gets the folder of the committed page, or just the file itself when that page
    // had none. A file outside that folder then fails in fetchFile.
    if (source == Source::File)
        load->readAccessURL = m_committedReadAccessURL.value_or(target->url());
    return startLoad(std::move(load));
}

void HeadlessWebViewBackend::restoreSessionState(WebView::RestoredPage page)
{
    backForwardListDidChange();
    // With loadedByCaller the list is announced and nothing is loaded. Otherwise the current item
    // is loaded as a history move, so commit adds no second entry for it.
    if (page == WebView::RestoredPage::loadedByCaller)
        return;
    if (auto current = backForwardList().currentItem())
        goToBackForwardListItem(*current);
}

// Needs m_load, and reads it as it is now, so after a redirect the action names the new address.
// The source frame is the page still on view and the target is the one to come.
NavigationAction HeadlessWebViewBackend::currentLoadAction() const
{
    NavigationAction action { m_load->type, m_load->request, mainFrameInfo(),
        FrameInfo::mainFrame(m_load->request.url()), m_load->downloadAttribute.has_value() };
    action.isUserGesture = m_load->isUserGesture;
    return action;
}

// Asks about the first request and again about each redirect; the caller's function decides what
// the policy means there. The preferences that come with the answer go into the load before that
// function runs.
void HeadlessWebViewBackend::decideNavigationAction(std::function<void(NavigationActionPolicy)> decided)
{
    auto action = currentLoadAction();
    auto identifier = m_load->identifier();
    auto handler = once<NavigationActionPolicy, WebpagePreferences>(
        [weak = weakThis(), identifier, decided = std::move(decided)](NavigationActionPolicy policy, WebpagePreferences preferences) {
            auto backend = weak.lock();
            if (!backend || !backend->isCurrent(identifier))
                return;
            backend->m_load->preferences = preferences;
            decided(policy);
        });
    // A copy: a delegate that starts another load before it answers ends this one, and the
    // preferences with it.
    auto preferences = m_load->preferences;
    auto delegate = navigationDelegate();
    if (!delegate)
        return handler(NavigationActionPolicy::Allow, preferences);
    delegate->decidePolicyForNavigationAction(webView(), action, preferences, std::move(handler));
}

void HeadlessWebViewBackend::navigationActionWasDecided(NavigationActionPolicy policy)
{
    switch (policy) {
    case NavigationActionPolicy::Cancel:
        // A load the app refuses before it starts leaves no trace.
        m_load.reset();
        return;
    case NavigationActionPolicy::Download: {
        // Action, request and filename are part of the load, so they are copied before it is
        // reset. The load goes without an error, since its start was not yet reported.
        auto action = currentLoadAction();
        auto request = m_load->request;
        auto suggestedFilename = m_load->downloadAttribute.value_or("");
        m_load.reset();
        startDownloadForNavigation(
            std::move(request),
            [weak = weakThis(), action](const std::shared_ptr<Download>& download) {
                auto backend = weak.lock();
                if (!backend)
                    return;
                if (auto delegate = backend->navigationDelegate())
                    delegate->navigationActionDidBecomeDownload(backend->webView(), action, download);
            },
            std::move(suggestedFilename));
        return;
    }
    case NavigationActionPolicy::Allow:
    case NavigationActionPolicy::AllowWithoutTryingAppLink:
        startProvisionalLoad();
        return;
    }
}

// Works on the address the load has now, so it runs again after a redirect. A blocked request is
// left as it was; any other may be rewritten to https and have its cookies turned off.
ContentRuleActions HeadlessWebViewBackend::applyDocumentRules()
{
    auto& lists = webView().configuration().userContentController()->contentRuleLists();
    auto& url = m_load->request.url();
    auto actions = ContentRuleList::actionsForRequest(lists, { url, url, ContentResourceType::Document, true });
    if (actions.isBlocked)
        return actions;
    if (actions.makesHTTPS) {
        if (auto secure = upgradedToHTTPS(url))
            m_load->request.setURL(*secure);
    }
    if (actions.blocksCookies)
        m_load->request.setHTTPShouldHandleCookies(false);
    return actions;
}

void HeadlessWebViewBackend::startProvisionalLoad()
{
    auto identifier = m_load->identifier();
    // Comes before setURL, so that the web view shows the address after an upgrade to https.
    m_load->documentActions = applyDocumentRules();
    m_load->request.setMainDocumentURL(m_load->request.url());
    m_load->isProvisional = true;
    setURL(m_load->request.url());
    setLoading(true);
    setEstimatedProgress(0.1);
    if (auto delegate = navigationDelegate())
        delegate->didStartProvisionalNavigation(webView(), m_load->navigation.get());
    // The delegate may have stopped or replaced the load in the call above, and m_load would then
    // be null or another load.
    if (!isCurrent(identifier))
        return;
    // The block is reported after the start, so the app sees the start and the failure as a pair.
    if (m_load->documentActions.isBlocked)
        return failProvisionalLoad(makeWebKitError(WebKitErrorCode::FrameLoadBlockedByContentRuleList));
    fetchDocument();
}

void HeadlessWebViewBackend::fetchDocument()
{
    auto& url = m_load->request.url();
    auto scheme = url.scheme().value_or("");
    // The source is tested before the scheme because an HTML string may have a base address of any
    // scheme. An about address that came as a request has no html and gives an empty page.
    if (m_load->source == Source::HTML || scheme == "about") {
        auto& html = m_load->html;
        auto response = std::make_shared<URLResponse>(url, "text/html", static_cast<std::int64_t>(html.size()), "utf-8");
        m_load->body = headlessBytesOf(html);
        // Set before the response goes out: no completion event follows for such a load, so the
        // response handler must find it set to finish the page after the commit.
        m_load->isBodyComplete = true;
        return documentDidReceiveResponse(std::move(response));
    }
    if (scheme == "file")
        return fetchFile();
    // The app's handlers come before the network, for whatever scheme they are registered.
    if (webView().configuration().urlSchemeHandler(scheme))
        return fetchWithSchemeHandler();
    if (isHTTPFamily(url))
        return fetchFromNetwork();
    failProvisionalLoad(makeURLError(URLErrorCode::UnsupportedURL));
}

void HeadlessWebViewBackend::fetchFile()
{
    auto& url = m_load->request.url();
    std::filesystem::path file = url.path();
    // Without a folder the file itself is the limit, and isInsideFolder accepts the two as equal.
    std::filesystem::path folder = m_load->readAccessURL ? std::filesystem::path(m_load->readAccessURL->path()) : file;
    if (!isInsideFolder(file, folder))
        return failProvisionalLoad(makeError(kURLErrorDomain, kNoPermissionsToReadFile, "You don't have permission to view this file."));
    auto bytes = readFile(file);
    if (!bytes)
        return failProvisionalLoad(makeURLError(URLErrorCode::FileDoesNotExist, bytes.error().message));
    auto mimeType = mimeTypeForExtension(url.pathExtension());
    auto response = std::make_shared<URLResponse>(url, mimeType, static_cast<std::int64_t>(bytes->size()), std::nullopt);
    m_load->body = std::move(*bytes);
    // As with an HTML string, nothing else will announce the end of this body.
    m_load->isBodyComplete = true;
    documentDidReceiveResponse(std::move(response));
}

void HeadlessWebViewBackend::fetchWithSchemeHandler()
{
    auto identifier = m_load->identifier();
    auto weak = weakThis();
    // The handler may answer inside start; each answer waits for the next turn of the loop so
    // that it meets the load in the state the engine would have it in.
    auto deliver = [weak, identifier](std::function<void(HeadlessWebViewBackend&)> step) {
        RunLoop::main().post([weak, identifier, step = std::move(step)] {
            auto backend = weak.lock();
            // An answer meant for a load that has ended or been replaced is dropped here.
            if (backend && backend->isCurrent(identifier))
                step(*backend);
        });
    };
    URLSchemeTask::Client client {
        [deliver](std::shared_ptr<const URLResponse> response) {
            deliver([response](HeadlessWebViewBackend& backend) { backend.documentDidReceiveResponse(response); });
        },
        [deliver](Data bytes) {
            deliver([bytes = std::move(bytes)](HeadlessWebViewBackend& backend) {
                backend.m_load->body.insert(backend.m_load->body.end(), bytes.begin(), bytes.end());
            });
        },
        [deliver](std::optional<Error> error) {
            deliver([error](HeadlessWebViewBackend& backend) { backend.documentDidComplete(error); });
        },
    };
    m_load->schemeHandler = webView().configuration().urlSchemeHandler(m_load->request.url().scheme().value_or(""));
    // Stored in the load before the start, so a stop that comes from inside the handler finds the
    // task.
    m_load->schemeTask = std::make_shared<URLSchemeTask>(m_load->request, std::move(client));
    // The local copy holds the handler through the call, even if the call ends the load that owns
    // it.
    auto handler = m_load->schemeHandler;
    handler->startURLSchemeTask(webView(), m_load->schemeTask);
}

void HeadlessWebViewBackend::fetchFromNetwork()
{
    // The load must have the task before it runs, since SessionDelegate knows the document's
    // events by comparing with it.
    m_load->task = session().dataTask(m_load->request);
    m_load->task->resume();
}

void HeadlessWebViewBackend::documentWillRedirect(URLRequest newRequest, std::function<void(std::optional<URLRequest>)> completion)
{
    auto identifier = m_load->identifier();
    // Replaced first, so that the question to the app, and the report if the load now fails, name
    // the new address.
    m_load->request = std::move(newRequest);
    decideNavigationAction([weak = weakThis(), identifier, completion](NavigationActionPolicy policy) {
        auto backend = weak.lock();
        if (!backend || !backend->isCurrent(identifier))
            return completion(std::nullopt);
        auto& load = *backend->m_load;
        if (policy == NavigationActionPolicy::Cancel || policy == NavigationActionPolicy::Download) {
            // Copied, because failProvisionalLoad destroys the load this request is part of.
            auto request = load.request;
            backend->failProvisionalLoad(makeWebKitError(WebKitErrorCode::FrameLoadInterruptedByPolicyChange));
            completion(std::nullopt);
            if (policy == NavigationActionPolicy::Download)
                backend->startDownloadForNavigation(std::move(request), nullptr);
            return;
        }
        // The rules are asked anew for the new address and may block it or make it https. That is
        // why the session gets the load's own request at the end and not the one it offered.
        load.documentActions = backend->applyDocumentRules();
        if (load.documentActions.isBlocked) {
            backend->failProvisionalLoad(makeWebKitError(WebKitErrorCode::FrameLoadBlockedByContentRuleList));
            return completion(std::nullopt);
        }
        load.request.setMainDocumentURL(load.request.url());
        backend->setURL(load.request.url());
        if (auto delegate = backend->navigationDelegate())
            delegate->didReceiveServerRedirectForProvisionalNavigation(backend->webView(), load.navigation.get());
        // The delegate may have ended the load in the call above; without a request the session
        // does not follow the redirect.
        if (!backend->isCurrent(identifier))
            return completion(std::nullopt);
        completion(backend->m_load->request);
    });
}

// All kinds of fetch meet here. The body may be complete already, as for a string or a file, or
// still be on its way, as for a scheme handler or the network.
void HeadlessWebViewBackend::documentDidReceiveResponse(std::shared_ptr<const URLResponse> response)
{
    auto identifier = m_load->identifier();
    m_load->response = response;
    NavigationResponse navigationResponse { response, true, canShowMIMEType(response->mimeType()) };
    auto handler = once<NavigationResponsePolicy>([weak = weakThis(), identifier, navigationResponse](NavigationResponsePolicy policy) {
        auto backend = weak.lock();
        if (!backend || !backend->isCurrent(identifier))
            return;
        auto& load = *backend->m_load;
        if (policy == NavigationResponsePolicy::Cancel)
            return backend->failProvisionalLoad(makeWebKitError(WebKitErrorCode::FrameLoadInterruptedByPolicyChange));
        // Tested before the type, so that content which cannot be shown can still be saved.
        if (policy == NavigationResponsePolicy::Download) {
            // The response under way is given up. The download asks for the same address again in
            // a session of its own, so the request is copied before the load is gone.
            auto request = load.request;
            backend->failProvisionalLoad(makeWebKitError(WebKitErrorCode::FrameLoadInterruptedByPolicyChange));
            backend->startDownloadForNavigation(std::move(request), [weak, navigationResponse](const std::shared_ptr<Download>& download) {
                auto backend = weak.lock();
                if (!backend)
                    return;
                if (auto delegate = backend->navigationDelegate())
                    delegate->navigationResponseDidBecomeDownload(backend->webView(), navigationResponse, download);
            });
            return;
        }
        if (!navigationResponse.canShowMIMEType)
            return backend->failProvisionalLoad(makeWebKitError(WebKitErrorCode::CannotShowMIMEType));
        load.isResponseAllowed = true;
        // Taken out of the load as it is answered, so that a later stopFetching does not answer it
        // a second time.
        if (auto completion = std::exchange(load.heldResponseCompletion, nullptr))
            completion(URLSessionResponseDisposition::Allow);
        backend->commit();
        // commit calls the delegate, which may replace the load. If the body is already here the
        // page finishes now; if not, documentDidComplete finishes it.
        if (backend->isCurrent(identifier) && backend->m_load->isBodyComplete)
            backend->finishDocument();
    });
    auto delegate = navigationDelegate();
    if (!delegate)
        return handler(NavigationResponsePolicy::Allow);
    delegate->decidePolicyForNavigationResponse(webView(), navigationResponse, std::move(handler));
}

void HeadlessWebViewBackend::documentDidComplete(std::optional<Error> error)
{
    if (error) {
        // Before the commit the old page stays and the failure is a provisional one; after it the
        // new page is already in place.
        if (m_load->isCommitted)
            return failCommittedLoad(std::move(*error));
        return failProvisionalLoad(std::move(*error));
    }
    m_load->isBodyComplete = true;
    // If the app is still deciding about the response, the flag set above is enough: the response
    // handler reads it after the commit.
    if (m_load->isCommitted)
        finishDocument();
}

void HeadlessWebViewBackend::commit()
{
    auto& load = *m_load;
    load.isCommitted = true;
    // The response has the address where the redirects ended, which may differ from the one first
    // asked for.
    auto url = load.response ? load.response->url() : load.request.url();
    // A history move shifts the position in the list, a reload leaves the list alone, and any
    // other load adds an entry. A reload with no current item adds one too, so that the page has
    // an item for its title.
    if (load.targetItem)
        backForwardList().goToItem(*load.targetItem);
    else if (load.type != NavigationType::Reload || !backForwardList().currentItem())
        backForwardList().addItem(std::make_shared<BackForwardListItem>(url, load.navigation->initialRequest().url(), ""));

    // These copies outlast the load, as reload and mainFrameInfo need them after m_load is gone.
    m_committedURL = url;
    m_committedSource = load.source;
    // Just a page from a string needs its HTML kept; the others are fetched again.
    m_committedHTML = load.source == Source::HTML ? load.html : std::string();
    m_committedBaseURL = load.baseURL;
    m_committedReadAccessURL = load.readAccessURL;
    // The old page's text goes now and the new text comes in finishDocument, so a search in
    // between finds nothing.
    m_documentSource.clear();
    m_documentText.clear();
    m_documentMIMEType = load.response ? load.response->mimeType() : std::nullopt;
    m_loadedSubresources.clear();
    m_blockedSubresources.clear();
    m_hiddenSelectors = load.documentActions.hiddenSelectors;

    bool isSecure = url.scheme() == "https";
    setURL(url);
    setTitle(std::string());
    setServerTrust(isSecure ? load.trust : nullptr);
    // A first answer from the scheme alone. completeLoad gives the final one when the subresources
    // are known.
    setHasOnlySecureContent(isSecure);
    setEstimatedProgress(0.5);
    backForwardListDidChange();
    if (isHTTPFamily(url))
        webView().configuration().websiteDataStore()->recordWebsiteData(url.host().value_or(""), kWebsiteDataTypeDiskCache);
    if (auto delegate = navigationDelegate())
        delegate->didCommitNavigation(webView(), load.navigation.get());
}

void HeadlessWebViewBackend::finishDocument()
{
    auto identifier = m_load->identifier();
    m_documentSource.assign(m_load->body.begin(), m_load->body.end());
    if (isHTMLType(m_documentMIMEType) || m_load->source == Source::HTML) {
        auto document = HTMLDocument::parse(m_documentSource);
        m_documentText = document.text();
        auto title = document.title().value_or("");
        if (auto item = backForwardList().currentItem())
            item->setTitle(title);
        setTitle(std::move(title));
        // The code below works on m_load, so it goes on only while that is still the load it began
        // with.
        if (!isCurrent(identifier))
            return;
        auto base = m_load->response ? m_load->response->url() : m_load->request.url();
        // The first count stands for this method. With two images it rises to 3, the call to
        // subresourceDidComplete below makes it 2, and the images bring it to 0. Without it, a
        // subresource that ended early could complete the load while others were still being
        // started. A page without subresources completes in that same call.
        m_load->pendingSubresources = 1;
        loadSubresources(document.subresources(), base);
        subresourceDidComplete(identifier, true);
        return;
    }
    // Any other type is taken as text as it stands, without title or subresources, and the load is
    // complete at once.
    m_documentText = m_documentSource;
    completeLoad();
}

void HeadlessWebViewBackend::loadSubresources(const std::vector<HTMLSubresource>& subresources, const URL& documentURL)
{
    auto identifier = m_load->identifier();
    auto& configuration = webView().configuration();
    auto& lists = configuration.userContentController()->contentRuleLists();
    for (auto& subresource : subresources) {
        auto url = URL::create(subresource.address, documentURL);
        // An address that makes no URL is passed over and does not hold up the load.
        if (!url)
            continue;
        // The rules see the address as the page names it, before any upgrade. A blocked one is
        // noted but not counted as pending.
        auto actions = ContentRuleList::actionsForRequest(lists, { *url, documentURL, subresource.type, true });
        if (actions.isBlocked) {
            m_blockedSubresources.push_back(*url);
            continue;
        }
        if (actions.makesHTTPS) {
            if (auto secure = upgradedToHTTPS(*url))
                url = secure;
        }
        URLRequest request(*url);
        request.setMainDocumentURL(documentURL);
        request.setValue(webView().userAgent(), "User-Agent");
        if (actions.blocksCookies)
            request.setHTTPShouldHandleCookies(false);
        // Read after the upgrade, so an image moved from http to https counts as secure. An
        // address served by a scheme handler counts as secure only if its scheme is https.
        bool isSecure = url->scheme() == "https";
        auto scheme = url->scheme().value_or("");
        if (refusesLocalScheme(*url, documentURL))
            continue;
        if (auto handler = configuration.urlSchemeHandler(scheme)) {
            ++m_load->pendingSubresources;
            m_loadedSubresources.push_back(*url);
            // The bytes are not kept, so the end is all that counts, and a failure counts like a
            // success. The post keeps that end out of the handler's own start call.
            auto done = [weak = weakThis(), identifier, isSecure](std::optional<Error>) {
                RunLoop::main().post([weak, identifier, isSecure] {
                    if (auto backend = weak.lock())
                        backend->subresourceDidComplete(identifier, isSecure);
                });
            };
            handler->startURLSchemeTask(webView(), std::make_shared<URLSchemeTask>(request, URLSchemeTask::Client { nullptr, nullptr, done }));
            continue;
        }
        // A scheme with neither a handler nor the network behind it is passed over and not
        // counted.
        if (!isHTTPFamily(*url))
            continue;
        ++m_load->pendingSubresources;
        m_loadedSubresources.push_back(*url);
        auto task = session().dataTask(std::move(request), [weak = weakThis(), identifier, isSecure](auto, auto, auto) {
            if (auto backend = weak.lock())
                backend->subresourceDidComplete(identifier, isSecure);
        });
        // Held so that stopFetching can cancel it while it runs.
        m_subresourceTasks.push_back(task);
        task->resume();
    }
}

void HeadlessWebViewBackend::subresourceDidComplete(std::uint64_t identifier, bool isSecure)
{
    // Done before the check below, so that finished tasks are cleared even when their load is no
    // longer current.
    std::erase_if(m_subresourceTasks, [](auto& task) { return task->state() == URLSessionTask::State::Completed; });
    if (!isCurrent(identifier))
        return;
    // One subresource that is not secure settles this for the rest of the load.
    m_load->hasOnlySecureSubresources &= isSecure;
    if (--m_load->pendingSubresources > 0)
        return;
    completeLoad();
}

void HeadlessWebViewBackend::completeLoad()
{
    // What is still needed is taken from the load, which is then reset before the delegate is
    // called. A delegate that starts the next page from didFinishNavigation therefore finds no
    // load to cancel.
    auto navigation = m_load->navigation;
    bool isSecure = m_committedURL && m_committedURL->scheme() == "https" && m_load->hasOnlySecureSubresources;
    m_load.reset();
    setHasOnlySecureContent(isSecure);
    setEstimatedProgress(1);
    setLoading(false);
    if (auto delegate = navigationDelegate())
        delegate->didFinishNavigation(webView(), navigation.get());
}

void HeadlessWebViewBackend::failProvisionalLoad(Error error)
{
    auto navigation = m_load->navigation;
    auto failingURL = m_load->request.url();
    bool hasStarted = m_load->isProvisional;
    // Works on m_load, so it must come before the reset.
    stopFetching();
    m_load.reset();
    // The app was still deciding about the first request, so no address or loading state was set
    // that would have to be taken back.
    if (!hasStarted)
        return;
    // The address goes back to the page that stays.
    setURL(m_committedURL);
    setEstimatedProgress(1);
    setLoading(false);
    if (auto delegate = navigationDelegate())
        delegate->didFailProvisionalNavigation(webView(), navigation.get(), { std::move(error), std::move(failingURL) });
}

// The page is already committed, so its address and history entry stay, unlike after a provisional
// failure, and the error names the committed address.
void HeadlessWebViewBackend::failCommittedLoad(Error error)
{
    auto navigation = m_load->navigation;
    auto failingURL = m_committedURL;
    stopFetching();
    m_load.reset();
    setEstimatedProgress(1);
    setLoading(false);
    if (auto delegate = navigationDelegate())
        delegate->didFailNavigation(webView(), navigation.get(), { std::move(error), std::move(failingURL) });
}

// Ends what the load has running but leaves m_load itself to the caller. Completion and tasks are
// taken out of the load before they are called or cancelled, so events this causes no longer match
// the load and a second call finds nothing left to stop.
void HeadlessWebViewBackend::stopFetching()
{
    auto& load = *m_load;
    if (auto completion = std::exchange(load.heldResponseCompletion, nullptr))
        completion(URLSessionResponseDisposition::Cancel);
    if (auto task = std::exchange(load.task, nullptr))
        task->cancel();
    // A handler is not told to stop a task that is complete or already stopped. The task is marked
    // as stopped before the handler hears of it.
    if (auto task = std::exchange(load.schemeTask, nullptr); task && !task->isCompleted() && !task->isStopped()) {
        task->stop();
        load.schemeHandler->stopURLSchemeTask(webView(), *task);
    }
    for (auto& task : m_subresourceTasks)
        task->cancel();
    m_subresourceTasks.clear();
}

void HeadlessWebViewBackend::cancelLoad(bool reportsCancellation)
{
    if (!m_load)
        return;
    // The silent way is for terminateWebContentProcess, which makes a report of its own.
    if (!reportsCancellation) {
        stopFetching();
        m_load.reset();
        return;
    }
    if (m_load->isCommitted)
        return failCommittedLoad(makeURLError(URLErrorCode::Cancelled));
    failProvisionalLoad(makeURLError(URLErrorCode::Cancelled));
}

// Downloads -------------------------------------------------------------------------------

void HeadlessWebViewBackend::startDownloadForNavigation(
    URLRequest request, std::function<void(const std::shared_ptr<Download>&)> handOver, std::string suggestedFilename)
{
    // The request of a navigation already has its User-Agent from startLoad, so none is added
    // here.
    auto download = HeadlessDownload::create(std::move(request), std::static_pointer_cast<WebView>(webView().sharedView()),
        *webView().configuration().websiteDataStore());
    download->setSuggestedFilename(std::move(suggestedFilename));
    // The app gets the download before the start, as its delegate must be set by then.
    if (handOver)
        handOver(download);
    download->start();
}

void HeadlessWebViewBackend::startDownload(URLRequest request, std::function<void(std::shared_ptr<Download>)> completion)
{
    // This request comes straight from the caller and has not been through startLoad.
    if (!request.valueForHTTPHeaderField("User-Agent"))
        request.setValue(webView().userAgent(), "User-Agent");
    auto download = HeadlessDownload::create(std::move(request), std::static_pointer_cast<WebView>(webView().sharedView()),
        *webView().configuration().websiteDataStore());
    // Completion and start run in one turn and in this order, so the app can set the download's
    // delegate before the transfer begins. The closure holds the download itself, so it starts
    // even if the backend is gone by then.
    RunLoop::main().post([download, completion = std::move(completion)] {
        if (completion)
            completion(download);
        download->start();
    });
}

void HeadlessWebViewBackend::resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)> completion)
{
    auto download = HeadlessDownload::resume(resumeData, std::static_pointer_cast<WebView>(webView().sharedView()),
        *webView().configuration().websiteDataStore());
    // The same order as in startDownload: hand over first, then start.
    RunLoop::main().post([download, completion = std::move(completion)] {
        if (completion)
            completion(download);
        download->start();
    });
}

// Scripts and the page's own actions ------------------------------------------------------

void HeadlessWebViewBackend::evaluateJavaScript(std::string script, bool isAsyncFunction, Dictionary arguments,
    std::optional<FrameInfo> frame, ContentWorld world, WebView::JavaScriptCompletion completion)
{
    JavaScriptRequest request { std::move(script), isAsyncFunction, std::move(arguments), std::move(world), std::move(frame) };
    RunLoop::main().post([weak = weakThis(), request = std::move(request), completion = std::move(completion)] {
        auto backend = weak.lock();
        if (!backend)
            return;
        // The responder is looked up when the turn comes, so one that is set after the call can
        // still answer it.
        auto result = backend->m_scriptResponder
            ? backend->m_scriptResponder(backend->webView(), request)
            : Expected<Value>(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "JavaScript is not supported by this backend")));
        if (completion)
            completion(std::move(result));
    });
}

bool HeadlessWebViewBackend::postScriptMessage(std::string name, ContentWorld world, Value body, ScriptMessageReply reply)
{
    // The main frame is named as the sender, and the return value is the controller's own answer.
    ScriptMessage message { std::move(name), std::move(body), std::move(world), mainFrameInfo(), &webView() };
    auto controller = webView().configuration().userContentController();
    return controller->deliverScriptMessage(message, std::move(reply));
}

std::shared_ptr<WebView> HeadlessWebViewBackend::openWindow(URLRequest request, WindowFeatures features)
{
    auto delegate = uiDelegate();
    if (!delegate)
        return nullptr;
    // There is no target frame, because the window the action is for does not exist yet.
    NavigationAction action { NavigationType::Other, request, mainFrameInfo(), std::nullopt, false };
    auto opened = delegate->createWebView(webView(), webView().configuration(), action, features);
    // The app only makes the view; the request is loaded into it here. A null view means that no
    // window was opened, and the caller gets that null.
    if (opened)
        opened->loadRequest(std::move(request));
    return opened;
}

void HeadlessWebViewBackend::closeWindow()
{
    if (auto delegate = uiDelegate())
        delegate->webViewDidClose(webView());
}

// Runs one of the two functions before it returns, so the callers below may capture their locals
// by reference.
void HeadlessWebViewBackend::runUIDelegate(std::function<void(UIDelegate&, const FrameInfo&)> ask, std::function<void()> withoutDelegate)
{
    auto delegate = uiDelegate();
    if (!delegate)
        return withoutDelegate();
    ask(*delegate, mainFrameInfo());
}

void HeadlessWebViewBackend::runJavaScriptAlert(std::string message, std::function<void()> completion)
{
    // Serves both ways: the app calls it when the panel closes, and without a UI delegate it is
    // called at once, so the page is not left waiting.
    auto done = once<>(std::move(completion));
    runUIDelegate([&](UIDelegate& delegate, const FrameInfo& frame) { delegate.runJavaScriptAlertPanel(webView(), message, frame, done); }, done);
}

void HeadlessWebViewBackend::runJavaScriptConfirm(std::string message, std::function<void(bool)> completion)
{
    // Without a UI delegate the answer is false, as if the user had declined.
    auto done = once<bool>(std::move(completion));
    runUIDelegate([&](UIDelegate& delegate, const FrameInfo& frame) { delegate.runJavaScriptConfirmPanel(webView(), message, frame, done); },
        [&] { done(false); });
}

void HeadlessWebViewBackend::runJavaScriptPrompt(
    std::string prompt, std::optional<std::string> defaultText, std::function<void(std::optional<std::string>)> completion)
{
    // Without a UI delegate the answer is no text at all, which is not the same as an empty text.
    auto done = once<std::optional<std::string>>(std::move(completion));
    runUIDelegate(
        [&](UIDelegate& delegate, const FrameInfo& frame) { delegate.runJavaScriptTextInputPanel(webView(), prompt, defaultText, frame, done); },
        [&] { done(std::nullopt); });
}

void HeadlessWebViewBackend::terminateWebContentProcess()
{
    // Ends the load silently, as the delegate hears of the termination itself below. The committed
    // address and HTML are kept, so reload can bring the page back although the web view no longer
    // shows an address.
    cancelLoad(false);
    m_documentSource.clear();
    m_documentText.clear();
    setLoading(false);
    setURL(std::nullopt);
    setTitle(std::nullopt);
    if (auto delegate = navigationDelegate())
        delegate->webContentProcessDidTerminate(webView());
}

// Capture and search ----------------------------------------------------------------------

void HeadlessWebViewBackend::takeSnapshot(SnapshotConfiguration configuration, std::function<void(Expected<std::shared_ptr<Image>>)> completion)
{
    auto size = configuration.rect ? configuration.rect->size : webView().bounds().size;
    Expected<std::shared_ptr<Image>> result = std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The snapshot area is empty"));
    if (size.width > 0 && size.height > 0) {
        // The height follows the width asked for: an area of 400 by 300 with a snapshot width of
        // 200 gives 200 by 150. The test above also rules out a division by zero.
        double width = configuration.snapshotWidth.value_or(size.width);
        result = Image::drawn({ width, size.height * width / size.width });
    }
    RunLoop::main().post([result = std::move(result), completion = std::move(completion)] {
        if (completion)
            completion(result);
    });
}

void HeadlessWebViewBackend::createPDF(PDFConfiguration configuration, std::function<void(Expected<Data>)> completion)
{
    // The paper size comes first, then the rectangle, then the bounds of the view.
    auto size = configuration.paperSize ? *configuration.paperSize
        : configuration.rect            ? configuration.rect->size
                                        : webView().bounds().size;
    // One side that is zero or less replaces both: 800 by 0 becomes 612 by 792, not 800 by 792.
    if (size.width <= 0 || size.height <= 0)
        size = { 612, 792 };
    RunLoop::main().post([data = emptyPDF(size.width, size.height, configuration.margins), completion = std::move(completion)] {
        if (completion)
            completion(data);
    });
}

void HeadlessWebViewBackend::createWebArchiveData(std::function<void(Expected<Data>)> completion)
{
    Expected<Data> result = std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "There is no page to archive"));
    // The archive holds the main document alone, with its bytes as they were received. Until a
    // committed page has finished, those bytes are empty, because commit clears them.
    if (m_committedURL) {
        Dictionary resource { { "WebResourceData", headlessBytesOf(m_documentSource) }, { "WebResourceURL", m_committedURL->absoluteString() },
            { "WebResourceMIMEType", m_documentMIMEType.value_or("text/html") }, { "WebResourceTextEncodingName", "UTF-8" } };
        result = serializePropertyList(Value(Dictionary { { "WebMainResource", std::move(resource) } }));
    }
    RunLoop::main().post([result = std::move(result), completion = std::move(completion)] {
        if (completion)
            completion(result);
    });
}

void HeadlessWebViewBackend::requestMediaPlaybackState(std::function<void(MediaPlaybackState)> completion)
{
    // The state is the one at the time of the call, so a pause asked for afterwards does not
    // change the answer.
    RunLoop::main().post([state = m_mediaPlaybackState, completion = std::move(completion)] { completion(state); });
}

void HeadlessWebViewBackend::pauseAllMediaPlayback(std::function<void()> completion)
{
    // Just a playing state turns into a paused one; any other stays as it is.
    if (m_mediaPlaybackState == MediaPlaybackState::Playing)
        m_mediaPlaybackState = MediaPlaybackState::Paused;
    RunLoop::main().post(std::move(completion));
}

void HeadlessWebViewBackend::find(std::string text, FindConfiguration configuration, std::function<void(FindResult)> completion)
{
    std::size_t count = 0;
    // An empty text would match at one place again and again without moving on, and the loop would
    // not end, so it counts as not found.
    if (!text.empty()) {
        // Both texts are folded as ASCII, so without case sensitivity "A" matches "a", but
        // accented letters must still match exactly.
        auto document = configuration.caseSensitive ? m_documentText : asciiLowercased(m_documentText);
        auto wanted = configuration.caseSensitive ? text : asciiLowercased(text);
        // The search goes on behind each match, so overlaps are not counted: "aa" is found twice
        // in "aaaa", not three times.
        for (auto at = document.find(wanted); at != std::string::npos; at = document.find(wanted, at + wanted.size()))
            ++count;
    }
    RunLoop::main().post([count, completion = std::move(completion)] {
        if (completion)
            completion({ count > 0, count, false });
    });
}

} // namespace platform
