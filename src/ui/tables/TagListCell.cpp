/*
 * Shows the strings of m_tags in a collection view and turns taps, long presses and drags into
 * edits of that vector. make() loads the view tree built here in code, fills in the fields and
 * then calls setup(), which connects the cell as data source and delegate. An edit changes m_tags
 * first, then calls reportTags(), and then updates the collection view, because the view takes its
 * item count from m_tags. m_dragSourceIndexPath ties the drag methods to the drop methods: while
 * it is set, a drop is a move within this list, otherwise a copy.
 */
#include "ui/tables/TagListCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ListEditing.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>

namespace vu {

namespace {

using platform::LayoutAttribute;

// These numbers are how configureTagCell and didEndDisplayingCell find the two buttons inside an
// item, so they must differ from each other.
constexpr int kTagButtonTag = 1;
constexpr int kDeleteButtonTag = 2;
// The duration also serves as the mark by which isTagMenuPress recognises the menu's own
// recognizer among others on the button.
constexpr double kTagMenuPressDuration = 1.5;
constexpr std::string_view kEraseMark = "\u232B";
constexpr double kAddButtonRoom = 36;

// The constants exist so that both nibs are registered during static initialisation, before make()
// asks for them by name.
[[maybe_unused]] const bool tagListCellRegistered = registerCellNib<TagListCell>("TagListCell");
[[maybe_unused]] const bool tagListCellItemRegistered = CellNibs::registerNib("TagListCollectionCell", [] {
    return CellNibs::Instantiate([] {
        auto item = std::make_shared<platform::CollectionViewCell>();
        auto& content = item->contentView();
        auto tag = addConstrainedSubview(content, std::make_shared<platform::Button>());
        tag->setTag(kTagButtonTag);
        pinAttribute(*tag, LayoutAttribute::Left, content, LayoutAttribute::Left);
        pinAttribute(*tag, LayoutAttribute::Right, content, LayoutAttribute::Right);
        pinAttribute(*tag, LayoutAttribute::Top, content, LayoutAttribute::Top, 6);
        pinAttribute(*tag, LayoutAttribute::Bottom, content, LayoutAttribute::Bottom);
        auto badge = addConstrainedSubview(content, std::make_shared<platform::Button>());
        badge->setTag(kDeleteButtonTag);
        badge->setImage(firstAvailableImage({ "minus.circle" }));
        badge->setTintColor(platform::Color::systemRed());
        // The badge sits across the tag's top right corner. The tag starts 6 points down and the
        // badge's centre is 2 points lower, at 8, so with a height of 16 it spans 0 to 16 and
        // stays within the item's top edge. On the right it reaches 6 points past the tag.
        pinAttribute(*badge, LayoutAttribute::CenterX, *tag, LayoutAttribute::Right, -2);
        pinAttribute(*badge, LayoutAttribute::CenterY, *tag, LayoutAttribute::Top, 2);
        setWidth(*badge, 16);
        setHeight(*badge, 16);
        return std::static_pointer_cast<platform::View>(item);
    });
});

std::string tagItemType()
{
    return platform::Bundle::reverseDomainPrefix() + ".tagitem";
}

// Drawing, tagSize and the height set in setup share this font; a different font in one of them
// would make the measured sizes wrong for the text shown.
platform::Font tagFont()
{
    return platform::Font::preferredFont(platform::Font::TextStyle::Subheadline);
}

bool isEraseTag(std::string_view tag)
{
    return tag.starts_with(kEraseMark);
}

// Comparing doubles exactly works here because configureTagCell sets the duration from the same
// constant.
bool isTagMenuPress(const platform::GestureRecognizer& recognizer)
{
    return recognizer.kind() == platform::GestureRecognizer::Kind::LongPress
        && recognizer.minimumPressDuration() == kTagMenuPressDuration;
}

} // namespace

std::shared_ptr<platform::View> TagListCell::instantiateNib()
{
    auto cell = std::make_shared<TagListCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    auto collectionView = addConstrainedSubview(content, std::make_shared<platform::CollectionView>());
    auto add = addConstrainedSubview(content, std::make_shared<platform::Button>());
    pinAttribute(*collectionView, LayoutAttribute::Left, margins, LayoutAttribute::Left);
    pinAttribute(*collectionView, LayoutAttribute::Top, margins, LayoutAttribute::Top);
    pinAttribute(*collectionView, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);
    pinAttribute(*add, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    pinAttribute(*add, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The collection view reaches the margin, or stops short of the add button while it shows.
    cell->m_defaultModeConstraint = pinAttribute(*collectionView, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    // Created but not activated: it pins the same right edge as the default constraint, and
    // updateEditMode switches between the two.
    cell->m_editModeConstraint = platform::LayoutConstraint::make(*collectionView, LayoutAttribute::Right,
        platform::LayoutRelation::Equal, &margins, LayoutAttribute::Right, 1, -kAddButtonRoom);
    // The cell owns the button through its view tree and the button owns this action, so a strong
    // pointer here would keep the cell alive for good.
    std::weak_ptr<platform::Responder> weakCell = cell;
    add->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<TagListCell>(weakCell.lock()))
            cell->askForNewTag(std::nullopt);
    });
    // Both fields are weak; the content view owns the subviews.
    cell->m_collectionView = collectionView;
    cell->m_addButton = add;
    return cell;
}

// Callers get a plain, empty cell rather than null if the nib doesn't yield a TagListCell.
std::shared_ptr<TableViewCell> TagListCell::make(std::vector<std::string> tags, std::optional<std::string> tagTemplate,
    bool editable, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<TagListCell>(loadFromNib("TagListCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->m_tags = std::move(tags);
    cell->m_template = std::move(tagTemplate);
    cell->m_isReceiver = editable;
    cell->setHasEditMode(editable);
    // isFixedList reads m_tags, so this must come after the tags are stored. The answer is taken
    // once here and isn't renewed when later edits change the first tag.
    cell->setHasAddMode(!cell->isFixedList());
    cell->m_resultHandler = std::move(resultHandler);
    // Goes through the override, so it also hides the add button and lets the collection view
    // reach the margin.
    cell->setEditMode(false);
    auto& add = *cell->addButton();
    auto configuration = add.configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
    configuration.image = firstAvailableImage({ "plus.circle" });
    add.setConfiguration(std::move(configuration));
    cell->setup();
    return cell;
}

// The first tag alone decides. { "⌫", "a" } is fixed, while { "a", "⌫" } isn't, although its
// second tag is still coloured red. An empty list isn't fixed, so a first tag can be added.
bool TagListCell::isFixedList() const
{
    return !m_tags.empty() && isEraseTag(m_tags.front());
}

void TagListCell::setup()
{
    auto& collectionView = *this->collectionView();
    if (auto* layout = dynamic_cast<platform::CollectionViewFlowLayout*>(&collectionView.collectionViewLayout())) {
        layout->setMinimumLineSpacing(5);
        layout->setMinimumInteritemSpacing(0);
        // A zero estimate turns off self-sizing, which leaves the item sizes to sizeForItem.
        layout->setEstimatedItemSize({});
    }
    collectionView.registerCell("cell", [] {
        return std::dynamic_pointer_cast<platform::CollectionViewCell>(CellNibs::instantiate("TagListCollectionCell"));
    });
    collectionView.setDelegate(this);
    collectionView.setDataSource(this);
    // Dragging out works from every list, but without a drop delegate a list that isn't a receiver
    // can't be reordered by dragging either.
    if (m_isReceiver)
        collectionView.setDropDelegate(this);
    collectionView.setDragInteractionEnabled(true);
    collectionView.setDragDelegate(this);
    // The height follows the user's preferred text size: a 15 point font gives 2 * 15 + 16 = 46
    // points.
    setHeight(collectionView, 2 * tagFont().pointSize + 16);
}

void TagListCell::setEditMode(bool editMode)
{
    TableViewCell::setEditMode(editMode);
    updateEditMode();
}

void TagListCell::updateEditMode()
{
    auto* collectionView = this->collectionView();
    if (!collectionView)
        return;
    // Items that aren't on screen have no cell to update; they pick up the current mode in
    // cellForItem when they are next shown.
    for (int row = 0; row < collectionView->numberOfItems(0); ++row) {
        if (auto* item = collectionView->cellForItem({ 0, row }))
            configureTagCell(*item, platform::IndexPath { 0, row });
    }
    // A fixed list in edit mode still shows its delete badges, which depend on isEditMode alone,
    // but gets no add button and keeps the full width.
    bool editing = hasAddMode() && isEditMode();
    m_defaultModeConstraint->setActive(!editing);
    m_editModeConstraint->setActive(editing);
    addButton()->setHidden(!editing);
}

std::shared_ptr<platform::CollectionViewCell> TagListCell::cellForItem(platform::CollectionView& collectionView, platform::IndexPath indexPath)
{
    auto item = collectionView.dequeueReusableCell("cell");
    if (item)
        configureTagCell(*item, indexPath);
    return item;
}

// Runs again on the same item whenever it is reused or the edit mode changes, so everything here
// must bear repeating: plain properties are overwritten, while the recognizer and the delete
// action are added just once.
void TagListCell::configureTagCell(platform::CollectionViewCell& item, std::optional<platform::IndexPath> indexPath)
{
    auto* tagButton = dynamic_cast<platform::Button*>(item.viewWithTag(kTagButtonTag));
    if (tagButton && indexPath && indexPath->row < static_cast<int>(m_tags.size())) {
        auto& tag = m_tags[static_cast<std::size_t>(indexPath->row)];
        tagButton->setTitle(tag);
        tagButton->setTitleFont(tagFont());
        tagButton->setCornerRadius(4);
        tagButton->setBorderWidth(0.5);
        tagButton->setBorderColor(platform::Color::secondaryLabel());
        tagButton->setBackgroundColor(isEraseTag(tag) ? platform::Color::systemRed().withAlphaComponent(0.2)
                                                      : platform::Color::secondarySystemBackground());
        // Without this test each further pass would add another recognizer, and one press would
        // open several menus.
        bool hasMenu = std::ranges::any_of(tagButton->gestureRecognizers(), [](auto& recognizer) { return isTagMenuPress(*recognizer); });
        if (!isFixedList() && !hasMenu) {
            std::weak_ptr<platform::Responder> weakThis = weak_from_this();
            auto press = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress,
                [weakThis](platform::GestureRecognizer& recognizer) {
                    if (auto cell = std::static_pointer_cast<TagListCell>(weakThis.lock()))
                        cell->showTagMenu(recognizer);
                });
            press->setMinimumPressDuration(kTagMenuPressDuration);
            tagButton->addGestureRecognizer(std::move(press));
        }
    }
    if (auto* deleteButton = dynamic_cast<platform::Button*>(item.viewWithTag(kDeleteButtonTag))) {
        deleteButton->setHidden(!isEditMode());
        deleteButton->setCornerRadius(deleteButton->frame().size.width / 2);
        // A second action on a reused item would delete two tags with one tap. The action holds no
        // row number, as the item may show another tag by then; deleteAction works out the row
        // from the button.
        if (!deleteButton->hasActions(platform::kControlEventTouchUpInside)) {
            std::weak_ptr<platform::Responder> weakThis = weak_from_this();
            deleteButton->addAction(platform::kControlEventTouchUpInside, [weakThis](platform::Control& sender) {
                if (auto cell = std::static_pointer_cast<TagListCell>(weakThis.lock()))
                    cell->deleteAction(static_cast<platform::Button&>(sender));
            });
        }
    }
}

// Takes the menu's recognizer off an item that leaves the screen; configureTagCell adds one again
// when the item is next set up. Other recognizers stay.
void TagListCell::didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell& item, platform::IndexPath)
{
    auto* tagButton = item.viewWithTag(kTagButtonTag);
    if (!tagButton)
        return;
    auto recognizers = tagButton->gestureRecognizers();
    for (auto& recognizer : recognizers) {
        if (isTagMenuPress(*recognizer))
            tagButton->removeGestureRecognizer(*recognizer);
    }
}

// Text 10 points wide gives 30, raised to 36; text 50 points wide gives 70. A row outside m_tags
// throws, because of at().
platform::Size TagListCell::tagSize(platform::IndexPath indexPath) const
{
    auto measured = platform::measureText(m_tags.at(static_cast<std::size_t>(indexPath.row)), tagFont());
    return { std::max(measured.width + 20, 36.0), measured.height + 22 };
}

void TagListCell::showTagMenu(platform::GestureRecognizer& recognizer)
{
    // A long press also reports its later states, such as its end, and each of them would
    // otherwise open another menu.
    if (recognizer.state() != platform::GestureRecognizer::State::Began)
        return;
    auto* presenter = firstViewController(*this);
    auto* pressed = recognizer.view();
    if (!presenter || !pressed)
        return;
    auto indexPath = collectionIndexPathForView(*pressed, *collectionView());
    if (!indexPath)
        return;
    std::vector<PopupItem> items {
        PopupItem { .title = localizedString("AddItem"), .icon = std::vector<std::string> { "plus.circle" } },
        PopupItem { .title = localizedString("DeleteItem"), .icon = std::vector<std::string> { "trash" } },
    };
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, pressed->sharedView(), std::nullopt,
        *presenter, -1, [weakThis, indexPath = *indexPath](int row, std::optional<int>) {
            auto cell = std::static_pointer_cast<TagListCell>(weakThis.lock());
            if (!cell)
                return;
            // Row 0 is the add entry, so this test and the order of `items` above must change
            // together.
            if (row == 0) {
                cell->askForNewTag(indexPath);
                return;
            }
            // The row was found when the menu opened, and the tags may have changed since, so it
            // is checked again before erasing.
            if (!isPosition(cell->m_tags, indexPath.row))
                return;
            cell->m_tags.erase(cell->m_tags.begin() + indexPath.row);
            cell->reportTags();
            cell->collectionView()->reloadData();
        });
}

