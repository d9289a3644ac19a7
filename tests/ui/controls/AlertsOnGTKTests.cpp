// Alerts as GTK shows them and a person answers them from the keyboard.
#if VU_HAS_GTK_PRESENTER

#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/gtk/GTKPresenterTest.h"
#include "platform/ui/gtk/X11TestDisplay.h"
#include "ui/controls/AlertController.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

// A screen that says when it has gone, as the certificate details do.
class AlertsDetailsScreen final : public platform::ViewController {
public:
    std::function<void()> disappeared;
    void viewDidDisappear(bool animated) override
    {
        platform::ViewController::viewDidDisappear(animated);
        if (auto handler = std::exchange(disappeared, nullptr))
            handler();
    }
};

class AlertsOnGTK : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        LocaleManager::resetShared(
            std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        AlertController::installKeyCommands();
    }
    void TearDown() override
    {
        GTKPresenterTest::TearDown();
        LocaleManager::resetShared(nullptr);
    }

    GtkWidget* activeAlert()
    {
        auto* alert = otherWindow();
        return alert && gtk_widget_get_mapped(alert) && gtk_window_is_active(GTK_WINDOW(alert)) ? alert : nullptr;
    }
};

// An untrusted server's question: its first answer shows the certificate in a popover and asks
// again once it closes. The question that comes back has the keyboard on "No", and Return
// answers "No" rather than opening the certificate again.
TEST_F(AlertsOnGTK, AQuestionAskedAgainAfterItsDetailsCloseAnswersReturnWithItsPreferredChoice)
{
    auto root = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(root));
    const std::vector<std::string> choices { "Details", "Yes", "Always", "No", "Never" };
    constexpr int kNo = 3;
    std::vector<int> answers;
    std::function<void()> ask = [&] {
        AlertController::choose(std::string("server.example"), std::string("The certificate is not trusted."), choices, false,
            root.get(),
            [&](std::optional<int> choice) {
                answers.push_back(choice.value_or(-1));
                if (choice != 0)
                    return;
                auto details = std::make_shared<AlertsDetailsScreen>();
                details->disappeared = [&] { ask(); };
                details->setModalPresentationStyle(platform::ModalPresentationStyle::Popover);
                details->popoverPresentationController()->setSourceView(&root->view());
                root->present(details);
            },
            kNo);
    };
    ask();
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(settle([&] { return (alert = activeAlert()); }));
    click(findButton(alert, "Details"));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] { return !otherWindow() && (popover = findOfType(rootWidget(), GTK_TYPE_POPOVER)) && gtk_widget_get_mapped(popover); }));
    ASSERT_TRUE(settleFrame());
    // The person closes the certificate with Escape.
    ASSERT_TRUE(x11TypeKey(presenter().nativeWindow(), GDK_KEY_Escape));
    ASSERT_TRUE(settle([&] { return (alert = activeAlert()); })) << "the question is back and has the keyboard";
    ASSERT_TRUE(settleFrame());
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(alert)), findButton(alert, "No"));
    ASSERT_TRUE(x11TypeKey(GTK_WINDOW(alert), GDK_KEY_Return));
    ASSERT_TRUE(settle([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<int> { 0, kNo }));
    EXPECT_FALSE(findOfType(rootWidget(), GTK_TYPE_POPOVER)) << "the certificate did not open again";
}

} // namespace
} // namespace vu::test

#endif
