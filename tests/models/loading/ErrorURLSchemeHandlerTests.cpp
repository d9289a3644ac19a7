/*
 * Checks the handler that serves a local error page for addresses of the "error" scheme. The
 * values of a failure are packed into an address, parsed back into parameters, and filled into a
 * page template with HTML escaping. The tests take these steps one at a time, then run the handler
 * against a hand-made task, and last load the page in a headless web view. Values containing
 * markup appear throughout, because they must reach the page as text.
 */
#include "models/loading/ErrorURLSchemeHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLResponse.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/FindConfiguration.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/RunUntil.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

// Collects what the handler reports to its task. The completed flag is separate from the failure
// because a successful end also arrives through the finish callback, with no error.
struct HandlerAnswer {
    std::shared_ptr<const platform::URLResponse> response;
    std::string body;
    std::optional<platform::Error> failure;
    bool completed { false };
};

// Runs the handler directly, without a navigation. The callbacks write into the local result by
// reference and no run loop is turned, so this works because the handler answers before
// startURLSchemeTask returns.
HandlerAnswer answer(std::string_view address)
{
    HandlerAnswer result;
    // Strict parsing makes the helper notice an address whose values were not fully
    // percent-encoded, instead of having the URL class repair it.
    auto url = platform::URL::create(address, platform::URL::InvalidCharacters::Reject);
    EXPECT_TRUE(url) << address;
    auto task = std::make_shared<platform::URLSchemeTask>(platform::URLRequest(*url),
        platform::URLSchemeTask::Client {
            [&](std::shared_ptr<const platform::URLResponse> response) { result.response = std::move(response); },
            [&](platform::Data data) { result.body.append(data.begin(), data.end()); },
            [&](std::optional<platform::Error> error) {
                result.failure = std::move(error);
                result.completed = true;
            } });
    platform::WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
    auto webView = platform::WebView::create({ {}, { 100, 100 } }, configuration, std::make_shared<platform::HeadlessWebEngine>());
    ErrorURLSchemeHandler().startURLSchemeTask(*webView, task);
    return result;
}

TEST(ErrorURLSchemeHandler, ReadsItsParametersInAnyOrderTheLastOfAKeyWinning)
{
    struct Case {
        const char* address;
        std::optional<std::string> url;
        std::optional<std::string> message;
        std::optional<std::int64_t> status;
    };
    // The cases fix the parsing rules. For a repeated key the last value counts, so url=a&url=b
    // gives "b". A status must be a number throughout, so 12x gives none. It is read without
    // percent-decoding: +5 gives 5, but %2B5 gives none. In a message a plus stays a plus, so %2B+
    // becomes "++". Empty pieces between ampersands are skipped.
    const Case cases[] = {
        { "error:status=-1009&msg=The%20Internet%20connection%20appears%20to%20be%20offline.&url=https%3A%2F%2Fa.example%2Fx",
            "https://a.example/x", "The Internet connection appears to be offline.", -1009 },
        { "error:url=a&url=b", "b", std::nullopt, std::nullopt },
        { "error:status=12x&msg=%2B+", std::nullopt, "++", std::nullopt },
        { "error:&&status=%2B5&&msg=m&", std::nullopt, "m", std::nullopt },
        { "error:status=+5", std::nullopt, std::nullopt, 5 },
        { "error:other=1", std::nullopt, std::nullopt, std::nullopt },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.address);
        auto url = platform::URL::create(entry.address);
        ASSERT_TRUE(url);
        auto parameters = ErrorURLSchemeHandler::parameters(*url);
        // Even an address with nothing but an unknown key yields a parameters object, with all
        // three fields empty.
        ASSERT_TRUE(parameters);
        EXPECT_EQ(parameters->url, entry.url);
        EXPECT_EQ(parameters->message, entry.message);
        EXPECT_EQ(parameters->status, entry.status);
    }
}

TEST(ErrorURLSchemeHandler, TheAddressOfAFailureReadsBackToItsValues)
{
    // The message and the URL both contain & and =, which would split the address into wrong pairs
    // if they were not encoded.
    auto address = ErrorURLSchemeHandler::errorPageAddress(-1202, "A & B = C?", "https://a.example/?q=1&r=2#f");
    // The first ampersand after msg= must be the one that starts &url=, which shows that the
    // ampersand inside the message was encoded.
    EXPECT_EQ(address.find("&", address.find("msg=")), address.find("&url="));
    auto parameters = ErrorURLSchemeHandler::parameters(*platform::URL::create(address));
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->status, -1202);
    EXPECT_EQ(parameters->message, "A & B = C?");
    EXPECT_EQ(parameters->url, "https://a.example/?q=1&r=2#f");
}

