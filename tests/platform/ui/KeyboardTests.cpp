/*
 * Shows and hides the keyboard of a Window, checks which notifications reach the default
 * NotificationCenter and in what order, and then checks how KeyboardNotificationInfo is read back
 * from a dictionary. A KeyboardListener subscribes in its constructor, so it has to exist before
 * the window posts anything. It appends to two parallel lists, which the first test clears between
 * steps so that each comparison covers one step.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotificationInfo.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Hears every keyboard notification about one window.
struct KeyboardListener {
    std::vector<std::string> names;
    std::vector<KeyboardNotificationInfo> infos;
    // Declared last, so the tokens are destroyed before the two lists that the callbacks write to.
    std::vector<std::unique_ptr<ObserverToken>> tokens;

    explicit KeyboardListener(const Window& window)
    {
        for (auto name : { kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                 kKeyboardDidHideNotification, kKeyboardWillChangeFrameNotification,
                 kKeyboardDidChangeFrameNotification }) {
            // The window is given as the sender, which keeps out what other windows post. The
            // callback captures this, so a listener must stay where it was built.
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                std::string(name), &window, [this](const Notification& notification) {
                    names.push_back(notification.name);
                    infos.push_back(KeyboardNotificationInfo::from(notification.userInfo));
                }));
        }
    }
};

TEST(Keyboard, ComingAndGoingPostsTheNotificationsWithItsFrames)
{
    auto window = std::make_shared<Window>(Rect { {}, { 800, 600 } });
    auto other = std::make_shared<Window>(Rect { {}, { 800, 600 } });
    KeyboardListener listener(*window);
    // In a window 600 high, a keyboard of 300 waits at y 600, just past the bottom edge, and
    // stands at 600 - 300 = 300 when shown.
    Rect below { { 0, 600 }, { 800, 300 } };
    Rect shown { { 0, 300 }, { 800, 300 } };

    window->showKeyboard(300);
    EXPECT_EQ(listener.names,
        (std::vector<std::string> { "UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification",
            "UIKeyboardDidShowNotification", "UIKeyboardDidChangeFrameNotification" }));
    EXPECT_EQ(listener.infos.front(), (KeyboardNotificationInfo { below, shown, 0.25, 7 }));
    EXPECT_EQ(window->keyboardFrame(), shown);

    listener.names.clear();
    listener.infos.clear();
    // The other window's keyboard must leave no trace in the exact list compared below.
    other->showKeyboard(200);
    window->hideKeyboard();
    EXPECT_EQ(listener.names,
        (std::vector<std::string> { "UIKeyboardWillChangeFrameNotification", "UIKeyboardWillHideNotification",
            "UIKeyboardDidHideNotification", "UIKeyboardDidChangeFrameNotification" }));
    EXPECT_EQ(listener.infos.back().frameBegin, shown);
    EXPECT_EQ(listener.infos.back().frameEnd, below);
    EXPECT_EQ(window->keyboardFrame(), std::nullopt);

    listener.names.clear();
    // Hiding a keyboard that is already hidden posts nothing.
    window->hideKeyboard();
    EXPECT_TRUE(listener.names.empty());
}

TEST(KeyboardNotificationInfo, EntriesThatAreMissingOrOfAnotherTypeReadAsNothing)
{
    KeyboardNotificationInfo full { Rect { { 0, 10 }, { 20, 30 } }, Rect { { 1, 2 }, { 3, 4 } }, 0.5, 7 };
    EXPECT_EQ(KeyboardNotificationInfo::from(full.userInfo()), full);

    // Each entry fails in its own way: a rectangle without its height, text where a rectangle
    // belongs, a word for a number, and a negative curve. None may leave a partly read value
    // behind.
    Dictionary odd {
        { std::string(kKeyboardFrameEndUserInfoKey), Value { { "x", 0 }, { "y", 10 }, { "width", 20 } } },
        { std::string(kKeyboardFrameBeginUserInfoKey), "{{0, 0}, {1, 1}}" },
        { std::string(kKeyboardAnimationDurationUserInfoKey), "fast" },
        { std::string(kKeyboardAnimationCurveUserInfoKey), -1 },
    };
    EXPECT_EQ(KeyboardNotificationInfo::from(odd), KeyboardNotificationInfo {});
}

} // namespace
