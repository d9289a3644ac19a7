#include "app/AppUserServices.h"

#include "commands/ToolbarItemType.h"
#include "foundation/locale/LocalizedString.h"
#include "users/settings/SettingsCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vu::test {

namespace {

// Installs the app's answers for one test and puts the base answers back after it.
class AppUserServicesTest : public ::testing::Test {
protected:
    void SetUp() override { AppUserServices::install(); }
    void TearDown() override { UserServices::setCurrent(nullptr); }
};

std::vector<std::string> localizedTexts(std::vector<std::string> keys)
{
    for (auto& key : keys)
        key = localizedString(key);
    return keys;
}

TEST_F(AppUserServicesTest, TheUsersAskTheCommandSetForTitlesAndIconsByRawValue)
{
    struct Case {
        int rawValue;
        std::vector<std::string> titleKeys;
        std::vector<std::string> iconNames;
    };
    const Case cases[] {
        { 10, { "Back" }, { "chevron.backward" } },
        { 27, { "FiltersOff", "FiltersOn" }, { "xmark.shield", "checkmark.shield" } },
        { 8000, { "Copy" }, { "document.on.clipboard", "doc.on.clipboard" } },
        { 10000, { "None" }, { "square.dotted", "square.dashed" } },
    };
    auto& services = UserServices::current();
    for (auto& test : cases) {
        EXPECT_EQ(services.commandTitles(test.rawValue), localizedTexts(test.titleKeys)) << test.rawValue;
        EXPECT_EQ(services.commandIconNames(test.rawValue), test.iconNames) << test.rawValue;
    }
    // A command without a title of its own still has its one empty title.
    EXPECT_EQ(services.commandTitles(ToolbarItemType::separator), std::vector<std::string> { "" });
}

TEST_F(AppUserServicesTest, NumbersThatNameNoCommandHaveNoTitlesOrIcons)
{
    auto& services = UserServices::current();
    for (int rawValue : { -1, 171, 7999, 8033, 9998, 10001 }) {
        EXPECT_TRUE(services.commandTitles(rawValue).empty()) << rawValue;
        EXPECT_TRUE(services.commandIconNames(rawValue).empty()) << rawValue;
    }
}

TEST_F(AppUserServicesTest, ChoiceListsOfTheSettingsShowTheCommandTitles)
{
    // Commands without a choice title of their own are listed under their first title.
    EXPECT_EQ(commandChoiceTitle(ToolbarItemType::createTab), localizedString("NewTab"));
    EXPECT_EQ(commandChoiceTitle(ToolbarItemType::addToBookmarks), localizedString("AddToBookmarks"));
    for (int command : kKeyboardCommands)
        EXPECT_EQ(commandChoiceTitle(command).empty(), command == ToolbarItemType::separator) << command;
}

} // namespace

} // namespace vu::test