// The add button passes nullopt and the long-press menu passes the pressed tag's position.
// Cancelling or confirming an empty text leaves the list as it was and reports nothing.
void TagListCell::askForNewTag(std::optional<platform::IndexPath> before)
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    AlertController::askForText(localizedString("AddItem"), localizedString("AddItemMessage"), m_template, false, false,
        firstViewController(*this), [weakThis, before](bool confirmed, std::optional<std::string> text) {
            auto cell = std::static_pointer_cast<TagListCell>(weakThis.lock());
            if (!cell || !confirmed || !text || text->empty())
                return;
            auto& tags = cell->m_tags;
            // The list may have become shorter while the prompt was open. A stored row of 5 with 3
            // tags left becomes 3, which appends.
            auto position = before ? std::clamp(before->row, 0, static_cast<int>(tags.size())) : static_cast<int>(tags.size());
            tags.insert(tags.begin() + position, std::move(*text));
            cell->reportTags();
            cell->collectionView()->reloadData();
        });
}

void TagListCell::deleteAction(platform::Button& sender)
{
    auto indexPath = collectionIndexPathForView(sender, *collectionView());
    if (!indexPath || !isPosition(m_tags, indexPath->row))
        return;
    // The tag goes from m_tags before deleteItems, because the collection view then expects the
    // data source to count one item fewer.
    m_tags.erase(m_tags.begin() + indexPath->row);
    reportTags();
    collectionView()->deleteItems({ *indexPath });
}

