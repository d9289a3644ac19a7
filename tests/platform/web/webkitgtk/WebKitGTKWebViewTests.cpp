#if VU_HAS_WEBKITGTK

// What only the real engine can do: run scripts, user scripts and the messages they post.

#include "platform/net/support/TestServers.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/URLSchemeHandler.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebKitError.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"
#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"
#include "platform/web/webkitgtk/FilterCompilerPool.h"
#include "platform/foundation/LoadableModule.h"
#include "platform/web/webkitgtk/support/LoadEndCounter.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <map>
#include <set>

using namespace platform;
using vu::test::runUntil;
using vu::test::TemporaryFolder;
using vu::test::writeFile;

namespace {

// Writes messages down; answers those that want a reply with the body doubled, or an error.
class RecordingMessageHandler : public ScriptMessageHandler {
public:
    std::vector<ScriptMessage> messages;

    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override { messages.push_back(message); }
    void didReceiveScriptMessageWithReply(UserContentController&, const ScriptMessage& message, ScriptMessageReply reply) override
    {
        messages.push_back(message);
        if (message.body.isInteger())
            reply(Value(message.body.integerValue() * 2));
        else
            reply(std::unexpected(Error { "test", 1, "not a number" }));
    }
};

// Serves a page and the script it loads from the same scheme.
class AppSchemeHandler : public URLSchemeHandler {
public:
    std::vector<std::string> started;

    void startURLSchemeTask(WebView&, std::shared_ptr<URLSchemeTask> task) override
    {
        auto url = task->request().url().absoluteString();
        started.push_back(url);
        bool isScript = url.ends_with(".js");
        std::string body = isScript ? "document.title = 'Script ran';" : "<title>Page</title><script src='vu-app:app.js'></script>";
        (void)task->didReceiveResponse(std::make_shared<URLResponse>(
            task->request().url(), isScript ? "text/javascript" : "text/html", static_cast<std::int64_t>(body.size()), "utf-8"));
        (void)task->didReceiveData(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        (void)task->didFinish();
    }
};

class WebKitGTKWebViewTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override
    {
        m_webView = makeWebView();
        loadPage(*m_webView);
    }

