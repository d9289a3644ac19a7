#include "ui/menus/MenuCommandHelpers.h"

#include "platform/ui/Action.h"
#include "platform/ui/Command.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

namespace vu {

namespace {

using platform::Action;
using platform::Command;
using platform::Menu;
using platform::MenuBuilder;

constexpr std::string_view kRoot = "com.apple.menu.root";

std::shared_ptr<Command> command(std::string title, std::string actionName)
{
    return Command::make(std::move(title), std::move(actionName), {});
}

std::shared_ptr<Action> action(std::string title, std::string identifier)
{
    return Action::make(std::move(title), nullptr, std::move(identifier));
}

std::vector<std::string> titles(const Menu& menu)
{
    std::vector<std::string> result;
    for (auto& child : menu.children())
        result.push_back(child->title());
    return result;
}

Menu& submenuAt(const Menu& menu, std::size_t index)
{
    return dynamic_cast<Menu&>(*menu.children().at(index));
}

// Edit { Copy, Find { Find…, Find Selection, Find Next }, Look Up, Share… }
MenuBuilder editMenuBuilder()
{
    auto find = Menu::make("Find",
        { command("Find…", "find:"), command("Find Selection", "findSelected:"), command("Find Next", "findNext:") },
        "com.apple.menu.find");
    auto edit = Menu::make("Edit",
        { command("Copy", "copy:"), find, action("Look Up", "com.apple.menu.lookup"),
            action("Link to Highlight", "WKFragmentGenerationAction"), command("Copy Link", "copyLink:") },
        "com.apple.menu.edit");
    return MenuBuilder(Menu::make("Root", { edit }, std::string(kRoot)));
}

} // namespace

TEST(MenuCommandHelpers, AMenuTheBuilderDoesNotKnowChangesNothing)
{
    auto builder = editMenuBuilder();
    auto before = builder.root();
    auto edit = titles(submenuAt(*before, 0));
    removeMenuCommands("copy", "com.example.unknown", builder);
    removeMenuActions("Fragment", "com.example.unknown", builder);
    setMenuCommandImage(platform::Image::drawn({ 10, 10 }), false, "copy", "com.example.unknown", builder);
    EXPECT_EQ(builder.root(), before);
    EXPECT_EQ(titles(submenuAt(*builder.root(), 0)), edit);
}

TEST(MenuCommandHelpers, RemovingCommandsIgnoresCaseAndTakesTheFirstMatchOfEachMenu)
{
    for (auto text : { "findselected", "FINDSELECTED", "findSelected" }) {
        auto builder = editMenuBuilder();
        removeMenuCommands(text, kRoot, builder);
        auto& edit = submenuAt(*builder.root(), 0);
        auto& find = submenuAt(edit, 1);
        EXPECT_EQ(titles(find), (std::vector<std::string> { "Find…", "Find Next" })) << text;
        EXPECT_EQ(find.title(), "");
        EXPECT_TRUE(find.options() & platform::kMenuDisplayInline);
        // The changed menu has an identifier of its own now; the old one names nothing.
        EXPECT_NE(find.identifier(), "com.apple.menu.find");
        EXPECT_FALSE(builder.menu("com.apple.menu.find"));
        // The walk went on in the parent, which held no match of its own and so stays as it was.
        EXPECT_EQ(edit.identifier(), "com.apple.menu.edit");
        EXPECT_EQ(edit.title(), "Edit");
    }

    // "copy" matches "copy:" and "copyLink:" in one menu: one call removes the first only.
    auto builder = editMenuBuilder();
    removeMenuCommands("copy", "com.apple.menu.edit", builder);
    auto& edit = submenuAt(*builder.root(), 0);
    EXPECT_EQ(titles(edit), (std::vector<std::string> { "Find", "Look Up", "Link to Highlight", "Copy Link" }));
    EXPECT_EQ(edit.title(), "");
    // A later call from the root reaches the renamed menu through its parent.
    removeMenuCommands("copy", kRoot, builder);
    EXPECT_EQ(titles(submenuAt(*builder.root(), 0)), (std::vector<std::string> { "Find", "Look Up", "Link to Highlight" }));
}

TEST(MenuCommandHelpers, AMatchInASubmenuAndOneInItsParentAreBothRemovedInOneCall)
{
    auto inner = Menu::make("Inner", { command("Speak", "speak:") }, "inner");
    auto outer = Menu::make("Outer", { inner, command("Speak Sentence", "speakSentence:") }, "outer");
    MenuBuilder builder(Menu::make("Root", { outer }, std::string(kRoot)));
    removeMenuCommands("speak", "outer", builder);
    auto& changedOuter = submenuAt(*builder.root(), 0);
    ASSERT_EQ(changedOuter.children().size(), 1u);
    // The parent's new menu keeps the submenu as the walk changed it.
    EXPECT_TRUE(submenuAt(changedOuter, 0).children().empty());
}

TEST(MenuCommandHelpers, RemovingActionsComparesIdentifiersAsWritten)
{
    auto builder = editMenuBuilder();
    removeMenuActions("fragmentgeneration", kRoot, builder);
    EXPECT_EQ(submenuAt(*builder.root(), 0).children().size(), 5u);

    removeMenuActions("FragmentGeneration", kRoot, builder);
    auto& edit = submenuAt(*builder.root(), 0);
    // The find submenu held no action and was left as it was.
    EXPECT_EQ(titles(edit), (std::vector<std::string> { "Copy", "Find", "Look Up", "Copy Link" }));
    EXPECT_EQ(edit.identifier(), "com.apple.menu.edit");
    EXPECT_EQ(edit.title(), "");
    EXPECT_TRUE(edit.options() & platform::kMenuDisplayInline);
    // Commands are not actions: a command's action name never matches.
    removeMenuActions("copy", kRoot, builder);
    EXPECT_EQ(submenuAt(*builder.root(), 0).children().size(), 4u);
}

TEST(MenuCommandHelpers, ACommandCanShowAnImageInPlaceOfItsTitle)
{
    for (bool keepsTitle : { false, true }) {
        auto builder = editMenuBuilder();
        auto original = builder.root()->children().at(0);
        auto image = platform::Image::drawn({ 16, 16 });
        setMenuCommandImage(image, keepsTitle, "COPY", kRoot, builder);
        auto& edit = submenuAt(*builder.root(), 0);
        EXPECT_EQ(edit.identifier(), "com.apple.menu.edit");
        auto& copy = dynamic_cast<Command&>(*edit.children().at(0));
        EXPECT_EQ(copy.title(), keepsTitle ? "Copy" : "");
        EXPECT_EQ(copy.image(), image);
        EXPECT_EQ(copy.actionName(), "copy:");
        EXPECT_EQ(image->accessibilityLabel(), "Copy");
        // The first match only; the original command is left untouched.
        EXPECT_EQ(edit.children().at(4)->title(), "Copy Link");
        EXPECT_EQ(dynamic_cast<Menu&>(*original).children().at(0)->title(), "Copy");
    }
}

TEST(MenuCommandHelpers, AppendingPutsTheMenuLastInTheRoot)
{
    auto builder = editMenuBuilder();
    auto extra = Menu::make("Tabs", { command("New Tab", "newTab:") });
    appendToRootMenu(extra, builder);
    ASSERT_EQ(builder.root()->children().size(), 2u);
    EXPECT_EQ(builder.root()->children().back(), extra);
    EXPECT_FALSE(extra->identifier().empty());
}

} // namespace vu
