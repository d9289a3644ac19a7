/*
 * Drives the key picker and the tag list through their collection views and checks item sizes,
 * selection, editing and drag and drop. A collection view needs a frame and a reload before its
 * items can be fetched, which `load` does; `itemButton` then finds an item's parts by view tag, 1
 * for the item itself and 2 for its delete badge. Handlers collect the complete selection or tag
 * list after each change, so the expected values read as successive states. Tag tests that open a
 * menu or prompt first host the cell in a screen, the others work on the bare cell.
 */
#include "CellHost.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/KeysCell.h"
#include "ui/tables/TagListCell.h"

#include <algorithm>

namespace vu::test {
namespace {

// Gives a cell's collection view a frame and fills it.
void load(platform::CollectionView& collectionView, double width = 400, double height = 300)
{
    // The frame comes first because the reload works out the rows, and with them the height, from
    // the width it finds.
    collectionView.setFrame({ { 0, 0 }, { width, height } });
    collectionView.reloadData();
}

platform::Button& itemButton(platform::CollectionView& collectionView, int row, int tag = 1)
{
    // The item must exist and the view be loaded, as the cell is used without a check. Tag 1 is
    // the item's own button.
    auto* button = dynamic_cast<platform::Button*>(collectionView.cellForItem({ 0, row })->viewWithTag(tag));
    EXPECT_TRUE(button) << row;
    return *button;
}

std::shared_ptr<KeysCell> makeKeys(int count, std::vector<int> selected, bool multiple, std::vector<std::vector<int>>* reports)
{
    std::vector<std::string> keys;
    // Names the keys by single letters from A, so 14 keys run from A to N.
    for (int key = 0; key < count; ++key)
        keys.push_back(std::string(1, static_cast<char>('A' + key)));
    // The handler holds the bare pointer to `reports`, so that vector has to outlive the cell.
    // Null is allowed and simply drops the reports.
    return std::dynamic_pointer_cast<KeysCell>(KeysCell::make(keys, std::move(selected), multiple, [reports](const std::vector<int>& chosen) {
        if (reports)
            reports->push_back(chosen);
    }));
}

TEST(KeysCells, NarrowKeysGetButtonsOfFortyTwoByTwentySixAndRowsFollowTheWidth)
{
    auto cell = makeKeys(14, {}, false, nullptr);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->buttonSize(), (platform::Size { 42, 26 }));
    auto& collectionView = *cell->collectionView();
    auto* height = constraintWithIdentifier(collectionView, "height");
    ASSERT_TRUE(height);
    struct Case {
        double width;
        double height;
    };
    // 300 points hold 6 keys of 42 + 4 a row: 14 keys take 3 rows of 26 + 4, less the last gap.
    // A view narrower than one key still shows one per row.
    for (auto [width, expected] : { Case { 300, 86 }, Case { 400, 56 }, Case { 700, 26 }, Case { 20, 14 * 30 - 4 } }) {
        // At 400 points 8 keys of 46 fit, so 14 keys take two rows: 2 * 30 - 4 = 56. At 700 points
        // 15 would fit, so one row of 26 is enough.
        load(collectionView, width);
        EXPECT_EQ(height->constant(), expected) << width;
        EXPECT_EQ(constraintWithIdentifier(itemButton(collectionView, 0), "width")->constant(), 42) << width;
    }
    // Plants a height that no layout gives. The last width loaded was 20, so a reload that worked
    // the height out again would bring back 416.
    height->setConstant(1);
    collectionView.reloadData();
    EXPECT_EQ(height->constant(), 1) << "an unchanged width leaves the height alone";
}

TEST(KeysCells, SingleSelectionKeepsOneChosenKeyAndMovesItsLook)
{
    std::vector<std::vector<int>> reports;
    auto cell = makeKeys(4, { 1 }, false, &reports);
    auto& collectionView = *cell->collectionView();
    load(collectionView);
    EXPECT_TRUE(itemButton(collectionView, 1).isSelected());
    EXPECT_EQ(itemButton(collectionView, 1).backgroundColor(), cell->tintColor());
    // A tap on the key already chosen does not clear it; it is reported again as {1}. Only the tap
    // on key 3 moves the choice.
    itemButton(collectionView, 1).tap();
    itemButton(collectionView, 3).tap();
    EXPECT_EQ(reports, (std::vector<std::vector<int>> { { 1 }, { 3 } }));
    // The key that lost the choice must get its plain colours back, or two keys would look chosen
    // at once.
    EXPECT_FALSE(itemButton(collectionView, 1).isSelected());
    EXPECT_EQ(itemButton(collectionView, 1).backgroundColor(), platform::Color::secondarySystemBackground());
    EXPECT_EQ(itemButton(collectionView, 1).titleColor(platform::ControlState::Normal), platform::Color::label());
    EXPECT_TRUE(itemButton(collectionView, 3).isSelected());
    EXPECT_EQ(itemButton(collectionView, 3).titleColor(platform::ControlState::Normal), platform::Color::systemBackground());
}

TEST(KeysCells, MultipleSelectionTogglesInTheOrderChosen)
{
    std::vector<std::vector<int>> reports;
    auto cell = makeKeys(4, {}, true, &reports);
    auto& collectionView = *cell->collectionView();
    load(collectionView);
    // The second tap on 2 takes it out and leaves {0}; 3 is then added behind it. The first
    // reports read {2} and {2, 0}, so the order is that of choosing and not a sorted one.
    for (int row : { 2, 0, 2, 3 })
        itemButton(collectionView, row).tap();
    EXPECT_EQ(reports, (std::vector<std::vector<int>> { { 2 }, { 2, 0 }, { 0 }, { 0, 3 } }));
    EXPECT_FALSE(itemButton(collectionView, 2).isSelected());
    cell->releaseHandlers();
    itemButton(collectionView, 1).tap();
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(cell->selectedKeys(), (std::vector<int> { 0, 3, 1 })) << "a released cell still takes taps";
}

// Adds to the hosted-cell fixture a list maker, access to a tag's menu gesture and a way to answer
// the prompt. Every list made here reports into the same `reports`, so in tests with two lists the
// entries of both would appear in one series.
class TagLists : public CellHost {
protected:
    std::shared_ptr<TagListCell> makeList(std::vector<std::string> tags, bool editable, std::optional<std::string> tagTemplate = std::nullopt)
    {
        auto cell = std::dynamic_pointer_cast<TagListCell>(TagListCell::make(std::move(tags), std::move(tagTemplate), editable,
            [this](const std::vector<std::string>& tags) { reports.push_back(tags); }));
        EXPECT_TRUE(cell);
        return cell;
    }
    static platform::GestureRecognizer* menuPress(platform::Button& tag)
    {
        // Null means that the tag has no menu, which is how a fixed list is told apart. The
        // pointer returned still belongs to the button.
        for (auto& recognizer : tag.gestureRecognizers()) {
            if (recognizer->kind() == platform::GestureRecognizer::Kind::LongPress)
                return recognizer.get();
        }
        return nullptr;
    }
    // Types after the text the prompt starts with, or in place of it.
    void answerPrompt(std::string_view text, std::string_view button, bool replacing = false)
    {
        auto* alert = m_driver->alert();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(alert);
        auto& field = *alert->textFields().at(0);
        if (replacing)
            field.setText("");
        m_driver->typeText(field, text);
        m_driver->chooseAlertAction(button);
    }