    static void loadPage(WebView& webView) { loadHTML(webView, "<title>Scripts</title><body>Hello</body>", "Scripts"); }
};

// A desktop has no keyboard on the screen: the window's keyboard comes and goes with the page's
// text field, and the web view types while it has one.
TEST_F(WebKitGTKWebViewTest, APagesTextFieldWithTheFocusBringsTheWindowsKeyboardUntilItLosesIt)
{
    auto window = std::make_shared<Window>(Rect { {}, { 800, 600 } });
    window->addSubview(m_webView);
    window->makeKeyAndVisible();
    loadHTML(*m_webView, "<title>Form</title><body><input id=field><input id=box type=checkbox><textarea id=area></textarea></body>", "Form");
    auto focus = [&](std::string_view id) { ASSERT_TRUE(evaluate(*m_webView, "document.getElementById('" + std::string(id) + "').focus()")); };

    focus("field");
    ASSERT_TRUE(runUntil([&] { return window->keyboardFrame().has_value(); }));
    EXPECT_EQ(window->firstResponder(), m_webView.get());
    EXPECT_DOUBLE_EQ(window->keyboardFrame()->height(), 0);
    // From one text field to the next the keyboard stays; a checkbox types nothing.
    focus("area");
    focus("box");
    ASSERT_TRUE(runUntil([&] { return !window->keyboardFrame(); }));
    focus("field");
    ASSERT_TRUE(runUntil([&] { return window->keyboardFrame().has_value(); }));
    // A new page has no field with the focus.
    loadHTML(*m_webView, "<title>Plain</title><body>Plain</body>", "Plain");
    EXPECT_FALSE(window->keyboardFrame());
    EXPECT_FALSE(m_webView->isPageEditing());
}

TEST_F(WebKitGTKWebViewTest, EvaluationReturnsTypedValues)
{
    struct Case {
        const char* script;
        Value expected;
    };
    const Case cases[] = {
        { "6 * 7", Value(42) },
        { "1.5", Value(1.5) },
        { "'a' + 'b'", Value("ab") },
        { "1 < 2", Value(true) },
        { "undefined", Value() },
        { "null", Value() },
        { "[1, 'two', false]", Value(Array { Value(1), Value("two"), Value(false) }) },
        { "({ name: 'x', list: [2.5] })", Value(Dictionary { { "name", Value("x") }, { "list", Value(Array { Value(2.5) }) } }) },
        { "document.title", Value("Scripts") },
    };
    for (const auto& testCase : cases) {
        auto result = evaluate(*m_webView, testCase.script);
        ASSERT_TRUE(result) << testCase.script << ": " << result.error().message;
        EXPECT_EQ(*result, testCase.expected) << testCase.script;
    }
}

TEST_F(WebKitGTKWebViewTest, AThrowingScriptAndAFunctionResultAreErrors)
{
    auto thrown = evaluate(*m_webView, "throw new Error('boom')");
    ASSERT_FALSE(thrown);
    EXPECT_TRUE(isWebViewError(thrown.error(), WebViewErrorCode::JavaScriptExceptionOccurred)) << thrown.error().message;

    auto function = evaluate(*m_webView, "(function () {})");
    ASSERT_FALSE(function);
    EXPECT_TRUE(isWebViewError(function.error(), WebViewErrorCode::JavaScriptResultTypeIsUnsupported)) << function.error().message;
}

TEST_F(WebKitGTKWebViewTest, NamedWorldsKeepTheirGlobalsApartFromThePage)
{
    ASSERT_TRUE(evaluate(*m_webView, "window.secret = 'page'; 0"));
    ASSERT_TRUE(evaluate(*m_webView, "window.secret = 'tools'; 0", ContentWorld::world("tools")));

    EXPECT_EQ(evaluate(*m_webView, "window.secret"), Value("page"));
    EXPECT_EQ(evaluate(*m_webView, "window.secret", ContentWorld::world("tools")), Value("tools"));
    EXPECT_EQ(evaluate(*m_webView, "typeof window.secret", ContentWorld::world("other")), Value("undefined"));
    // The document is shared.
    EXPECT_EQ(evaluate(*m_webView, "document.title", ContentWorld::world("tools")), Value("Scripts"));
}

// A view switches drags off before it shows anything (a tab does as it makes its view): its first
// page starts with the switch, and a page shown takes a later change at once.
TEST_F(WebKitGTKWebViewTest, TheDragSwitchOfAViewWithoutPageHoldsForItsFirstPage)
{
    auto webView = makeWebView();
    webView->setDragEnabled(false);
    loadPage(*webView);
    auto world = ContentWorld::world(kBackendWorldName);
    EXPECT_EQ(evaluate(*webView, "globalThis.vuDragEnabled", world), Value(false));

    webView->setDragEnabled(true);
    EXPECT_EQ(evaluate(*webView, "globalThis.vuDragEnabled", world), Value(true));
}

// The backend's own scripts and handlers (frame placement, scroll sync, editing focus, drag switch)
// are all in one world of their own: neither the page nor the app's scripts can post to them or
// read the switch.
TEST_F(WebKitGTKWebViewTest, TheBackendsOwnScriptsShareOneWorldOutOfReachOfThePageAndTheApp)
{
    constexpr const char* kProbe
        = "(handlers => [handlers?.vuFramePlacement, handlers?.vuScrollSync, handlers?.vuEditingFocus,"
          " globalThis.vuDragEnabled].map(x => typeof x).join())(window.webkit?.messageHandlers)";
    auto backend = ContentWorld::world(kBackendWorldName);
    EXPECT_EQ(evaluate(*m_webView, kProbe, backend), Value("object,object,object,boolean"));
    for (const auto& world : { ContentWorld::page(), ContentWorld::defaultClient() })
        EXPECT_EQ(evaluate(*m_webView, kProbe, world), Value("undefined,undefined,undefined,undefined")) << world.name();
}

// A load ends with the title the document has, read where the page's scripts cannot reach: a page
// that makes document.title answer something else in its own world does not change it.
TEST_F(WebKitGTKWebViewTest, TheTitleAtALoadsEndIsTheDocumentsOwnWhateverThePageScriptsMakeItRead)
{
    class TitleAtFinish : public vu::test::LoadEndCounter {
    public:
        std::optional<std::string> title;
        void didFinishNavigation(WebView& webView, Navigation* navigation) override
        {
            title = webView.title();
            LoadEndCounter::didFinishNavigation(webView, navigation);
        }
    };
    auto delegate = std::make_shared<TitleAtFinish>();
    m_webView->setNavigationDelegate(delegate);
    m_webView->loadHTMLString("<title>Real</title><script>Object.defineProperty(document, 'title', { get: () => 'Spoofed' });"
                              "</script>",
        URL::create("https://example.test/"));
    ASSERT_TRUE(runUntil([&] { return delegate->ended() > 0; }));
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(delegate->title, "Real");
    EXPECT_EQ(evaluate(*m_webView, "document.title"), Value("Spoofed"));
}

TEST_F(WebKitGTKWebViewTest, AnAsyncFunctionGetsItsArgumentsAndResolvesToItsResult)
{
    std::optional<Expected<Value>> result;
    m_webView->callAsyncJavaScript("return await Promise.resolve(count * 2 + label.length);",
        Dictionary { { "count", Value(20) }, { "label", Value("ab") } }, std::nullopt, ContentWorld::page(),
        [&](Expected<Value> value) { result = std::move(value); });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().message;
    EXPECT_EQ(**result, Value(42));
}

TEST_F(WebKitGTKWebViewTest, AUserScriptInItsWorldPostsAMessageThatArrivesWithItsBody)
{
    auto handler = std::make_shared<RecordingMessageHandler>();
    auto userContent = std::make_shared<UserContentController>();
    ASSERT_TRUE(userContent->addScriptMessageHandler(handler, ContentWorld::world("tools"), "report"));
    // The page's own world has no such handler: the script only reaches it from its world.
    userContent->addUserScript(UserScript("window.webkit.messageHandlers.report.postMessage({ title: document.title, count: 3 });",
        UserScriptInjectionTime::AtDocumentEnd, true, ContentWorld::world("tools")));
    auto webView = makeWebView(userContent);
    loadPage(*webView);

    ASSERT_TRUE(runUntil([&] { return !handler->messages.empty(); }));
    const auto& message = handler->messages.front();
    EXPECT_EQ(message.name, "report");
    EXPECT_EQ(message.world, ContentWorld::world("tools"));
    EXPECT_EQ(message.body, Value(Dictionary { { "title", Value("Scripts") }, { "count", Value(3) } }));
    EXPECT_EQ(message.webView, webView.get());
}

TEST_F(WebKitGTKWebViewTest, AHandlerWithReplyResolvesOrRejectsThePagePromise)
{
    auto handler = std::make_shared<RecordingMessageHandler>();
    auto userContent = std::make_shared<UserContentController>();
    ASSERT_TRUE(userContent->addScriptMessageHandlerWithReply(handler, ContentWorld::page(), "double"));
    auto webView = makeWebView(userContent);
    loadPage(*webView);

    auto call = [&](const char* body) {
        std::optional<Expected<Value>> result;
        webView->callAsyncJavaScript(body, {}, std::nullopt, ContentWorld::page(), [&](Expected<Value> value) { result = std::move(value); });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(Error {}));
    };
    EXPECT_EQ(call("return await window.webkit.messageHandlers.double.postMessage(21);"), Value(42));
    EXPECT_EQ(call("try { await window.webkit.messageHandlers.double.postMessage('x'); return 'resolved'; }"
                   " catch (error) { return error.message; }"),
        Value("not a number"));
}

