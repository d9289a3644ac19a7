// The open-in action on the headless layer: the addresses it makes of links and texts, which
// attachment it takes, and how the request ends.

#include "extensions/open/OpenInViewController.h"
#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Window.h"
#include "support/ui/RecordingOpener.h"

#include <gtest/gtest.h>

namespace vu::open {
namespace {

using platform::ItemProvider;
using platform::kTypeText;
using platform::kTypeURL;

using test::RecordingOpener;

std::shared_ptr<ItemProvider> text(std::string value) { return ItemProvider::withString(std::move(value)); }
std::shared_ptr<ItemProvider> link(std::string value) { return ItemProvider::withURL(std::move(value)); }

struct AddressCase {
    const char* input;
    std::string_view type;
    const char* expected;
};

TEST(OpenInAddresses, WebAddressesOpenAsTheAppsSchemeOtherLinksAndTextsAsCommands)
{
    const AddressCase cases[] {
        { "https://host/path?q=1", kTypeURL, "vureduvarazs://host/path?q=1" },
        { "http://host/", kTypeURL, "vureduvaraz://host/" },
        { "http://host/page", kTypeText, "vureduvaraz://host/page" },
        // Case-sensitive: a text in capitals is searched, a link in capitals handed to /open.
        { "HTTP://HOST/", kTypeText, "x-vureduvaraz://x-callback-url/search?term=HTTP://HOST/" },
        { "HTTP://HOST/", kTypeURL, "x-vureduvaraz://x-callback-url/open?url=HTTP://HOST/" },
        { "ftp://host/file", kTypeURL, "x-vureduvaraz://x-callback-url/open?url=ftp://host/file" },
        { "two words", kTypeText, "x-vureduvaraz://x-callback-url/search?term=two%20words" },
        // Only "http://" and "https://" make an address: these texts are searched.
        { "httpbin is nice", kTypeText, "x-vureduvaraz://x-callback-url/search?term=httpbin%20is%20nice" },
        { "http", kTypeText, "x-vureduvaraz://x-callback-url/search?term=http" },
        // A rewritten address that is no URL goes to /open with the rewritten text.
        { "http://a b/", kTypeText, "x-vureduvaraz://x-callback-url/open?url=vureduvaraz://a%20b/" },
        // A search term keeps its "&" and "=" inside the value.
        { "a&b=c", kTypeText, "x-vureduvaraz://x-callback-url/search?term=a%26b%3Dc" },
    };
    for (auto& test : cases) {
        auto url = OpenInViewController::appURLForString(test.input, test.type);
        ASSERT_TRUE(url) << test.input;
        EXPECT_EQ(url->absoluteString(), test.expected) << test.input << " as " << test.type;
    }
}

// The inputs hold characters with a meaning of their own in a URL. Unescaped, "&" would split the
// value and "#" would end the query, so the decoded first item would be shorter than the input.
TEST(OpenInAddresses, TheSearchTermAndLinkDecodeBackToWhatWasHandedOver)
{
    for (auto input : { "zwei Wörter & mehr", "50% + 1 = ?#x" }) {
        auto url = OpenInViewController::appURLForString(input, kTypeText);
        ASSERT_TRUE(url && url->queryItems());
        EXPECT_EQ(url->queryItems()->front().value, input);
    }
}

TEST(OpenInAddresses, OnlyAnItemOfTheKindAskedForMakesAnAddress)
{
    auto web = platform::URL::create("https://host/");
    EXPECT_TRUE(OpenInViewController::appURLForItem(kTypeURL, ItemProvider::Item(*web)));
    EXPECT_TRUE(OpenInViewController::appURLForItem(kTypeText, ItemProvider::Item(std::string("words"))));
    EXPECT_FALSE(OpenInViewController::appURLForItem(kTypeURL, ItemProvider::Item(std::string("https://host/"))));
    EXPECT_FALSE(OpenInViewController::appURLForItem(kTypeText, ItemProvider::Item(*web)));
    EXPECT_FALSE(OpenInViewController::appURLForItem(kTypeURL, ItemProvider::Item(platform::Data { 1, 2 })));
    EXPECT_FALSE(OpenInViewController::appURLForItem(kTypeText, platform::unexpectedError("Test", 1, "failed")));
}

// Shows the controller with a recording opener and a hand-driven clock, and counts how often the
// request completes. The opener hangs on the shared application by pointer, so the destructor must
// take it off before the member goes away. Members are destroyed in reverse order, which releases
// the controller and window before the context they were built on.
class OpenInRequestTest : public ::testing::Test {
protected:
    OpenInRequestTest() { platform::Application::shared().setURLOpener(&m_opener); }
    ~OpenInRequestTest() override { platform::Application::shared().setURLOpener(nullptr); }