// Passes the whole list, not the change. Without a handler, as after releaseHandlers, edits still
// show but aren't reported.
void TagListCell::reportTags()
{
    if (m_resultHandler)
        m_resultHandler(m_tags);
}

// An empty result means that no drag begins. Otherwise the source row is kept until the drop or
// the end of the session.
std::vector<platform::DragItem> TagListCell::itemsForBeginningDragSession(
    platform::CollectionView&, platform::DragSession&, platform::IndexPath indexPath)
{
    if (!isPosition(m_tags, indexPath.row))
        return {};
    m_dragSourceIndexPath = indexPath;
    // The item carries no data: a drop takes the tag's text from its suggested name.
    auto provider = std::make_shared<platform::ItemProvider>();
    provider->registerDataRepresentation(tagItemType(), [](platform::ItemProvider::DataCompletion completion) { completion(platform::Data {}); });
    provider->setSuggestedName(m_tags[static_cast<std::size_t>(indexPath.row)]);
    return { platform::DragItem { std::move(provider), std::nullopt } };
}

void TagListCell::dragSessionDidEnd(platform::CollectionView&, platform::DragSession&)
{
    // A drag that ended elsewhere (or was called off) must not turn a later drop from another
    // list into a move.
    m_dragSourceIndexPath.reset();
}