TEST_F(WebKitGTKWebViewTest, ACustomSchemeServesAPageAndTheSubresourceItLoads)
{
    auto handler = std::make_shared<AppSchemeHandler>();
    auto configuration = nonPersistentConfiguration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-app"));
    auto webView = makeWebView(std::move(configuration));

    webView->loadRequest(URLRequest(URL::create("vu-app:page").value()));

    waitForPage(*webView, "Script ran");
    EXPECT_EQ(handler->started, (std::vector<std::string> { "vu-app:page", "vu-app:app.js" }));
    EXPECT_EQ(webView->url()->absoluteString(), "vu-app:page");
}

TEST_F(WebKitGTKWebViewTest, APageOfAnotherSchemeLoadsSubresourcesFromACustomScheme)
{
    // A scheme no other test loads a page of, so nothing gave it to the engine before.
    auto handler = std::make_shared<AppSchemeHandler>();
    auto configuration = nonPersistentConfiguration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-resources"));
    auto webView = makeWebView(std::move(configuration));

    webView->loadHTMLString("<title>Page</title><script src='vu-resources:app.js'></script>", URL::create("about:blank"));

    waitForPage(*webView, "Script ran");
    EXPECT_EQ(handler->started, (std::vector<std::string> { "vu-resources:app.js" }));
}

