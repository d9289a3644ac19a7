/*
 * Checks how shortcuts stored as dictionaries become platform key commands and what those hand to
 * their action. makeUserKeyCommand turns one entry into a command, or into nothing if the entry is
 * malformed. userKeyCommands does this for the array stored under "keyboardCommands" and reuses
 * the built commands until they are cleared in the settings. The fixture's action records the
 * property list of a performed command.
 */
#include "users/commandlists/UserKeyCommands.h"

#include "CommandListTestSupport.h"

namespace vu::test {

namespace {

using T = ToolbarItemType;

// The modifier as a stored shortcut holds it, a plain integer. The text "1048576" in the malformed
// cases is this same number in decimal, so that row fails on its type and not on its value.
constexpr int kCommandKey = 0x100000;

// Takes untyped values so that tests can also put a wrong type under a key.
platform::Dictionary shortcut(platform::Value key, platform::Value modifiers, platform::Value type)
{
    return { { "key", std::move(key) }, { "modifiers", std::move(modifiers) }, { "type", std::move(type) } };
}

// Works on its own copy of the entry, so one base shortcut can serve several cases. An existing
// value under the key is replaced.
platform::Dictionary with(platform::Dictionary entry, std::string_view key, platform::Value value)
{
    entry.insert_or_assign(std::string(key), std::move(value));
    return entry;
}

class UserKeyCommandsTest : public CommandListTest {
protected:
    std::unique_ptr<User> m_user { makeUser(UserType::admin) };
    std::vector<platform::Value> m_performed;
    // Captures the fixture, so commands holding this action must not be performed after the test
    // has ended.
    platform::Command::Handler m_keyAction { [this](platform::Command& command) {
        m_performed.push_back(command.propertyList());
    } };
};

TEST_F(UserKeyCommandsTest, AShortcutBecomesAKeyCommandForItsCommand)
{
    auto command = makeUserKeyCommand(shortcut("t", kCommandKey, T::createTab), m_keyAction);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->input(), "t");
    EXPECT_EQ(command->modifierFlags(), platform::kKeyModifierCommand);
    // The 6 here and in the property list is createTab's number. The title is built from the
    // number too.
    EXPECT_EQ(command->title(), "Command 6");
    EXPECT_EQ(command->actionName(), "keyAction:");
    EXPECT_EQ(command->propertyList(), platform::Value(6));
    EXPECT_TRUE(command->wantsPriorityOverSystemBehavior());
    EXPECT_EQ(command->state(), platform::MenuElementState::Off);
    command->perform();
    EXPECT_EQ(m_performed, std::vector<platform::Value> { platform::Value(6) });
}

TEST_F(UserKeyCommandsTest, CommandsThatOpenSomethingCarryTheirParameter)
{
    auto openWebSite = shortcut("w", kCommandKey, T::openWebSite);
    auto withURL = with(openWebSite, "typeURL", "https://example.org/");
    auto openInApp = with(with(shortcut("a", kCommandKey, T::openInApp), "typeModule", "module"), "typeApp", "app");
    struct Case {
        const char* name;
        platform::Dictionary entry;
        platform::Value propertyList;
    };
    // With a parameter the property list is a dictionary of type and param; without a usable one
    // it is just the command's number. A typeApp of 5 is no text and counts as absent. When both
    // typeApp and typeModule are present, typeApp wins.
    const Case cases[] = {
        { "address", withURL, platform::Dictionary { { "type", 37 }, { "param", "https://example.org/" } } },
        { "no parameter", openWebSite, 37 },
        { "a parameter that is no text", with(openWebSite, "typeApp", 5), 37 },
        { "the app before the module", openInApp, platform::Dictionary { { "type", 162 }, { "param", "app" } } },
        { "other commands ignore parameters", with(shortcut("r", kCommandKey, T::reload), "typeURL", "x"), 33 },
    };
    for (auto& test : cases) {
        auto command = makeUserKeyCommand(test.entry, m_keyAction);
        ASSERT_TRUE(command) << test.name;
        EXPECT_EQ(command->propertyList(), test.propertyList) << test.name;
    }
}

TEST_F(UserKeyCommandsTest, MalformedShortcutsAndNoneMakeNoKeyCommand)
{
    struct Case {
        const char* name;
        platform::Dictionary entry;
    };
    // Values are not converted: the text "6" is refused although the number 6 is a valid type.
    // Most rows spoil one field of an otherwise good shortcut, so each check is seen on its own.
    const Case cases[] = {
        { "unknown command", shortcut("t", kCommandKey, 999) },
        { "the none command", shortcut("t", kCommandKey, T::none) },
        { "modifiers as text", shortcut("t", "1048576", T::createTab) },
        { "negative modifiers", shortcut("t", -1, T::createTab) },
        { "type as text", shortcut("t", kCommandKey, "6") },
        { "key as number", shortcut(7, kCommandKey, T::createTab) },
        { "missing key", { { "modifiers", kCommandKey }, { "type", 6 } } },
    };
    for (auto& test : cases)
        EXPECT_FALSE(makeUserKeyCommand(test.entry, m_keyAction)) << test.name;
}

TEST_F(UserKeyCommandsTest, OnlyShortcutsThatTypeNoTextTakePriority)
{
    struct Case {
        std::string_view key;
        int modifiers;
        bool wantsPriority;
    };
    // A plain "t" and a shifted space would type text, so they leave priority to the system.
    // Control or alternate lifts a key out of typing, and the arrow and escape keys take priority
    // without any modifier.
    const Case cases[] = {
        { "t", 0, false },
        { " ", static_cast<int>(platform::kKeyModifierShift), false },
        { " ", static_cast<int>(platform::kKeyModifierControl), true },
        { "t", static_cast<int>(platform::kKeyModifierAlternate), true },
        { platform::kKeyInputDownArrow, 0, true },
        { platform::kKeyInputEscape, 0, true },
    };
    for (auto& test : cases) {
        auto command = makeUserKeyCommand(shortcut(test.key, test.modifiers, T::scrollPageDown), m_keyAction);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->wantsPriorityOverSystemBehavior(), test.wantsPriority) << test.key << " " << test.modifiers;
    }
}

TEST_F(UserKeyCommandsTest, KeyCommandsAreBuiltOnceUntilTheShortcutsChange)
{
    auto& settings = m_user->settings();
    // The middle entry has an unknown command and is skipped without stopping the rest. Three
    // entries therefore give two commands, and index 1 holds closeTab with its number 7.
    settings.setValue(
        platform::Array { shortcut("t", kCommandKey, T::createTab), shortcut("x", kCommandKey, 999),
            shortcut("w", kCommandKey, T::closeTab) },
        "keyboardCommands");
    auto first = userKeyCommands(settings, m_keyAction);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1]->propertyList(), platform::Value(7));
    // A second call must hand back the commands already built, not equal-looking new ones.
    EXPECT_EQ(userKeyCommands(settings, m_keyAction), first);

    // The shortcut editor drops the built commands after each edit.
    settings.setValue(platform::Array { shortcut("n", kCommandKey, T::createTab) }, "keyboardCommands");
    settings.setUIKeyboardCommands(std::nullopt);
    auto rebuilt = userKeyCommands(settings, m_keyAction);
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0]->input(), "n");
}

} // namespace

} // namespace vu::test