    std::vector<std::vector<std::string>> reports;
};

TEST_F(TagLists, AListThatBeginsWithAnEraseTagIsFixed)
{
    // The first tag starts with the erase sign, which takes the add mode away even though the list
    // is made editable. Deleting stays possible, so only the badges appear in edit mode and the
    // collection view keeps its default constraint.
    auto fixed = makeList({ "\u232B Back", "Word" }, true);
    EXPECT_FALSE(fixed->hasAddMode());
    load(*fixed->collectionView());
    fixed->setEditMode(true);
    auto& view = *fixed->collectionView();
    EXPECT_FALSE(itemButton(view, 0, 2).isHidden()) << "the delete badges show";
    EXPECT_TRUE(fixed->addButton()->isHidden());
    EXPECT_TRUE(fixed->defaultModeCollectionViewConstraint()->isActive());
    EXPECT_FALSE(fixed->editModeCollectionViewConstraint()->isActive());
    EXPECT_EQ(itemButton(view, 0).backgroundColor(), platform::Color::systemRed().withAlphaComponent(0.2));
    EXPECT_EQ(itemButton(view, 1).backgroundColor(), platform::Color::secondarySystemBackground());
    EXPECT_FALSE(menuPress(itemButton(view, 1))) << "no tag of a fixed list has a menu";

    // A list without tags has no first tag to examine and counts as an ordinary one: it can be
    // added to, and edit mode swaps the two constraints.
    auto empty = makeList({}, true);
    EXPECT_TRUE(empty->hasAddMode());
    empty->setEditMode(true);
    EXPECT_FALSE(empty->addButton()->isHidden());
    EXPECT_TRUE(empty->editModeCollectionViewConstraint()->isActive());
    EXPECT_FALSE(empty->defaultModeCollectionViewConstraint()->isActive());
    EXPECT_FALSE(makeList({ "\u232B" }, false)->hasEditMode());
}

TEST_F(TagLists, ItemsAreSizedByTheirTextAtLeastThirtySixWide)
{
    auto cell = makeList({ "a", "a rather long tag" }, false);
    auto font = platform::Font::preferredFont(platform::Font::TextStyle::Subheadline);
    auto measured = platform::measureText("a rather long tag", font);
    // A single letter plus 20 points of padding stays below the minimum, so the width is raised to
    // 36. The longer tag takes its measured size plus 20 by 22.
    EXPECT_EQ(cell->tagSize({ 0, 0 }).width, 36);
    EXPECT_EQ(cell->tagSize({ 0, 1 }), (platform::Size { measured.width + 20, measured.height + 22 }));
    // The height follows the font: at 15 points it would be 2 * 15 + 16 = 46.
    EXPECT_EQ(constraintForAttribute(*cell->collectionView(), platform::LayoutAttribute::Height)->constant(), 2 * font.pointSize + 16);
}

TEST_F(TagLists, AddingGoesBeforeThePressedTagOrAtTheEnd)
{
    // The cell is hosted because its menu and prompt need a screen to appear on.
    auto cell = host<TagListCell>(makeList({ "one", "two", "three" }, true, "new"));
    auto& view = *cell->collectionView();
    load(view);
    // The press is on "three", at index 2, so the new tag has to land between "two" and "three".
    auto* press = menuPress(itemButton(view, 2));
    ASSERT_TRUE(press);
    EXPECT_EQ(press->minimumPressDuration(), 1.5);
    press->recognize({}, platform::GestureRecognizer::State::Ended);
    EXPECT_FALSE(shown<PopupMenuController>()) << "the menu opens when the press begins";
    press->recognize({}, platform::GestureRecognizer::State::Began);
    auto* menu = shown<PopupMenuController>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items()[0].title, localizedString("AddItem"));
    EXPECT_EQ(menu->items()[1].title, localizedString("DeleteItem"));
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(m_driver->alert()->textFields().at(0)->text(), "new") << "the prompt starts with the template";
    answerPrompt(" tag", "OK");