// A local page whose title tells whether its image "ad.png" loaded or failed.
struct ImagePage {
    URL page;
    URL folder;
};

ImagePage writeImagePage(const TemporaryFolder& folder)
{
    // A 1x1 PNG, so that without a list the image loads.
    static constexpr unsigned char kPNG[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
        0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
    EXPECT_TRUE(writeFile(folder / "ad.png", std::string_view(reinterpret_cast<const char*>(kPNG), sizeof(kPNG))));
    EXPECT_TRUE(writeFile(folder / "page.html",
        "<title>Waiting</title><img src='ad.png' onload=\"document.title='loaded'\" onerror=\"document.title='failed'\">"));
    return { URL::create("file://" + (folder / "page.html").string()).value(),
        URL::create("file://" + folder.path().string() + "/").value() };
}

std::shared_ptr<const ContentRuleList> imageBlockingList()
{
    auto list = ContentRuleList::compile("images", R"([{"trigger":{"url-filter":"ad\\.png"},"action":{"type":"block"}}])");
    EXPECT_TRUE(list) << list.error().message;
    return list.value_or(nullptr);
}

TEST_F(WebKitGTKWebViewTest, ARuleListCompiledByTheEngineBlocksAnImageOfALocalPage)
{
    TemporaryFolder folder;
    auto page = writeImagePage(folder);

    struct Case {
        bool withList;
        const char* title;
    };
    for (auto [withList, title] : { Case { false, "loaded" }, Case { true, "failed" } }) {
        auto userContent = std::make_shared<UserContentController>();
        if (withList)
            userContent->addContentRuleList(imageBlockingList());
        auto webView = makeWebView(userContent);
        webView->loadFileURL(page.page, page.folder);
        EXPECT_TRUE(runUntil([&] { return webView->title() == title; })) << "with list: " << withList << ", title: " << webView->title().value_or("");
    }
}

TEST_F(WebKitGTKWebViewTest, ViewsThatShareARuleListAllBlockWithIt)
{
    TemporaryFolder folder;
    auto page = writeImagePage(folder);
    auto list = imageBlockingList();

    // The first view has the engine compile the list; the others take what it compiled.
    for (int view = 0; view < 3; ++view) {
        auto userContent = std::make_shared<UserContentController>();
        userContent->addContentRuleList(list);
        auto webView = makeWebView(userContent);
        webView->loadFileURL(page.page, page.folder);
        EXPECT_TRUE(runUntil([&] { return webView->title() == "failed"; })) << "view " << view << ": " << webView->title().value_or("");
    }
}

// A rule of the engine's JSON.
std::string blockerRule(std::string_view filter, std::string_view type = "block")
{
    return fmt::format(R"({{"trigger":{{"url-filter":"{}"}},"action":{{"type":"{}"}}}})", filter, type);
}

std::string blockerList(const std::vector<std::string>& rules)
{
    std::string json = "[";
    for (auto& rule : rules)
        json += (json.size() > 1 ? "," : "") + rule;
    return json + "]";
}

// A large list is compiled in pieces that block and let through as the list does: each piece holds
// a run of its rules, in order, and its rules from the first that ignores the previous ones; a list
// where such a rule comes early, or text the engine would refuse, stays whole.
TEST(WebKitGTKContentFilterPieces, CutALargeListSoThatEachPieceActsAsTheList)
{
    std::vector<std::string> rules;
    for (int rule = 0; rule < 400; ++rule)
        rules.push_back(blockerRule(fmt::format("r{}", rule)));
    auto tail = std::vector { blockerRule("keep", "ignore-previous-rules"), blockerRule("after") };
    auto all = rules;
    all.insert(all.end(), tail.begin(), tail.end());
    auto pieces = contentFilterPieces(blockerList(all), 20);
    ASSERT_GT(pieces.size(), 5u);
    std::vector<std::string> joined;
    for (auto& piece : pieces) {
        auto elements = nlohmann::json::parse(piece);
        ASSERT_GE(elements.size(), 3u) << piece;
        EXPECT_LE(elements.size(), 4 * 20 + 2u) << "no piece longer than four times the average";
        for (std::size_t element = 0; element < elements.size() - 2; ++element)
            joined.push_back(elements[element].dump());
        EXPECT_EQ(elements[elements.size() - 2].dump(), nlohmann::json::parse(tail[0]).dump()) << "the tail follows every piece";
    }
    std::vector<std::string> expected;
    for (auto& rule : rules)
        expected.push_back(nlohmann::json::parse(rule).dump());
    EXPECT_EQ(joined, expected) << "every rule once, in order";

    EXPECT_EQ(contentFilterPieces(blockerList(all), 500), std::vector { blockerList(all) }) << "no larger than a piece";
    auto early = all;
    early.insert(early.begin() + 3, blockerRule("keep", "ignore-previous-rules"));
    EXPECT_EQ(contentFilterPieces(blockerList(early), 20), std::vector { blockerList(early) }) << "an ignoring rule among the first";
    for (auto text : { std::string("not json"), blockerList(all) + "]", std::string(R"([{"a":"unterminated)") })
        EXPECT_EQ(contentFilterPieces(text, 20), std::vector { text });

    // Given up (the process quits) before the start, among the pieces: no piece at all.
    for (int givenUpAt : { 0, 3 }) {
        int asks = 0;
        EXPECT_TRUE(contentFilterPieces(blockerList(all), 20, [&] { return asks++ == givenUpAt; }).empty()) << givenUpAt;
    }
    int asks = 0;
    EXPECT_EQ(contentFilterPieces(blockerList(all), 20, [&] { ++asks; return false; }), pieces);
    EXPECT_GT(asks, static_cast<int>(pieces.size())) << "asked before each piece";
}

// Where a piece ends depends on the rules, not on how many came before: a rule switched off, or one
// added, changes the piece it stands in (and, where it ended that piece, the next), and every other
// piece keeps its text, so its name and its compiled form.
TEST(WebKitGTKContentFilterPieces, AChangedRuleChangesOnlyThePieceItStandsIn)
{
    std::vector<std::string> rules;
    for (int rule = 0; rule < 3000; ++rule)
        rules.push_back(blockerRule(fmt::format("^https?://ads{}\\\\.example/", rule)));
    auto before = contentFilterPieces(blockerList(rules), 100);
    ASSERT_GT(before.size(), 15u);
    std::set<std::string> kept(before.begin(), before.end());
    for (std::size_t changed : { std::size_t(0), std::size_t(1234), std::size_t(2999) }) {
        SCOPED_TRACE(changed);
        for (bool isAdded : { false, true }) {
            auto edited = rules;
            if (isAdded)
                edited.insert(edited.begin() + static_cast<long>(changed), blockerRule("^https?://new\\\\.example/"));
            else
                edited.erase(edited.begin() + static_cast<long>(changed));
            auto after = contentFilterPieces(blockerList(edited), 100);
            auto newPieces = std::ranges::count_if(after, [&](const auto& piece) { return !kept.contains(piece); });
            EXPECT_GE(newPieces, 1) << isAdded;
            EXPECT_LE(newPieces, 2) << isAdded;
            EXPECT_GE(after.size() - static_cast<std::size_t>(newPieces), before.size() - 2) << isAdded;
        }
    }
}

// A list larger than a compiled piece blocks in the real engine as a whole: its first rule blocks
// the image, and its last lets the other image through, across the pieces.
TEST_F(WebKitGTKWebViewTest, AListCompiledInPiecesBlocksAndLetsThroughAsAWhole)
{
    TemporaryFolder folder;
    writeImagePage(folder);
    std::filesystem::create_directories(folder / "keep");
    std::filesystem::copy_file(folder / "ad.png", folder / "keep" / "ad.png");
    ASSERT_TRUE(writeFile(folder / "two.html",
        "<title>Waiting</title><script>let seen = {};"
        "function tell(name, how) { seen[name] = how; if (Object.keys(seen).length == 2) document.title = seen.ad + ',' + seen.keep; }"
        "</script><img src='ad.png' onload=\"tell('ad', 'loaded')\" onerror=\"tell('ad', 'failed')\">"
        "<img src='keep/ad.png' onload=\"tell('keep', 'loaded')\" onerror=\"tell('keep', 'failed')\">"));
    std::vector<std::string> rules { blockerRule("ad\\\\.png") };
    for (std::size_t rule = 0; rule < kContentFilterPieceRules; ++rule)
        rules.push_back(blockerRule(fmt::format("^https?://filler{}\\\\.example/", rule)));
    rules.push_back(blockerRule("keep/ad\\\\.png", "ignore-previous-rules"));
    auto pieceCount = contentFilterPieces(blockerList(rules)).size();
    ASSERT_GE(pieceCount, 2u);
    auto list = ContentRuleList::compile("pieces", blockerList(rules), folder / "store");
    ASSERT_TRUE(list) << list.error().message;
    auto userContent = std::make_shared<UserContentController>();
    userContent->addContentRuleList(*list);
    auto webView = makeWebView(userContent);
    webView->loadFileURL(URL::create("file://" + (folder / "two.html").string()).value(),
        URL::create("file://" + folder.path().string() + "/").value());
    EXPECT_TRUE(runUntil([&] { return webView->title() == "failed,loaded"; }, 300)) << webView->title().value_or("");
    std::size_t forms = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder / "store" / "WebKitGTK"))
        forms += entry.path().filename().string().starts_with("ContentRuleList-") ? 1 : 0;
    EXPECT_EQ(forms, pieceCount) << "one compiled form a piece";
}

// A list's pieces compiled before a quit are kept: a later run compiles only the pieces that are
// missing or that the engine cannot read back, by the filter compiler programs or, without them, in
// the browser's own process.
TEST_F(WebKitGTKWebViewTest, ALaterRunCompilesOnlyThePiecesThatAreMissing)
{
    WebEngine::setDefaultEngine(m_engine);
    auto program = FilterCompilerPool::findProgram(runningExecutable());
    ASSERT_TRUE(program);
    std::vector<std::string> rules;
    for (std::size_t rule = 0; rule < 2 * kContentFilterPieceRules + 1; ++rule)
        rules.push_back(blockerRule(fmt::format("^https?://filler{}\\\\.example/", rule)));
    using Result = Expected<std::shared_ptr<const ContentRuleList>>;
    for (auto [hasPrograms, isUnreadable] : { std::pair { true, false }, { false, false }, { true, true } }) {
        FilterCompilerPool::shared().setProgram(hasPrograms ? program : std::nullopt);
        TemporaryFolder folder;
        auto forms = [&](const std::filesystem::path& store) {
            std::map<std::string, ino_t> found;
            for (auto& entry : std::filesystem::directory_iterator(store / "WebKitGTK")) {
                auto name = entry.path().filename().string();
                struct stat status {};
                if (name.starts_with("ContentRuleList-") && stat(entry.path().c_str(), &status) == 0)
                    found.emplace(name.substr(std::string_view("ContentRuleList-").size()), status.st_ino);
            }
            return found;
        };
        auto pieces = contentFilterPieces(blockerList(rules));
        ASSERT_GE(pieces.size(), 2u);
        {
            std::optional<Result> compiled;
            auto store = ContentRuleListStore::storeWithFolder(folder / "store");
            store->compileContentRuleList("pieces", blockerList(rules), [&](Result result) { compiled = result; });
            ASSERT_TRUE(runUntil([&] { return compiled.has_value(); }, 300));
            ASSERT_TRUE(*compiled) << compiled->error().message;
        }
        ASSERT_EQ(forms(folder / "store").size(), pieces.size()) << hasPrograms;
        // The names of the text's pieces are beside its forms (once the engine's store has them all).
        ASSERT_TRUE(runUntil([&] {
            return std::ranges::any_of(std::filesystem::directory_iterator(folder / "store" / "WebKitGTK"),
                [](const auto& entry) { return entry.path().extension() == ".pieces"; });
        }));
        // The next run is a store in another folder, as this run keeps the forms it has loaded:
        // the same files, but one gone or damaged.
        std::filesystem::copy(folder / "store", folder / "later", std::filesystem::copy_options::recursive);
        auto damagedName = contentFilterPieceName("pieces", pieces[1]);
        auto damaged = folder / "later" / "WebKitGTK" / ("ContentRuleList-" + damagedName);
        ASSERT_TRUE(std::filesystem::exists(damaged));
        if (isUnreadable)
            ASSERT_TRUE(writeFile(damaged, "no compiled form"));
        else
            std::filesystem::remove(damaged);
        auto before = forms(folder / "later");
        ASSERT_EQ(before.size(), isUnreadable ? pieces.size() : pieces.size() - 1) << hasPrograms;

        auto store = ContentRuleListStore::storeWithFolder(folder / "later");
        std::optional<Result> found;
        store->lookUpContentRuleList("pieces", [&](Result result) { found = result; });
        ASSERT_TRUE(runUntil([&] { return found.has_value(); }, 300));
        ASSERT_TRUE(*found) << found->error().message;
        auto after = forms(folder / "later");
        ASSERT_EQ(after.size(), pieces.size()) << hasPrograms;
        EXPECT_GT(std::filesystem::file_size(damaged), std::string_view("no compiled form").size()) << isUnreadable;
        for (auto& [name, inode] : before) {
            if (name != damagedName)
                EXPECT_EQ(after[name], inode) << hasPrograms << ": " << name << " loaded, not compiled again";
        }
    }
    FilterCompilerPool::shared().setProgram(program);
    WebEngine::setDefaultEngine(nullptr);
}

// What earlier runs left beside the forms goes once this run first uses their folder: forms named
// the way of an earlier version (by the list's text and the piece's place), and what a killed filter
// compiler left of its temporary files; other forms stay.
TEST_F(WebKitGTKWebViewTest, EarlierRunsLeftoversGoWhenTheFormsFolderIsFirstUsed)
{
    WebEngine::setDefaultEngine(m_engine);
    TemporaryFolder folder;
    auto forms = folder / "store" / "WebKitGTK";
    std::filesystem::create_directories(forms / "Compiling-1-2-3");
    ASSERT_TRUE(writeFile(forms / "Compiling-1-2-3" / "ContentRuleList-aBcDeF", "half a form"));
    auto earlier = forms / ("ContentRuleList-" + std::string(32, 'a') + "-" + std::string(64, 'b') + "-2of3");
    auto other = forms / ("ContentRuleList-" + std::string(32, 'c') + "-" + std::string(64, 'd'));
    ASSERT_TRUE(writeFile(earlier, "a piece of an earlier version"));
    ASSERT_TRUE(writeFile(other, "a form of another list"));
    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> compiled;
    auto store = ContentRuleListStore::storeWithFolder(folder / "store");
    store->compileContentRuleList("images", R"([{"trigger":{"url-filter":"ad\\.png"},"action":{"type":"block"}}])",
        [&](auto result) { compiled = result; });
    ASSERT_TRUE(runUntil([&] { return compiled.has_value(); }));
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(earlier) && !std::filesystem::exists(forms / "Compiling-1-2-3"); }));
    EXPECT_TRUE(std::filesystem::exists(other));
    WebEngine::setDefaultEngine(nullptr);
}