TEST(ErrorURLSchemeHandler, FillsNamedPlaceholdersWithEscapedValuesInOnePass)
{
    // The message itself contains {{URL}}. Filling one placeholder after another over the whole
    // text would replace it too, but a single pass leaves it as typed.
    ErrorURLSchemeHandler::Parameters parameters { "https://a.example/?a=<b>&c=\"d\"", "{{URL}} <script>x</script>", 7 };
    // Printf-style markers and the empty braces at the end are not placeholders and come through
    // unchanged.
    EXPECT_EQ(ErrorURLSchemeHandler::fillTemplate("{{MESSAGE}}|{{URL}}|{{STATUS}}|{{URL}}|%@ %d {{ }}", parameters),
        "{{URL}} &lt;script&gt;x&lt;/script&gt;|https://a.example/?a=&lt;b&gt;&amp;c=&quot;d&quot;|7|"
        "https://a.example/?a=&lt;b&gt;&amp;c=&quot;d&quot;|%@ %d {{ }}");
    // Without parameters the status is filled in as -1 and the two texts as nothing.
    EXPECT_EQ(ErrorURLSchemeHandler::fillTemplate("{{STATUS}}{{URL}}{{MESSAGE}}", {}), "-1");
}

TEST(ErrorURLSchemeHandler, AnswersWithTheLocalizedPageUnderItsOwnAddress)
{
    // The quote and bracket at the end of this URL would close an attribute and open a script
    // element if the page took them over unescaped.
    auto address = ErrorURLSchemeHandler::errorPageAddress(-1003, "<img src=x onerror=alert(1)>",
        "https://evil.example/\"><script>alert(2)</script>");
    auto result = answer(address);
    ASSERT_TRUE(result.completed);
    EXPECT_FALSE(result.failure);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->url().absoluteString(), address);
    EXPECT_EQ(result.response->mimeType(), "text/html");
    EXPECT_EQ(result.response->textEncodingName(), "utf-8");
    // The announced length is in bytes, as is the size of the std::string, so the two agree for
    // text outside ASCII as well.
    EXPECT_EQ(result.response->expectedContentLength(), static_cast<std::int64_t>(result.body.size()));
    EXPECT_EQ(result.response->httpResponse(), nullptr);
    EXPECT_NE(result.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(result.body.find("https://evil.example/&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(result.body.find("-1003"), std::string::npos);
    // This holds as long as the page template has no plain script tag of its own.
    EXPECT_EQ(result.body.find("<script>"), std::string::npos);
    EXPECT_EQ(result.body.find("{{"), std::string::npos);
}

TEST(ErrorURLSchemeHandler, AnAddressWithoutParametersFailsWithTheAppError)
{
    // An address with nothing after the scheme gets an error instead of a page, while one with an
    // unknown key gets a page showing the status -1.
    auto result = answer("error:");
    ASSERT_TRUE(result.completed);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->domain, platform::Bundle::reverseDomainPrefix() + ".pageload.error");
    EXPECT_EQ(result.failure->code, 404);

    auto empty = answer("error:x=1");
    EXPECT_FALSE(empty.failure);
    EXPECT_NE(empty.body.find("-1"), std::string::npos);
}

// Counts both outcomes, so a wait can end on a failed load as well and the test then reports which
// one came.
class FinishingDelegate : public platform::NavigationDelegate {
public:
    int finished { 0 };
    int failed { 0 };
    void didFinishNavigation(platform::WebView&, platform::Navigation*) override { ++finished; }
    void didFailProvisionalNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override
    {
        ++failed;
    }
};

TEST(ErrorURLSchemeHandler, ThePageLoadsInAWebViewAndShowsHostileValuesAsText)
{
    platform::WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
    ErrorURLSchemeHandler::registerOn(configuration);
    auto first = configuration.urlSchemeHandler("error");
    ASSERT_TRUE(first);
    // Registering again on the same configuration keeps the first handler, as the pointer
    // comparison shows.
    ErrorURLSchemeHandler::registerOn(configuration);
    EXPECT_EQ(configuration.urlSchemeHandler("error"), first);

    // The view is created from the configuration after the handler has been registered on it.
    auto webView = platform::WebView::create({ {}, { 400, 300 } }, configuration, std::make_shared<platform::HeadlessWebEngine>());
    auto delegate = std::make_shared<FinishingDelegate>();
    webView->setNavigationDelegate(delegate);
    auto address = ErrorURLSchemeHandler::errorPageAddress(-1001, "<script>alert(1)</script> timed out", "https://a.example/");
    webView->loadRequest(platform::URLRequest(*platform::URL::create(address)));
    ASSERT_TRUE(test::runUntil([&] { return delegate->finished + delegate->failed > 0; }));
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(webView->url()->absoluteString(), address);
    std::optional<bool> found;
    // The search runs over the page's text. Finding the tag literally means it was shown as
    // characters, since a parsed script element would not be part of the visible text.
    webView->find("<script>alert(1)</script> timed out", {}, [&](platform::FindResult result) { found = result.matchFound; });
    ASSERT_TRUE(test::runUntil([&] { return found.has_value(); }));
    EXPECT_TRUE(*found);
}

} // namespace
} // namespace vu