platform::DropProposal TagListCell::dropSessionDidUpdate(
    platform::CollectionView&, platform::DropSession&, std::optional<platform::IndexPath>)
{
    // The source is set on the cell where the drag began, so a receiver that sees a drag from
    // another list finds none and offers a copy.
    auto operation = m_dragSourceIndexPath ? platform::DropOperation::Move : platform::DropOperation::Copy;
    return { .operation = operation, .intent = platform::DropIntent::InsertAtDestinationIndexPath };
}

void TagListCell::performDrop(platform::CollectionView& collectionView, platform::DropCoordinator& coordinator)
{
    // Taken and cleared in one step, so that even the early returns below leave no source behind
    // for the next drop.
    auto source = std::exchange(m_dragSourceIndexPath, std::nullopt);
    auto destination = coordinator.destinationIndexPath();
    if (!destination || coordinator.items().empty())
        return;
    auto& dragItem = coordinator.items().front().dragItem;
    auto name = dragItem.itemProvider ? dragItem.itemProvider->suggestedName() : std::nullopt;
    if (!name)
        return;
    int count = static_cast<int>(m_tags.size());
    platform::IndexPath landed { 0, 0 };
    // From another list the text is inserted. With 3 tags, a destination row of 3 or more appends
    // it at row 3.
    if (!source) {
        landed.row = std::clamp(destination->row, 0, count);
        m_tags.insert(m_tags.begin() + landed.row, *name);
    } else {
        if (!moveEntry(m_tags, source->row, destination->row))
            return;
        // A move doesn't change the count, so the last possible row is count - 1: with 3 tags, a
        // drop at row 3 lands at row 2.
        landed.row = std::min(destination->row, count - 1);
    }
    reportTags();
    // Deletion and insertion go in one batch so that the item count agrees with m_tags, which has
    // already changed: a move removes one and adds one, a copy adds one. In a batch the deleted
    // row counts from the old order and the inserted row from the new one.
    collectionView.performBatchUpdates(
        [&] {
            if (source)
                collectionView.deleteItems({ *source });
            collectionView.insertItems({ landed });
        },
        [&coordinator, dragItem, landed](bool) { coordinator.drop(dragItem, landed); });
}

// Frees whatever the handler captured. The tags themselves stay and can still be shown.
void TagListCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
