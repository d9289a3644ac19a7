/*
 * Drives the alert-based prompts through a simulated screen and checks what their callbacks
 * receive. The fixture installs the prompts as the shared ones, and a test then hands a challenge
 * to the shared manager or calls the shared prompts directly. Whatever the root controller
 * presents is answered through the screen driver, as a user would.
 */
#include "screens/loading/AlertAuthenticationPrompts.h"

#include "foundation/locale/LocalizedString.h"
#include "models/loading/AuthenticationManager.h"
#include "screens/loading/CertificateViewController.h"
#include "models/loading/LoadingTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertController.h"

namespace vu {
namespace {

// The manager and the prompts are shared by the whole process, so the destructor resets both to
// keep one test's state out of the next.
class AlertAuthenticationPromptsTest : public test::LoadingTest {
protected:
    AlertAuthenticationPromptsTest()
    {
        AlertController::installKeyCommands();
        AlertAuthenticationPrompts::install();
    }
    ~AlertAuthenticationPromptsTest() override
    {
        AuthenticationManager::shared().reset();
        AuthenticationPrompts::setShared(nullptr);
    }
    // Null when nothing is presented or when it is not an alert, so tests assert on it before
    // using it.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }

    // Must stay declared before m_screen, whose initializer reads it: members are initialized in
    // declaration order.
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    std::unique_ptr<test::ScreenDriver> m_screen = std::make_unique<test::ScreenDriver>(m_root);
};

TEST_F(AlertAuthenticationPromptsTest, APasswordChallengeIsAnsweredThroughTheLoginAlert)
{
    // Both start empty, so a challenge that is never answered fails the comparison below instead
    // of matching a default value.
    std::optional<platform::AuthChallengeDisposition> disposition;
    std::optional<platform::URLCredential> credential;
    platform::URLProtectionSpace space("a.example", 443, "https", "Members", platform::kURLAuthenticationMethodHTTPBasic);
    AuthenticationManager::shared().handleChallenge({ &user(), m_root.get(), std::nullopt, false },
        platform::URLAuthenticationChallenge(space, std::nullopt, 0),
        [&](platform::AuthChallengeDisposition answer, std::optional<platform::URLCredential> given) {
            disposition = answer;
            credential = std::move(given);
        });
    // The alert is looked up only after the main run loop has drained its pending work.
    platform::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "a.example");
    // Stops the test here on a wrong count, since the next lines index fields 0 and 1.
    ASSERT_EQ(alert()->textFields().size(), 2u);
    m_screen->typeText(*alert()->textFields()[0], "ann");
    m_screen->typeText(*alert()->textFields()[1], "secret");
    m_screen->chooseAlertAction(localizedString("OK"));
    ASSERT_EQ(disposition, platform::AuthChallengeDisposition::UseCredential);
    EXPECT_EQ(credential->user(), "ann");
    EXPECT_EQ(credential->password(), "secret");
    EXPECT_FALSE(AuthenticationManager::shared().showsAlertBox());
}

TEST_F(AlertAuthenticationPromptsTest, ThePassphraseAlertIsSecureAndUncapitalized)
{
    // The outer optional tells whether the callback ran, the inner one whether it brought text.
    // Cancel must give a filled outer and an empty inner value.
    std::optional<std::optional<std::string>> answer;
    AuthenticationPrompts::shared().askForText("T", "M", true, m_root.get(), [&](auto text) { answer = text; });
    ASSERT_TRUE(alert());
    auto& field = *alert()->textFields().at(0);
    EXPECT_TRUE(field.traits().isSecureTextEntry);
    EXPECT_EQ(field.traits().autocapitalizationType, platform::TextAutocapitalizationType::None);
    m_screen->chooseAlertAction(localizedString("Cancel"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(AlertAuthenticationPromptsTest, TheCertificateOpensWhereTheQuestionStoodAndClosingItAsksAgain)
{
    CertificateSectionList sections { { "CertInfo", { { "CertSerial", "01" } } } };
    int dismissed = 0;
    AuthenticationPrompts::shared().showCertificate(sections, "a.example", m_root.get(), [&] { ++dismissed; });
    m_screen->settle();
    auto* screen = dynamic_cast<CertificateViewController*>(&m_screen->currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(m_screen->title(), "a.example");
    EXPECT_EQ(screen->cert(), sections);
    // It points where the question stood, at the middle of the view that asked, not at its corner.
    auto* popover = m_root->presentedViewController() ? m_root->presentedViewController()->popoverPresentationController() : nullptr;
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), &m_root->view());
    auto middle = m_root->view().bounds();
    // In a view of 400 by 800 at the origin, the middle of the source rectangle may lie at 198 to
    // 202 across and 388 to 412 down. A small rectangle at the corner fails both checks.
    EXPECT_NEAR(popover->sourceRect().midX(), middle.midX(), 2);
    EXPECT_NEAR(popover->sourceRect().midY(), middle.midY(), 12);
    EXPECT_EQ(dismissed, 0);
    m_screen->dismissByGesture();
    EXPECT_EQ(dismissed, 1);

    // Without a screen to show it on, the question comes back at once.
    AuthenticationPrompts::shared().showCertificate(sections, "a.example", nullptr, [&] { ++dismissed; });
    // Nothing settles the screen in between, so the handler has to run within the call itself.
    EXPECT_EQ(dismissed, 2);
}

} // namespace
} // namespace vu
