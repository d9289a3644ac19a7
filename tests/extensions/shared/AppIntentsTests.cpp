/*
 * Checks how a named app action turns into a widget task. The tests register the intents with the
 * shared application, activate them by name with an optional value, and read what arrived at the
 * root controller of the key window. Registration has to come first, and a value is delivered just
 * when such a window exists.
 */
#include "extensions/shared/AppIntents.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    // A root controller must be a WidgetTaskTarget as well to be given tasks; this one keeps them
    // in order of arrival.
    class AppIntentsRoot final : public platform::ViewController, public WidgetTaskTarget {
    public:
        void addWidgetTask(std::optional<std::string> address, std::optional<std::string> shortcut) override
        {
            // Address first, then shortcut, with "-" for an absent one, so a value passed in the
            // wrong place shows: "- newtab" is a shortcut without an address.
            tasks.push_back(address.value_or("-") + " " + shortcut.value_or("-"));
        }
        std::vector<std::string> tasks;
    };

    class AppIntentsTest : public ::testing::Test {
    protected:
        // The application object outlives each test, so it is reset here to keep registered
        // actions from reaching the next one.
        ~AppIntentsTest() override { platform::Application::shared().reset(); }
    };

} // namespace

TEST_F(AppIntentsTest, BothIntentsAreDiscoverableActionsThatOpenTheApp)
{
    auto& application = platform::Application::shared();
    registerAppIntents(application);
    EXPECT_EQ(application.actionNames(), (std::vector<std::string> { "BookmarkAppIntent", "ShortcutAppIntent" }));
    for (auto description : { ShortcutAppIntent::kDescription, BookmarkAppIntent::kDescription }) {
        EXPECT_TRUE(description.openAppWhenRun);
        EXPECT_TRUE(description.isDiscoverable);
    }
    EXPECT_EQ(ShortcutAppIntent::kDescription.title, "Viduv Vidazi Shortcuts");
    EXPECT_EQ(BookmarkAppIntent::kDescription.parameterTitle, "Bookmark");
}

TEST_F(AppIntentsTest, ActionsHandTheirValueToTheKeyWindowsRootController)
{
    auto& application = platform::Application::shared();
    registerAppIntents(application);
    // Without a window the value is dropped and the action still completes.
    EXPECT_TRUE(application.activateAction("ShortcutAppIntent", "newtab"));

    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } });
    auto root = std::make_shared<AppIntentsRoot>();
    window->setRootViewController(root);
    // Being key matters: the tasks go to the key window's root.
    window->makeKeyAndVisible();
    EXPECT_TRUE(application.activateAction("ShortcutAppIntent", "newtab"));
    EXPECT_TRUE(application.activateAction("BookmarkAppIntent", "https://example.org/"));
    // An intent without a value is still delivered, as "- -", with both parts absent.
    EXPECT_TRUE(application.activateAction("BookmarkAppIntent", std::nullopt));
    // An unregistered name gives false and leaves no task behind, so the list below has three
    // entries.
    EXPECT_FALSE(application.activateAction("OtherIntent", "x"));

    EXPECT_EQ(root->tasks, (std::vector<std::string> { "- newtab", "https://example.org/ -", "- -" }));
}

} // namespace vu::test