    // The controller as the extension shows it: the root of a window, so the application is on
    // its responder chain.
    std::shared_ptr<OpenInViewController> show(std::vector<platform::ExtensionItem> items, bool inWindow = true)
    {
        m_context = std::make_unique<platform::ExtensionContext>(std::move(items));
        m_context->setCompletionHandler([this] { ++m_completions; });
        auto controller = std::make_shared<OpenInViewController>(*m_context);
        m_controller = controller;
        // Without a window the application is not on the responder chain, and viewWillAppear has
        // to be called by hand to start the loading.
        if (inWindow) {
            m_window = std::make_shared<platform::Window>();
            m_window->setRootViewController(controller);
            m_window->makeKeyAndVisible();
        } else
            controller->viewWillAppear(false);
        // Advancing by zero runs what is already due without moving time, so an item has loaded
        // when this returns while the closing delay is still whole.
        m_clock.advance(platform::RunLoop::Duration(0));
        return controller;
    }

    platform::ManualClock m_clock;
    RecordingOpener m_opener;
    std::unique_ptr<platform::ExtensionContext> m_context;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<OpenInViewController> m_controller;
    int m_completions { 0 };
};

// Items are tried in order, and the link is preferred only within one item. In the first call it
// wins although the text stands before it; in the second, the text of the first item beats the
// link of the next.
TEST_F(OpenInRequestTest, ALinkWinsOverTextWithinAnItemAndAnEarlierItemWinsOverALaterOne)
{
    show({ { std::nullopt, std::nullopt, { text("first text"), link("https://second/") } } });
    EXPECT_EQ(m_opener.opened, std::vector<std::string> { "vureduvarazs://second/" });

    m_opener.opened.clear();
    show({ { std::nullopt, std::nullopt, { text("only text") } }, { std::nullopt, std::nullopt, { link("https://later/") } } });
    EXPECT_EQ(m_opener.opened, std::vector<std::string> { "x-vureduvaraz://x-callback-url/search?term=only%20text" });
}

// The two steps add up to 0.5 seconds, so the request must still be open at 0.49 and end exactly
// once at the limit.
TEST_F(OpenInRequestTest, TheRequestEndsHalfASecondAfterTheOpenRequest)
{
    show({ { std::nullopt, std::nullopt, { link("https://host/") } } });
    EXPECT_EQ(m_opener.opened.size(), 1u);
    m_clock.advance(platform::RunLoop::Duration(0.49));
    EXPECT_EQ(m_completions, 0);
    m_clock.advance(platform::RunLoop::Duration(0.01));
    EXPECT_EQ(m_completions, 1);
}

TEST_F(OpenInRequestTest, WithoutTheApplicationOnTheChainNothingOpensAndTheRequestStillEnds)
{
    show({ { std::nullopt, std::nullopt, { link("https://host/") } } }, false);
    m_clock.advance(platform::RunLoop::Duration(0.5));
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_EQ(m_completions, 1);
}

TEST_F(OpenInRequestTest, AnItemThatDoesNotLoadAsItsKindEndsTheRequestAtOnce)
{
    auto broken = std::make_shared<ItemProvider>();
    // The provider offers the link type, so the attachment is chosen, and only then do its bytes
    // fail to make a URL. No delay follows, as nothing was opened: show() moves the clock by zero,
    // and the request has already ended.
    broken->registerDataRepresentation(std::string(kTypeURL), [](ItemProvider::DataCompletion completion) {
        completion(platform::Data { 'n', 'o', ' ', 'u', 'r', 'l' });
    });
    show({ { std::nullopt, std::nullopt, { broken } } });
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_EQ(m_completions, 1);
}

// A picture is neither link nor text, so no attachment is taken. The controller does not complete
// the request here; its caller learns from hasStartedLoading() that it must do so.
TEST_F(OpenInRequestTest, NothingToLoadStartsNoLoadAndLeavesTheEndToTheProgram)
{
    auto picture = std::make_shared<ItemProvider>();
    picture->registerDataRepresentation(std::string(platform::kTypePNG), [](ItemProvider::DataCompletion completion) {
        completion(platform::Data {});
    });
    auto controller = show({ { std::nullopt, std::nullopt, { picture } } });
    EXPECT_FALSE(controller->hasStartedLoading());
    EXPECT_EQ(m_completions, 0);
    EXPECT_TRUE(m_opener.opened.empty());
}

TEST(OpenInStrings, TheMessageHasAnEnglishAndAGermanText)
{
    const platform::Bundle resources(platform::Bundle::main().resourcePath() / "open");
    extensions::ExtensionStrings strings(resources);
    strings.setLanguage("en");
    EXPECT_EQ(strings.text("NothingToOpen"), "nothing to open: give a web address, a file or --text");
    strings.setLanguage("de");
    // Compared with the key and not with a wording, so the German text may change without touching
    // this test, while the English one is fixed.
    EXPECT_NE(strings.text("NothingToOpen"), "NothingToOpen");
}

} // namespace
} // namespace vu::open