// A list's compiled form is kept beside its store: a later run loads it instead of compiling
// again while its text is the same, and a new text replaces it.
TEST_F(WebKitGTKWebViewTest, TheEngineKeepsOneCompiledFormPerListAndReusesIt)
{
    TemporaryFolder folder;
    WebEngine::setDefaultEngine(m_engine);
    auto forms = [&] {
        std::vector<std::pair<std::string, std::filesystem::file_time_type>> found;
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(folder / "store" / "WebKitGTK", error)) {
            // The engine removes a replaced form on a thread of its own: a name listed a moment
            // ago may be gone when its time is read.
            std::error_code gone;
            auto time = entry.last_write_time(gone);
            if (!gone && entry.path().filename().string().starts_with("ContentRuleList-"))
                found.emplace_back(entry.path().filename().string(), time);
        }
        return found;
    };
    auto compile = [&](const std::shared_ptr<ContentRuleListStore>& store, std::string json) {
        std::optional<Expected<std::shared_ptr<const ContentRuleList>>> result;
        store->compileContentRuleList("images", std::move(json), [&](auto compiled) { result = compiled; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
        return result->value_or(nullptr);
    };
    auto json = std::string(R"([{"trigger":{"url-filter":"ad\\.png"},"action":{"type":"block"}}])");
    auto list = compile(ContentRuleListStore::storeWithFolder(folder / "store"), json);
    auto first = forms();
    ASSERT_EQ(first.size(), 1u);

    // The next run: a new store, the list looked up, the engine's form loaded for a view.
    list.reset();
    auto store = ContentRuleListStore::storeWithFolder(folder / "store");
    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> found;
    store->lookUpContentRuleList("images", [&](auto result) { found = result; });
    ASSERT_TRUE(runUntil([&] { return found.has_value(); }));
    ASSERT_TRUE(*found);
    std::optional<std::optional<Error>> loaded;
    m_engine->compileContentRuleList(**found, nullptr, folder / "store", [&](auto error) { loaded = error; });
    ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }));
    EXPECT_FALSE(loaded->has_value());
    EXPECT_EQ(forms(), first) << "loaded, not compiled and written again";

    compile(store, R"([{"trigger":{"url-filter":"other\\.png"},"action":{"type":"block"}}])");
    ASSERT_TRUE(runUntil([&] { return forms().size() == 1 && forms()[0].first != first[0].first; }));
    WebEngine::setDefaultEngine(nullptr);
}

} // namespace

#endif
