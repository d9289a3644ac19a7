/*
 * Plays drags and drops on tables, collections, plain views and text fields through the same entry
 * points for a user's gestures, without real touches. A drag starts at a source whose delegate
 * supplies the items; the resulting drag session is wrapped in a drop session and given to a
 * target, while a drop session built straight from items acts as one from another app. The target
 * asks its delegate whether it can handle the drop and what it proposes, and only then lets it
 * perform. The drop session keeps the way back to the local drag, which is how a table or
 * collection recognises its own rows. The delegates here record or apply what reaches them, and
 * the tests compare that with what was expected.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/DragInteraction.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TypeIdentifier.h"

#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Returns what the callback has written by the time the load call returns, and an empty string
// when loading failed. The callback writes to a local variable by reference, so this suits only
// providers that answer at once.
std::string loadedText(const DragItem& item, std::string_view type)
{
    std::string text;
    item.itemProvider->loadDataRepresentation(type, [&](Expected<Data> data) {
        if (data)
            text.assign(data->begin(), data->end());
    });
    return text;
}

// Rows that carry links when dragged and take links when dropped on, recording every drop.
struct LinkRows : TableViewDataSource, TableViewDragDelegate, TableViewDropDelegate {
    // One performed drop. The sources and links run in parallel, one entry for each dragged item;
    // a source is empty when the item did not come from the receiving table.
    struct Drop {
        std::optional<IndexPath> destination;
        DropIntent intent;
        std::vector<std::optional<IndexPath>> sources;
        std::vector<std::string> links;
    };

    std::vector<std::string> rows { "a", "b", "c" };
    std::set<int> rowsWithoutLinks;
    std::vector<std::string> acceptedTypes { std::string(kTypeURL) };
    // Handed back unchanged on each update, so a test sets the table's answer by editing this
    // member before dropping.
    DropProposal proposal { DropOperation::Copy, DropIntent::Automatic };
    bool restricted = true;
    // Shows how far a refused drop got: it stays at zero when the type check already turned the
    // session away.
    int proposalsAsked = 0;
    int ended = 0;
    std::vector<Drop> drops;

    int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override
    {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText(rows[indexPath.row]);
        return cell;
    }

    std::vector<DragItem> linkOf(IndexPath indexPath) const
    {
        // An empty list is how a delegate says no: it keeps a drag from starting and adds nothing
        // to one that is running.
        if (rowsWithoutLinks.contains(indexPath.row))
            return {};
        return { { ItemProvider::withURL("https://example.com/" + rows[indexPath.row]), std::nullopt } };
    }
    std::vector<DragItem> itemsForBeginningDragSession(TableView&, DragSession&, IndexPath indexPath) override
    {
        return linkOf(indexPath);
    }
    std::vector<DragItem> itemsForAddingToDragSession(TableView&, DragSession&, IndexPath indexPath, Point) override
    {
        return linkOf(indexPath);
    }
    void dragSessionWillBegin(TableView&, DragSession& session) override
    {
        session.setLocalContext("vureduvaraz.tablecell");
    }
    void dragSessionDidEnd(TableView&, DragSession&) override { ++ended; }
    bool dragSessionIsRestrictedToDraggingApplication(TableView&, DragSession&) override { return restricted; }

    bool canHandleDropSession(TableView&, DropSession& session) override
    {
        // Asked before any proposal, so a session without an accepted type never reaches
        // dropSessionDidUpdate.
        return session.hasItemsConforming(acceptedTypes);
    }
    DropProposal dropSessionDidUpdate(TableView&, DropSession&, std::optional<IndexPath>) override
    {
        ++proposalsAsked;
        return proposal;
    }
    void performDrop(TableView&, DropCoordinator& coordinator) override
    {
        // The intent is read from the coordinator, not from the member above: the table has by
        // then replaced an automatic intent with the one that fits where the drop landed.
        Drop drop { coordinator.destinationIndexPath(), coordinator.proposal().intent, {}, {} };
        for (auto& item : coordinator.items()) {
            drop.sources.push_back(item.sourceIndexPath);
            drop.links.push_back(loadedText(item.dragItem, kTypeURL));
        }
        drops.push_back(std::move(drop));
    }
};

// The table gets the bare address of rows. An instance must therefore stay where it was built, and
// rows is declared first so that it is destroyed after the table.
struct LinkTable {
    LinkRows rows;
    std::shared_ptr<TableView> table = std::make_shared<TableView>();

    LinkTable()
    {
        table->setFrame({ {}, { 320, 400 } });
        table->setDataSource(&rows);
        table->setDragDelegate(&rows);
        table->setDropDelegate(&rows);
        table->setDragInteractionEnabled(true);
        // Comes after the data source is set, so that the table knows its three rows before a test
        // drags one.
        table->reloadData();
    }
};

TEST(TableDrag, StartsOnlyWhenSwitchedOnAndTheRowOffersItems)
{
    LinkTable screen;
    screen.rows.rowsWithoutLinks = { 1 };
    // Each refusal has a cause of its own: row 1 offers no items, row 7 is beyond the three rows,
    // then dragging is switched off, then there is no delegate. Each setting is put back before
    // the next step, so one cause cannot hide another.
    EXPECT_FALSE(screen.table->userBeginDrag({ 0, 1 }));
    EXPECT_FALSE(screen.table->userBeginDrag({ 0, 7 }));
    screen.table->setDragInteractionEnabled(false);
    EXPECT_FALSE(screen.table->userBeginDrag({ 0, 0 }));
    screen.table->setDragInteractionEnabled(true);
    screen.table->setDragDelegate(nullptr);
    EXPECT_FALSE(screen.table->userBeginDrag({ 0, 0 }));
    screen.table->setDragDelegate(&screen.rows);

    auto session = screen.table->userBeginDrag({ 0, 2 });
    ASSERT_TRUE(session);
    ASSERT_EQ(session->items().size(), 1u);
    // Row 2 is the one with "c", so the link shows that the delegate was asked for the dragged
    // row.
    EXPECT_EQ(loadedText(session->items()[0], kTypeURL), "https://example.com/c");
    EXPECT_EQ(session->localContext(), "vureduvaraz.tablecell");
    EXPECT_TRUE(session->isRestrictedToDraggingApplication());
    // A row without items adds nothing to a running drag.
    EXPECT_FALSE(screen.table->userAddToDrag(*session, { 0, 1 }));
    EXPECT_TRUE(screen.table->userAddToDrag(*session, { 0, 0 }));
    EXPECT_EQ(session->items().size(), 2u);
}

TEST(TableDrop, RowsOfTheSameTableArriveWithTheirSourceRowsAndOthersWithout)
{
    LinkTable source;
    LinkTable other;
    auto drag = source.table->userBeginDrag({ 0, 2 });
    ASSERT_TRUE(drag);
    // Row 0 is added after row 2, so the order of the items differs from the order of the rows and
    // the expectations below can tell the two apart.
    source.table->userAddToDrag(*drag, { 0, 0 });

    DropSession drop(drag);
    ASSERT_TRUE(source.table->userDrop(drop, IndexPath { 0, 1 }, DropPosition::Onto));
    ASSERT_EQ(source.rows.drops.size(), 1u);
    EXPECT_EQ(source.rows.drops[0].sources,
        (std::vector<std::optional<IndexPath>> { IndexPath { 0, 2 }, IndexPath { 0, 0 } }));

    // The same session dropped on a table that did not start the drag: the links still load, but
    // this table cannot place the items in its own rows, so both sources are empty.
    ASSERT_TRUE(other.table->userDrop(drop, IndexPath { 0, 1 }));
    ASSERT_EQ(other.rows.drops.size(), 1u);
    EXPECT_EQ(other.rows.drops[0].sources, (std::vector<std::optional<IndexPath>> { std::nullopt, std::nullopt }));
    EXPECT_EQ(
        other.rows.drops[0].links, (std::vector<std::string> { "https://example.com/c", "https://example.com/a" }));
    // Whoever receives it can tell a drag from inside the app by its context.
    ASSERT_TRUE(drop.localDragSession());
    EXPECT_EQ(drop.localDragSession()->localContext(), "vureduvaraz.tablecell");
}

TEST(TableDrop, AnAutomaticIntentFollowsWhereTheDropLands)
{
    struct Case {
        DropIntent proposed;
        std::optional<IndexPath> destination;
        DropPosition position;
        DropIntent performed;
    };
    // An automatic intent becomes "into" only when the drop lands on a row. Between rows, or
    // without a destination, it becomes "at", even if the position says onto. An intent the
    // delegate names itself is kept whatever the position, as the last two cases show.
    const Case cases[] = {
        { DropIntent::Automatic, IndexPath { 0, 1 }, DropPosition::Onto, DropIntent::InsertIntoDestinationIndexPath },
        { DropIntent::Automatic, IndexPath { 0, 1 }, DropPosition::Between, DropIntent::InsertAtDestinationIndexPath },
        { DropIntent::Automatic, std::nullopt, DropPosition::Onto, DropIntent::InsertAtDestinationIndexPath },
        { DropIntent::InsertAtDestinationIndexPath, IndexPath { 0, 1 }, DropPosition::Onto,
            DropIntent::InsertAtDestinationIndexPath },
        { DropIntent::InsertIntoDestinationIndexPath, IndexPath { 0, 1 }, DropPosition::Between,
            DropIntent::InsertIntoDestinationIndexPath },
    };
    for (auto& test : cases) {
        LinkTable screen;
        screen.rows.proposal.intent = test.proposed;
        // Built from an item and not from a drag session, so there is no source row to report.
        DropSession drop({ { ItemProvider::withURL("https://example.org/"), std::nullopt } });
        ASSERT_TRUE(screen.table->userDrop(drop, test.destination, test.position));
        ASSERT_EQ(screen.rows.drops.size(), 1u);
        EXPECT_EQ(screen.rows.drops[0].intent, test.performed);
        EXPECT_EQ(screen.rows.drops[0].destination, test.destination);
        EXPECT_EQ(screen.rows.drops[0].sources, (std::vector<std::optional<IndexPath>> { std::nullopt }));
    }
}

TEST(TableDrop, RefusedDropsNeverReachThePerformingDelegate)
{
    auto link = [] { return DropSession({ { ItemProvider::withURL("https://example.org/"), std::nullopt } }); };
    LinkTable screen;

    // The session carries only text while the rows accept URLs, so it fails at the type check and
    // the delegate is not even asked for a proposal.
    auto text = DropSession({ { ItemProvider::withString("words"), std::nullopt } });
    EXPECT_FALSE(screen.table->userDrop(text, IndexPath { 0, 0 }));
    EXPECT_EQ(screen.rows.proposalsAsked, 0);

    for (auto operation : { DropOperation::Cancel, DropOperation::Forbidden }) {
        screen.rows.proposal.operation = operation;
        auto drop = link();
        EXPECT_FALSE(screen.table->userDrop(drop, IndexPath { 0, 0 }));
    }
    // Lets the proposal pass from here on, so the refusals that follow can come only from the
    // destination.
    screen.rows.proposal.operation = DropOperation::Move;

    // Onto a row needs a row; between rows may also mean below the last one.
    auto drop = link();
    // The rows are 0 to 2. Row 3 does not exist to be dropped onto, but between rows it means the
    // place after the last one and is accepted below. Row 4 is beyond that too, and section 1 does
    // not exist.
    EXPECT_FALSE(screen.table->userDrop(drop, IndexPath { 0, 3 }, DropPosition::Onto));
    EXPECT_FALSE(screen.table->userDrop(drop, IndexPath { 1, 0 }));
    EXPECT_FALSE(screen.table->userDrop(drop, IndexPath { 0, 4 }));
    EXPECT_TRUE(screen.rows.drops.empty());
    // The session was refused three times before; a refusal leaves it usable.
    EXPECT_TRUE(screen.table->userDrop(drop, IndexPath { 0, 3 }));

    screen.table->setDropDelegate(nullptr);
    EXPECT_FALSE(screen.table->userDrop(drop, IndexPath { 0, 0 }));
    // Still the one drop from row 3: without a delegate nothing is performed.
    EXPECT_EQ(screen.rows.drops.size(), 1u);
}

TEST(TableDrag, TheSourceHearsOnceThatItsDragEnded)
{
    // Declared outside the block so that the second drag outlives the table and the rows it came
    // from.
    std::shared_ptr<DragSession> drag;
    {
        LinkTable screen;
        drag = screen.table->userBeginDrag({ 0, 0 });
        ASSERT_TRUE(drag);
        drag->end();
        // Ending is safe to repeat, and the delegate hears of it once. An ended drag then takes no
        // further items.
        drag->end();
        EXPECT_EQ(screen.rows.ended, 1);
        EXPECT_FALSE(screen.table->userAddToDrag(*drag, { 0, 1 }));
        drag = screen.table->userBeginDrag({ 0, 1 });
    }
    // The table is gone by the time this drag ends.
    drag->end();
    // The drag must still reach its ended state when there is no table or delegate left to tell.
    EXPECT_TRUE(drag->hasEnded());
}

// Two tag lists: tags dragged out of either move within it or are copied into the other.
struct TagList : CollectionViewDataSource, CollectionViewDragDelegate, CollectionViewDropDelegate {
    std::vector<std::string> tags;
    std::shared_ptr<CollectionView> view = std::make_shared<CollectionView>();

    // Registers its own address as data source and delegate, so a list must not be copied or moved
    // once built; the tests keep them as local variables.
    explicit TagList(std::vector<std::string> initial)
        : tags(std::move(initial))
    {
        view->setFrame({ {}, { 300, 100 } });
        view->setDataSource(this);
        view->setDragDelegate(this);
        view->setDropDelegate(this);
        view->setDragInteractionEnabled(true);
        view->reloadData();
    }

    int numberOfItems(CollectionView&, int) override { return static_cast<int>(tags.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) override
    {
        return std::make_shared<CollectionViewCell>();
    }
    std::vector<DragItem> itemsForBeginningDragSession(CollectionView&, DragSession&, IndexPath indexPath) override
    {
        auto provider = std::make_shared<ItemProvider>();
        // The tag travels as the provider's suggested name with no data registered, and the
        // receiving list reads it from there.
        provider->setSuggestedName(tags[indexPath.row]);
        return { { provider, std::nullopt } };
    }
    DropProposal dropSessionDidUpdate(
        CollectionView& collectionView, DropSession& session, std::optional<IndexPath>) override
    {
        // A drop from another app has no local drag session, so that is checked first. Whether the
        // drag is from here is judged by the first item: it has a source path only if this very
        // collection began the drag.
        bool fromHere = session.localDragSession() && session.localDragSession()->sourceIndexPath(0, collectionView);
        return { fromHere ? DropOperation::Move : DropOperation::Copy, DropIntent::InsertAtDestinationIndexPath };
    }
    void performDrop(CollectionView& collectionView, DropCoordinator& coordinator) override
    {
        // No destination means the end of the list. The count is taken before a moved tag is
        // removed, so for a move it can be one too high and is limited again below.
        auto destination = coordinator.destinationIndexPath().value_or(IndexPath { 0, static_cast<int>(tags.size()) });
        auto& item = coordinator.items().front();
        if (auto source = item.sourceIndexPath) {
            // Copied out first, since erasing destroys the string in the list.
            auto tag = tags[source->row];
            tags.erase(tags.begin() + source->row);
            // The limit is needed after the erase. Moving "a" out of a, y, b, c with no
            // destination gives 4; three tags are left, so min(4, 3) = 3 puts it at the end: y, b,
            // c, a.
            tags.insert(tags.begin() + std::min<int>(destination.row, static_cast<int>(tags.size())), tag);
        } else
            tags.insert(tags.begin() + destination.row, *item.dragItem.itemProvider->suggestedName());
        // The list is already changed at this point, so the view counts the new items before the
        // coordinator is told where the item ended up.
        collectionView.reloadData();
        coordinator.drop(item.dragItem, destination);
    }
};

TEST(CollectionDragDrop, TagsMoveWithinAListAndAreCopiedIntoAnother)
{
    TagList receiver({ "a", "b", "c" });
    TagList templates({ "x", "y" });

    auto copy = templates.view->userBeginDrag({ 0, 1 });
    ASSERT_TRUE(copy);
    DropSession copied(copy);
    // The drag comes from the other list, so it is proposed as a copy: "y" goes in at index 1 and
    // the list it came from keeps its tag.
    ASSERT_TRUE(receiver.view->userDrop(copied, IndexPath { 0, 1 }));
    EXPECT_EQ(receiver.tags, (std::vector<std::string> { "a", "y", "b", "c" }));
    EXPECT_EQ(templates.tags, (std::vector<std::string> { "x", "y" }));

    auto move = receiver.view->userBeginDrag({ 0, 0 });
    DropSession moved(move);
    ASSERT_TRUE(receiver.view->userDrop(moved, std::nullopt));
    EXPECT_EQ(receiver.tags, (std::vector<std::string> { "y", "b", "c", "a" }));
    EXPECT_EQ(receiver.view->numberOfItems(0), 4);
}

// A list screen on the table view controller, driven through the screen driver: a row dropped
// onto a folder row goes into it, a link from another app lands where it is let go.
class FolderScreen : public TableViewController, public TableViewDragDelegate, public TableViewDropDelegate {
public:
    std::vector<std::string> rows { "Folder", "a", "b" };
    std::vector<std::string> inFolder;

    void viewDidLoad() override
    {
        tableView().setDragDelegate(this);
        tableView().setDropDelegate(this);
        tableView().setDragInteractionEnabled(true);
    }
    int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override
    {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText(rows[indexPath.row]);
        return cell;
    }
    std::vector<DragItem> itemsForBeginningDragSession(TableView&, DragSession&, IndexPath indexPath) override
    {
        // Rows of this screen carry plain text, while performDrop reads a URL from items that come
        // from outside. The two kinds are told apart by the source path, not by type.
        return { { ItemProvider::withString(rows[indexPath.row]), std::nullopt } };
    }
    DropProposal dropSessionDidUpdate(TableView&, DropSession&, std::optional<IndexPath> destination) override
    {
        // Only the folder in row 0 leaves the intent automatic, so that a drop onto it resolves to
        // "into". For other rows the intent is fixed to "at", and a drop onto them cannot be taken
        // for one into a folder.
        bool folder = destination && destination->row == 0;
        return { DropOperation::Copy, folder ? DropIntent::Automatic : DropIntent::InsertAtDestinationIndexPath };
    }
    void performDrop(TableView& table, DropCoordinator& coordinator) override
    {
        auto destination = coordinator.destinationIndexPath().value_or(IndexPath { 0, 0 });
        bool into = coordinator.proposal().intent == DropIntent::InsertIntoDestinationIndexPath;
        for (auto& item : coordinator.items()) {
            // Three outcomes: a row of this table dropped into the folder moves there, an item
            // from outside is inserted as a new row, and a row of this table dropped elsewhere is
            // left where it is.
            if (item.sourceIndexPath && into) {
                inFolder.push_back(rows[item.sourceIndexPath->row]);
                rows.erase(rows.begin() + item.sourceIndexPath->row);
            } else if (!item.sourceIndexPath)
                rows.insert(rows.begin() + destination.row, loadedText(item.dragItem, kTypeURL));
        }
        table.reloadData();
    }
};

TEST(DragDropScreen, APersonDragsARowIntoAFolderAndDropsALinkBetweenRows)
{
    auto screen = std::make_shared<FolderScreen>();
    vu::test::ScreenDriver driver(screen);

    // The destination is row 0, so the automatic intent becomes "into" and "b", at index 2, is
    // removed from the rows and added to the folder.
    EXPECT_TRUE(driver.dragRow("b", "Folder"));
    EXPECT_EQ(screen->inFolder, (std::vector<std::string> { "b" }));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Folder", "a" }));

    // Row 1 is not the folder, so the intent is "at" and the link is inserted at index 1, pushing
    // "a" down.
    EXPECT_TRUE(driver.dropOnTable({ ItemProvider::withURL("https://example.com/") }, IndexPath { 0, 1 }));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Folder", "https://example.com/", "a" }));
}

} // namespace

namespace {

// A plain view's drag source: offers one link unless told otherwise, shows another view as
// the lifted item and marks the session as its own there.
struct PlainViewDragSource : DragInteractionDelegate {
    std::vector<DragItem> items { { ItemProvider::withURL("https://example.com/"), std::nullopt } };
    std::shared_ptr<View> preview = std::make_shared<View>();
    int ended = 0;

    std::vector<DragItem> itemsForBeginningSession(DragInteraction&, DragSession&) override { return items; }
    View* previewForLiftingItem(DragInteraction&, const DragItem&, DragSession& session) override
    {
        // The context is set while the preview is asked for, so the session must be usable, and
        // keep what is set on it, at that stage of the start.
        session.setLocalContext("plain");
        // Only a bare pointer is returned; the member keeps the view alive. When the member is
        // null, the interaction shows its own view instead.
        return preview.get();
    }
    void sessionDidEnd(DragInteraction&, DragSession&) override { ++ended; }
};

// A field's drop delegate that answers as told and counts the drops it was told of.
struct TextFieldDropAnswers : TextDropDelegate {
    // The two answers are independent: the proposal decides whether the drop is taken at all, the
    // editability whether the field itself puts the text in.
    DropProposal proposal { DropOperation::Copy };
    TextDropEditability editability { TextDropEditability::No };
    int performed = 0;

    TextDropEditability willBecomeEditableForDrop(TextField&, DropSession&) override { return editability; }
    DropProposal proposalForDrop(TextField&, DropSession&) override { return proposal; }
    void willPerformDrop(TextField&, DropSession&) override { ++performed; }
};

} // namespace

TEST(ViewDrag, APlainViewIsLiftedThroughItsInteractionWithItsDelegatesItemsAndPreview)
{
    auto view = std::make_shared<View>();
    PlainViewDragSource source;
    // The interaction gets the bare address of the source, which is declared earlier and so
    // outlives it.
    auto interaction = std::make_shared<DragInteraction>(&source);
    EXPECT_FALSE(interaction->userBeginDrag()) << "not on a view yet";
    view->addDragInteraction(interaction);
    ASSERT_EQ(view->dragInteractions().size(), 1u);
    EXPECT_EQ(interaction->view(), view.get());

    auto session = interaction->userBeginDrag();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->items().size(), 1u);
    EXPECT_EQ(loadedText(session->items()[0], kTypeURL), "https://example.com/");
    EXPECT_EQ(session->previewView(), source.preview);
    EXPECT_EQ(session->localContext(), "plain");
    session->end();
    // Ending twice must count as one end, as it does for a table's drag.
    session->end();
    EXPECT_EQ(source.ended, 1);

    source.preview = nullptr;
    EXPECT_EQ(interaction->userBeginDrag()->previewView(), view) << "without a preview the view itself shows";
    source.items.clear();
    EXPECT_FALSE(interaction->userBeginDrag()) << "no items, no drag";
    // Items are offered again before the interaction is disabled, so the refusal that follows
    // comes from the switch and not from an empty list.
    source.items.push_back({ ItemProvider::withString("x"), std::nullopt });
    interaction->setEnabled(false);
    EXPECT_FALSE(interaction->userBeginDrag());
    interaction->setEnabled(true);

    // A drag still running when the interaction is removed ends without telling its delegate.
    auto running = interaction->userBeginDrag();
    view->removeDragInteraction(*interaction);
    EXPECT_TRUE(view->dragInteractions().empty());
    EXPECT_FALSE(interaction->view());
    EXPECT_FALSE(interaction->userBeginDrag());
    running->end();
    // The count is still the 1 of the first drag. Removal cuts the tie to the delegate, so the end
    // of the running drag is not reported, and a new drag cannot start without a view.
    EXPECT_EQ(source.ended, 1);
}

TEST(TextFieldDrop, TheDropDelegateDecidesWhetherTheFieldTakesTextAndWhetherItGoesIn)
{
    auto text = [](std::string words) { return DropSession({ { ItemProvider::withString(std::move(words)), std::nullopt } }); };
    auto field = std::make_shared<TextField>();

    // Without a delegate an enabled field takes text and addresses as typed.
    auto words = text("dropped");
    EXPECT_TRUE(field->userDrop(words));
    EXPECT_EQ(field->text(), "dropped");
    DropSession link({ { ItemProvider::withURL("https://example.com/"), std::nullopt } });
    // Emptied first, so the address is compared on its own and not together with the earlier text.
    field->setText({});
    EXPECT_TRUE(field->userDrop(link));
    EXPECT_EQ(field->text(), "https://example.com/");
    auto picture = std::make_shared<ItemProvider>();
    // The single byte is no real picture; the field refuses by the registered type, so the content
    // does not matter.
    picture->registerDataRepresentation(std::string(kTypePNG), [](auto done) { done(Data { 1 }); });
    DropSession image({ { picture, std::nullopt } });
    EXPECT_FALSE(field->userDrop(image)) << "only text and addresses";

    struct Case {
        DropOperation operation;
        TextDropEditability editability;
        bool enabled;
        bool taken;
        // How often the delegate was told of a drop. In the first case this is 1 while the text
        // stays empty: with editability No the drop is taken and left to the delegate. Temporary
        // puts the words in. Cancel and Forbidden refuse the drop although the editability is Yes,
        // and a disabled field refuses even a copy.
        int performed;
        std::string text;
    };
    for (auto& entry : std::initializer_list<Case> {
             { DropOperation::Copy, TextDropEditability::No, true, true, 1, "" },
             { DropOperation::Move, TextDropEditability::Temporary, true, true, 1, "words" },
             { DropOperation::Cancel, TextDropEditability::Yes, true, false, 0, "" },
             { DropOperation::Forbidden, TextDropEditability::Yes, true, false, 0, "" },
             { DropOperation::Copy, TextDropEditability::Yes, false, false, 0, "" },
         }) {
        SCOPED_TRACE(static_cast<int>(entry.operation));
        // A new field for each case, so that text from an earlier one cannot be mistaken for a
        // result.
        auto target = std::make_shared<TextField>();
        TextFieldDropAnswers answers;
        answers.proposal.operation = entry.operation;
        answers.editability = entry.editability;
        target->setTextDropDelegate(&answers);
        target->setEnabled(entry.enabled);
        auto session = text("words");
        EXPECT_EQ(target->userDrop(session), entry.taken);
        EXPECT_EQ(answers.performed, entry.performed);
        EXPECT_EQ(target->text(), entry.text);
    }
}

TEST(ViewDrop, APlainViewTakesOnlyADropItsDelegateWouldCopyOrMove)
{
    struct Delegate : DropInteractionDelegate {
        bool canHandle { true };
        DropOperation operation { DropOperation::Copy };
        int performed { 0 };
        bool canHandleDrop(const DropSession&) override { return canHandle; }
        DropProposal dropSessionDidUpdate(const DropSession&) override { return { operation }; }
        void performDrop(const DropSession&) override { ++performed; }
    };
    struct Case {
        bool canHandle;
        DropOperation operation;
        bool taken;
    } cases[] = {
        { true, DropOperation::Copy, true },
        { true, DropOperation::Move, true },
        { true, DropOperation::Cancel, false },
        { true, DropOperation::Forbidden, false },
        { false, DropOperation::Copy, false },
    };
    auto view = std::make_shared<View>();
    // Carries no items at all, so whether the view takes the drop rests on the delegate's answers
    // alone.
    DropSession session(std::vector<DragItem> {});
    EXPECT_FALSE(view->userDrop(session)) << "no delegate, no drop";
    for (auto entry : cases) {
        auto delegate = std::make_shared<Delegate>();
        delegate->canHandle = entry.canHandle;
        delegate->operation = entry.operation;
        // Replaces the delegate of the previous case on the same view. Each case has a counter of
        // its own, so a call to an earlier delegate would leave this one at zero.
        view->setDropInteractionDelegate(delegate);
        EXPECT_EQ(view->userDrop(session), entry.taken) << static_cast<int>(entry.operation);
        // The return value and the call must agree: a taken drop is performed once, a refused one
        // not at all.
        EXPECT_EQ(delegate->performed, entry.taken ? 1 : 0);
    }
}
