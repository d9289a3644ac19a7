/*
 * Sends bundle: addresses to BundleURLSchemeHandler and checks what comes back through the task's
 * callbacks. The fixture lays out a small bundle folder on disk, with a file outside it and a link
 * leading there. answer() runs one request with its own web view and bundle and gathers the
 * callbacks into a BundleSchemeAnswer, which the tests then inspect. The result is read as soon as
 * startURLSchemeTask returns, so the handler has to answer before it returns.
 */
#include "models/loading/BundleURLSchemeHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

struct BundleSchemeAnswer {
    std::shared_ptr<const platform::URLResponse> response;
    std::string body;
    std::optional<platform::Error> failure;
};

class BundleURLSchemeHandlerTest : public ::testing::Test {
protected:
    BundleURLSchemeHandlerTest()
    {
        test::writeFile(m_folder / "resources/help page.html", "<p>help</p>");
        test::writeFile(m_folder / "resources/style.min.css", "p{}");
        test::writeFile(m_folder / "secret.txt", "secret");
        // The link has an ordinary name inside the bundle and only its target lies outside, so a
        // check of the path text alone would let it through.
        std::filesystem::create_symlink(m_folder / "secret.txt", m_folder / "resources/link.txt");
    }

    BundleSchemeAnswer answer(std::string_view address)
    {
        BundleSchemeAnswer result;
        auto url = platform::URL::create(address);
        EXPECT_TRUE(url) << address;
        // The callbacks hold result by reference, so they must have run before this function
        // returns. Body data is appended, so an answer delivered in several pieces is still
        // compared whole.
        auto task = std::make_shared<platform::URLSchemeTask>(platform::URLRequest(*url),
            platform::URLSchemeTask::Client {
                [&](std::shared_ptr<const platform::URLResponse> response) { result.response = std::move(response); },
                [&](platform::Data data) { result.body.append(data.begin(), data.end()); },
                [&](std::optional<platform::Error> error) { result.failure = std::move(error); } });
        platform::WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
        auto webView = platform::WebView::create({ {}, { 100, 100 } }, configuration, std::make_shared<platform::HeadlessWebEngine>());
        platform::Bundle bundle(m_folder / "resources");
        BundleURLSchemeHandler(bundle).startURLSchemeTask(*webView, task);
        return result;
    }

    test::TemporaryFolder m_folder;
};

TEST_F(BundleURLSchemeHandlerTest, ServesTheNamedResourceWithTheMIMETypeOfItsExtension)
{
    auto page = answer("bundle:help%20page.html");
    ASSERT_FALSE(page.failure);
    ASSERT_TRUE(page.response);
    EXPECT_EQ(page.response->mimeType(), "text/html");
    EXPECT_EQ(page.body, "<p>help</p>");

    auto style = answer("bundle:style.min.css");
    ASSERT_TRUE(style.response);
    EXPECT_EQ(style.body, "p{}") << "the text after the first full stop is the extension";
}

TEST_F(BundleURLSchemeHandlerTest, EverythingElseFailsWith404AndNoResponse)
{
    // Decoded, ..%2Fsecret.txt reads ../secret.txt, a file that does exist next to the bundle
    // folder. The address .html has an extension but no name, and %ZZ is not a valid percent
    // escape.
    for (auto address : { "bundle:", "bundle:noextension", "bundle:missing.html", "bundle:..%2Fsecret.txt",
             "bundle:resources%2Fhelp%20page.html", "bundle:.html", "bundle:link.txt", "bundle:%ZZ.html" }) {
        SCOPED_TRACE(address);
        auto result = answer(address);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->code, 404);
        EXPECT_EQ(result.failure->domain, platform::Bundle::reverseDomainPrefix() + ".pageload.error");
        EXPECT_FALSE(result.response);
    }
}

} // namespace
} // namespace vu