    cell->setEditMode(true);
    m_driver->tap(*cell->addButton());
    // Confirming no text adds nothing, and neither does cancelling a typed one. Of the four
    // prompts in this test only the first and the last therefore lead to a report.
    answerPrompt("", "OK", true);
    m_driver->tap(*cell->addButton());
    answerPrompt("last", "Cancel", true);
    m_driver->tap(*cell->addButton());
    answerPrompt("four", "OK", true);
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>> { { "one", "two", "new tag", "three" },
                           { "one", "two", "new tag", "three", "four" } }));
}

TEST_F(TagLists, DeletingFromTheMenuOrWithABadge)
{
    auto cell = host<TagListCell>(makeList({ "one", "two", "three" }, true));
    auto& view = *cell->collectionView();
    load(view);
    menuPress(itemButton(view, 0))->recognize({}, platform::GestureRecognizer::State::Began);
    shown<PopupMenuController>()->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    cell->setEditMode(true);
    // The menu has already removed "one", so item 1 is now "three", and its badge leaves only
    // "two". An item that kept its old position would delete the wrong tag.
    itemButton(view, 1, 2).tap();
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>> { { "two", "three" }, { "two" } }));
    EXPECT_EQ(view.numberOfItems(0), 1);
}

TEST_F(TagLists, DropsCopyFromOtherListsAndMoveWithinTheReceiver)
{
    // The source cannot be edited but can still be dragged from; the receiver can be edited and so
    // takes drops.
    auto source = makeList({ "red", "green" }, false);
    auto receiver = makeList({ "a", "b", "c" }, true);
    load(*source->collectionView());
    load(*receiver->collectionView());

    auto fromSource = source->collectionView()->userBeginDrag({ 0, 1 });
    ASSERT_TRUE(fromSource);
    EXPECT_TRUE(fromSource->isRestrictedToDraggingApplication());
    EXPECT_TRUE(fromSource->hasItemsConforming({ platform::Bundle::reverseDomainPrefix() + ".tagitem" }));
    platform::DropSession copy(fromSource);
    // The drag began in another list, so hovering proposes a copy and the source keeps its tags.
    // "green" goes in at index 1, ahead of "b".
    EXPECT_EQ(receiver->dropSessionDidUpdate(*receiver->collectionView(), copy, platform::IndexPath { 0, 1 }).operation,
        platform::DropOperation::Copy);
    EXPECT_TRUE(receiver->collectionView()->userDrop(copy, platform::IndexPath { 0, 1 }));
    fromSource->end();
    EXPECT_EQ(source->tags(), (std::vector<std::string> { "red", "green" }));
    EXPECT_FALSE(source->dragSourceIndexPath()) << "the source forgets the drag when it ends";

    auto within = receiver->collectionView()->userBeginDrag({ 0, 0 });
    platform::DropSession move(within);
    // The receiver now holds four tags, so index 4 is the place after the last. Taking "a" out
    // first shortens the list to three, and the insertion has to allow for that: the result is
    // "green", "b", "c", "a".
    EXPECT_EQ(receiver->dropSessionDidUpdate(*receiver->collectionView(), move, platform::IndexPath { 0, 4 }).operation,
        platform::DropOperation::Move);
    EXPECT_TRUE(receiver->collectionView()->userDrop(move, platform::IndexPath { 0, 4 }));
    within->end();
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>> { { "a", "green", "b", "c" }, { "green", "b", "c", "a" } }));
    EXPECT_EQ(receiver->collectionView()->numberOfItems(0), 4);

    platform::DropSession refused(source->collectionView()->userBeginDrag({ 0, 0 }));
    EXPECT_FALSE(source->collectionView()->userDrop(refused, platform::IndexPath { 0, 0 })) << "only a receiver takes drops";
}

TEST_F(TagLists, ADragThatEndedElsewhereDoesNotTurnALaterDropIntoAMove)
{
    auto source = makeList({ "red" }, false);
    auto receiver = makeList({ "a", "b" }, true);
    load(*source->collectionView());
    load(*receiver->collectionView());
    // This drag starts in the receiver and ends without a drop. If the receiver still remembered
    // it, the next drop would pass for a move of its own tag "a" instead of a copy of "red".
    receiver->collectionView()->userBeginDrag({ 0, 0 })->end();
    auto fromSource = source->collectionView()->userBeginDrag({ 0, 0 });
    platform::DropSession drop(fromSource);
    EXPECT_TRUE(receiver->collectionView()->userDrop(drop, platform::IndexPath { 0, 2 }));
    EXPECT_EQ(receiver->tags(), (std::vector<std::string> { "a", "b", "red" }));
}

} // namespace
} // namespace vu::test
