/*
 * Shows the user's favourites as a horizontal strip inside a toolbar element and handles taps,
 * long presses and drag and drop on it. The bar caches no entries: drawing, tapping and dragging
 * read the favourites folder afresh, with the row as index into its "childs" array. setup must
 * come first, since it creates or finds the collection view and makes the bar its data source and
 * delegate. Moves and copies change the stored folder and the view together, and a pending flag on
 * the element then makes favoritesDidChange skip one notice instead of reloading.
 */
#include "screens/commands/toolbar/FavoritesBar.h"

#include "models/commands/CommandState.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "ui/controls/ConstraintCollection.h"
#include "ui/tables/CellViews.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vu {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

namespace {

constexpr std::string_view kFavoritesHaveChanged = "favoritesHaveChanged";

double favoritesBodyPointSize()
{
    return platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
}

// The result points into the entry, so the dictionary must outlive it. A missing key and a value
// that is not text both give an empty text.
std::string_view favoriteText(const platform::Dictionary& entry, std::string_view key)
{
    auto found = entry.find(std::string(key));
    return found != entry.end() && found->second.isString() ? std::string_view(*found->second.string()) : "";
}

// A cell of the bar: icon, title and colour marker, with the two constraints a cell adjusts.
std::shared_ptr<platform::CollectionViewCell> makeFavoriteCell()
{
    auto cell = std::make_shared<platform::CollectionViewCell>();
    auto& content = cell->contentView();
    auto marker = std::make_shared<platform::View>();
    marker->setTag(FavoritesBar::kColorMarkerTag);
    marker->setTranslatesAutoresizingMaskIntoConstraints(false);
    marker->setCornerRadius(2);
    auto icon = std::make_shared<platform::ImageView>();
    icon->setTag(FavoritesBar::kIconTag);
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto title = std::make_shared<platform::Label>();
    title->setTag(FavoritesBar::kTitleTag);
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    content.addSubview(marker);
    content.addSubview(icon);
    content.addSubview(title);

    // A body size of 17 gives 1.2 * 17 = 20.4, rounded down to an icon side of 20.
    double side = std::floor(1.2 * favoritesBodyPointSize());
    // The icon starts at its size, so that a hidden icon's offset (minus its width) puts the title
    // where the icon would be from the cell's first measure on, not only once it was laid out.
    icon->setFrame({ { 4, 0 }, { side, side } });
    auto make = [](platform::LayoutItem& first, LayoutAttribute attribute, platform::LayoutItem* second,
                    LayoutAttribute secondAttribute, double constant) {
        auto constraint
            = LayoutConstraint::make(first, attribute, LayoutRelation::Equal, second, secondAttribute, 1, constant);
        constraint->setActive(true);
        return constraint;
    };
    // The horizontal constraints form a chain from edge to edge that fixes the cell's width. With
    // a 20 point icon that is 4 + 20 + 4 + title width + 4. The two constraints with identifiers
    // are the ones cellForItem looks up and changes later.
    make(*icon, LayoutAttribute::Left, &content, LayoutAttribute::Left, 4)->setIdentifier("iconLeft");
    make(*icon, LayoutAttribute::CenterY, &content, LayoutAttribute::CenterY, 0);
    make(*icon, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, side);
    make(*icon, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, side);
    make(*title, LayoutAttribute::Left, icon.get(), LayoutAttribute::Right, 4);
    make(*title, LayoutAttribute::CenterY, &content, LayoutAttribute::CenterY, 0);
    make(*title, LayoutAttribute::Right, &content, LayoutAttribute::Right, -4);
    make(*title, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, FavoritesBar::titleWidth(0))
        ->setIdentifier("width");
    // The marker hangs on the content's edges alone, outside the chain of icon and title, so it
    // follows the cell's width without affecting it.
    make(*marker, LayoutAttribute::Left, &content, LayoutAttribute::Left, 2);
    make(*marker, LayoutAttribute::Right, &content, LayoutAttribute::Right, -2);
    make(*marker, LayoutAttribute::Bottom, &content, LayoutAttribute::Bottom, 0);
    make(*marker, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, 3);
    return cell;
}

} // namespace

// The key alone decides, so a folder whose "childs" is empty is still a folder.
bool isFolderEntry(const platform::Dictionary& entry)
{
    return entry.contains("childs");
}

bool isSmartFolderEntry(const platform::Dictionary& entry)
{
    return isFolderEntry(entry) && entry.contains("rules");
}

// Both fields must be "-"; a bookmark merely titled "-" keeps its real address and is drawn as a
// bookmark.
bool isSeparatorEntry(const platform::Dictionary& entry)
{
    return favoriteText(entry, "title") == "-" && favoriteText(entry, "url") == "-";
}

// The text in m_localObject contains the bar's own memory address, so bars alive at the same time
// have different ones. Drag items carry it, and dropSessionDidUpdate compares it to tell its own
// items from others.
FavoritesBar::FavoritesBar(ToolbarButton& element)
    : m_element(element)
    , m_localObject(fmt::format("favoritesbar.{}", static_cast<const void*>(this)))
{
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kFavoritesHaveChanged), [this](const platform::Notification& notice) { favoritesDidChange(notice); });
}

FavoritesBar::~FavoritesBar() = default;

// Looked up from the element at each call rather than stored. The result is null when the element
// has no main control or one of another kind, so callers check it.
platform::CollectionView* FavoritesBar::collectionView() const
{
    return dynamic_cast<platform::CollectionView*>(m_element.mainControl());
}

User* FavoritesBar::user() const
{
    return vu::user(m_element);
}

// Null without a user; the callers then treat the bar as having no favourites.
FavoriteBookmarks* FavoritesBar::bookmarks() const
{
    auto* owner = user();
    return owner ? FavoriteBookmarks::of(*owner) : nullptr;
}

// Can run again on the same element: an existing collection view is kept, and only the delegates,
// the constraints and the drag settings are applied anew.
void FavoritesBar::setup(ConstraintCollection& constraints)
{
    auto* view = collectionView();
    if (!view) {
        auto layout = std::make_shared<platform::CollectionViewFlowLayout>();
        layout->setItemSize({ 60, 20 });
        layout->setEstimatedItemSize({ 60, 20 });
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        layout->setScrollDirection(platform::CollectionViewScrollDirection::Horizontal);
        auto made = std::make_shared<platform::CollectionView>(layout);
        made->setTag(ToolbarButton::tagOf(m_element.type()));
        made->setClipsToBounds(true);
        made->setBackgroundColor(platform::Color::clear());
        made->setTranslatesAutoresizingMaskIntoConstraints(false);
        made->setShowsHorizontalScrollIndicator(false);
        made->setShowsVerticalScrollIndicator(false);
        // The element holds the view and the view its recognizer, so the closure takes the element
        // weakly to avoid a cycle. A long press keeps reporting while the finger stays down, and
        // acting on Began alone handles it once.
        auto recognizer = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress,
            [weak = std::weak_ptr(std::static_pointer_cast<ToolbarButton>(m_element.sharedView()))](
                platform::GestureRecognizer& gesture) {
                auto element = weak.lock();
                if (element && gesture.state() == platform::GestureRecognizer::State::Began)
                    element->handleLongPress(gesture);
            });
        recognizer->setMinimumPressDuration(0.4);
        made->addGestureRecognizer(recognizer);
        made->registerCell(kCellIdentifier, makeFavoriteCell);
        m_element.addSubview(made);
        view = made.get();
    }
    // Set outside the branch above, so that a view found already in place also asks this bar for
    // its cells.
    view->setDataSource(this);
    view->setDelegate(this);

    auto tie = [&](LayoutAttribute attribute, double constant) {
        constraints.add(
            LayoutConstraint::make(*view, attribute, LayoutRelation::Equal, &m_element, attribute, 1, constant));
    };
    tie(LayoutAttribute::Left, 8);
    tie(LayoutAttribute::Right, -8);
    tie(LayoutAttribute::Top, 3);
    tie(LayoutAttribute::Bottom, -3);
    // For a body size of 17 this is 20 * 1.4 + 8 = 36. The lowered priority lets the height give
    // way to the top and bottom ties when the element has a different height.
    auto height = LayoutConstraint::make(*view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, std::floor(1.2 * favoritesBodyPointSize()) * 1.4 + 8);
    height->setPriority(platform::kLayoutPriorityDefaultHigh);
    constraints.add(height);

    auto* owner = user();
    // Off unless the user has switched it on. The delegates are also cleared here, so a setting
    // turned off takes effect at the next setup.
    bool dragAndDrop = owner && owner->settings().boolForKey("supportDragForUI", false);
    view->setDragInteractionEnabled(dragAndDrop);
    view->setDragDelegate(dragAndDrop ? this : nullptr);
    view->setDropDelegate(dragAndDrop ? this : nullptr);
}

void FavoritesBar::reload()
{
    if (auto* view = collectionView())
        view->reloadData();
}

// Counts the children as stored, whatever their kind. No user, no folder or a "childs" that is not
// an array gives 0.
int FavoritesBar::favoritesCount() const
{
    auto* source = bookmarks();
    auto folder = source ? source->favoritesFolder() : std::nullopt;
    if (!folder)
        return 0;
    auto childs = folder->find("childs");
    return childs != folder->end() && childs->second.isArray() ? static_cast<int>(childs->second.array()->size()) : 0;
}

// Returns a copy of the entry, so it stays valid when the folder changes later. A child that is
// not a dictionary still takes up a row in favoritesCount, but gives nothing here, and cellForItem
// then shows an empty title.
std::optional<platform::Dictionary> FavoritesBar::favoriteItem(int row) const
{
    auto* source = bookmarks();
    auto folder = source ? source->favoritesFolder() : std::nullopt;
    if (!folder || row < 0)
        return std::nullopt;
    auto childs = folder->find("childs");
    if (childs == folder->end() || !childs->second.isArray())
        return std::nullopt;
    auto& list = *childs->second.array();
    // The row can be out of date by the time a tap or drag arrives, so the range is checked
    // against the folder as it is now.
    if (row >= static_cast<int>(list.size()) || !list[row].isDictionary())
        return std::nullopt;
    return *list[row].dictionary();
}

std::shared_ptr<platform::CollectionViewCell> FavoritesBar::cellForItem(platform::CollectionView& view, platform::IndexPath path)
{
    auto cell = view.dequeueReusableCell(kCellIdentifier);
    auto* owner = user();
    bool showsIcon = owner && owner->settings().boolForKey("favoritesShowIcon", false);
    auto entry = favoriteItem(path.row);
    auto* source = bookmarks();
    auto& content = cell->contentView();
    auto* icon = dynamic_cast<platform::ImageView*>(content.viewWithTag(kIconTag));
    auto* title = dynamic_cast<platform::Label*>(content.viewWithTag(kTitleTag));
    auto* marker = content.viewWithTag(kColorMarkerTag);

    bool separator = entry && isSeparatorEntry(*entry);
    // Label 0 means no label: it gives no colour, and the icon is asked for in its unlabelled
    // form.
    int label = entry && source ? source->bookmarkLabel(*entry) : 0;
    auto labelColor = source && label != 0 ? source->colorLabelColor(label) : std::nullopt;
    icon->setHidden(separator || !showsIcon);
    std::shared_ptr<platform::Image> image;
    if (entry && source) {
        image = source->bookmarkIcon(label != 0, *entry);
        if (image && image->kind() == platform::Image::Kind::Symbol) {
            // If no weighted variant comes back, the image stays as it was.
            if (auto weighted = image->withSymbolWeight(symbolWeightOfIconStyle(owner)))
                image = weighted;
        }
    }
    // A dequeued cell still wears the look of the entry it showed before, so image, tint and
    // marker colour are assigned even when they are empty.
    icon->setImage(image);
    icon->setTintColor(labelColor);
    // With a hidden icon 20 points wide the offset is -20, so the icon's right edge lies at 0 and
    // the title starts at 4. With the icon shown, the title starts at 4 + 20 + 4 = 28.
    if (auto iconLeft = constraintWithIdentifier(content, "iconLeft"))
        iconLeft->setConstant(icon->isHidden() ? -icon->frame().size.width : 4);
    if (auto width = constraintWithIdentifier(*title, "width"))
        width->setConstant(titleWidth(owner ? owner->settings().favoritesSize() : 0));

    if (separator) {
        title->setText("  |");
        title->setTextColor(platform::Color::systemGray4());
    } else {
        std::string text(entry ? favoriteText(*entry, "title") : "");
        bool folder = entry && isFolderEntry(*entry);
        // With icons off, a small square marks a folder: filled for a smart folder, hollow for a
        // plain one. U+FE0E asks for the text form of the sign instead of an emoji, and U+2006 is
        // a narrow space.
        if (folder && !showsIcon)
            text = std::string(isSmartFolderEntry(*entry) ? "\u25AA" : "\u25AB") + "\uFE0E\u2006" + text;
        title->setText(text);
        title->setTextColor(platform::Color::label());
        cell->setAccessibilityLabel(localizedString(folder ? "OpenBookmarkFolder" : "OpenBookmark") + ": " + text);
    }
    marker->setBackgroundColor(labelColor);
    setHeight(*cell, std::floor(1.2 * favoritesBodyPointSize()) * 1.5);
    return cell;
}

void FavoritesBar::didSelectItem(platform::CollectionView& view, platform::IndexPath path)
{
    auto entry = favoriteItem(path.row);
    if (!entry || !m_element.tapHandler())
        return;
    // There may be no cell for the row at this moment, for instance when it is scrolled out of
    // view; the element itself then serves as the source.
    platform::View* source = view.cellForItem(path);
    if (!source)
        source = &m_element;
    m_element.tapHandler()(m_element, *source, entry, true);
}

void FavoritesBar::longPress(platform::GestureRecognizer& gesture)
{
    auto* view = collectionView();
    auto* pressed = gesture.view();
    if (!view || !pressed || !m_element.longPressHandler())
        return;
    auto location = gesture.location();
    // The gesture's point is in the coordinates of the view it is attached to. It is converted
    // twice: to the collection view to find the row, and to the element for the handler.
    auto path = view->indexPathForItem(pressed->convertPoint(location, view));
    auto entry = path ? favoriteItem(path->row) : std::nullopt;
    if (path && entry) {
        m_element.longPressHandler()(m_element, m_element, entry, pressed->convertPoint(location, &m_element));
        return;
    }
    // A press beside the entries is still reported, but with the pressed view as source and
    // neither entry nor point.
    m_element.longPressHandler()(m_element, *pressed, std::nullopt, std::nullopt);
}

void FavoritesBar::moveFavorite(int from, int to)
{
    auto* source = bookmarks();
    auto folder = source ? source->favoritesFolder() : std::nullopt;
    if (!folder)
        return;
    auto id = favoriteText(*folder, "id");
    // A folder without an "id" is passed on as no id at all, which keeps it apart from an id that
    // is an empty text.
    std::optional<std::string> folderId = folder->contains("id") ? std::optional(std::string(id)) : std::nullopt;
    source->noteFolderChanged(folderId);
    source->moveChild(folderId, from, to);
}

void FavoritesBar::favoritesDidChange(const platform::Notification& notice)
{
    // The change was made by a drop on this bar, whose rows are already updated. The flag is used
    // up here, so the notice after this one is handled normally.
    if (m_element.isDragDropUpdatePending()) {
        m_element.setDragDropUpdatePending(false);
        return;
    }
    auto* owner = user();
    // A notice names its user by pointer or by id. One that names nobody concerns only a bar
    // without a user.
    bool sameUser = notice.object.isNone() ? !owner
                                           : owner
            && (notice.object.pointer() == owner || (notice.object.identifier() && *notice.object.identifier() == owner->id()));
    if (sameUser)
        reload();
    m_element.setDragDropUpdatePending(false);
}

// MARK: - Drag and drop

namespace {

// An absolute address of a dropped text; nothing for a text that names none.
std::optional<platform::URL> droppedAddress(std::string_view text)
{
    auto url = platform::URL::create(text);
    return url && url->scheme() ? url : std::nullopt;
}

// A dropped payload: a property list (a dictionary with "url" or "URL" and "title", an array of
// texts and dictionaries, a text), or else plain text. The address and title it gives, or nothing.
std::optional<std::pair<platform::URL, std::optional<std::string>>> parseDroppedData(const platform::Data& data)
{
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    auto parsed = platform::parsePropertyList(bytes);
    // Bytes that are no property list are taken as text, so a bare address ends up in the last
    // branch below.
    platform::Value value = parsed ? std::move(*parsed) : platform::Value(std::string(data.begin(), data.end()));
    std::optional<std::string> address;
    std::optional<std::string> title;
    if (auto* dictionary = value.dictionary()) {
        auto& url = (*dictionary)["url"];
        // "url" wins when it is a text; otherwise "URL" is read.
        address = std::string(url.isString() ? url.stringValue() : (*dictionary)["URL"].stringValue());
        if (auto& text = (*dictionary)["title"]; text.isString())
            title = std::string(text.stringValue());
    } else if (auto* array = value.array()) {
        // A text that is an address replaces whatever was found before it, so the last such text
        // wins. A dictionary only fills in what is still missing, so the first one with a title
        // supplies it.
        for (auto& element : *array) {
            if (auto* text = element.string()) {
                if (auto url = droppedAddress(*text))
                    address = url->absoluteString();
            } else if (auto* entry = element.dictionary()) {
                if (!address && (*entry)["url"].isString())
                    address = std::string((*entry)["url"].stringValue());
                if (!title && (*entry)["title"].isString())
                    title = std::string((*entry)["title"].stringValue());
            }
        }
    } else if (auto* text = value.string()) {
        if (auto url = droppedAddress(*text))
            address = url->absoluteString();
    }
    // Addresses taken from dictionaries have not been checked yet, so all of them pass through
    // droppedAddress here. Without a usable address the title is discarded too.
    auto url = address ? droppedAddress(*address) : std::nullopt;
    if (!url)
        return std::nullopt;
    return std::pair { *url, title };
}

} // namespace

// The order is a ranking: performCopy loads the first type of this list that an item offers. An
// item registered as both URL and bookmark is therefore loaded as a bookmark.
const std::vector<std::string>& FavoritesBar::favoritesDropTypes()
{
    static const std::vector<std::string> types { std::string(platform::kTypeBookmark), std::string(platform::kTypeURL),
        std::string(platform::kTypeInternetLocation), std::string(platform::kTypeFolder) };
    return types;
}

// An entry with a usable address is dragged as that address, a folder as the fixed folder address.
// Any other entry, such as a separator, gives no items and so cannot be dragged.
std::vector<platform::DragItem> FavoritesBar::favoriteDragItems(int row) const
{
    auto entry = favoriteItem(row);
    if (!entry)
        return {};
    std::shared_ptr<platform::ItemProvider> provider;
    if (auto url = droppedAddress(favoriteText(*entry, "url"))) {
        provider = std::make_shared<platform::ItemProvider>();
        // The address is copied into the closure, because the data may be asked for long after the
        // entry is gone.
        provider->registerDataRepresentation(std::string(platform::kTypeURL),
            [address = url->absoluteString()](auto completion) { completion(platform::Data(address.begin(), address.end())); });
    } else if (isFolderEntry(*entry)) {
        provider = std::make_shared<platform::ItemProvider>();
        provider->registerDataRepresentation(std::string(platform::kTypeFolder), [](auto completion) {
            completion(platform::Data(kFolderAddress.begin(), kFolderAddress.end()));
        });
    } else {
        return {};
    }
    provider->setSuggestedName(std::string(favoriteText(*entry, "title")));
    return { platform::DragItem { provider, m_localObject } };
}

void FavoritesBar::dragSessionWillBegin(platform::CollectionView&, platform::DragSession& session)
{
    session.setLocalContext(std::string(kDragContext));
}

bool FavoritesBar::canHandleDropSession(platform::CollectionView&, platform::DropSession& session)
{
    return session.hasItemsConforming(favoritesDropTypes());
}

platform::DropProposal FavoritesBar::dropSessionDidUpdate(
    platform::CollectionView&, platform::DropSession& session, std::optional<platform::IndexPath>)
{
    // One item of this bar is enough to make the whole drop a move.
    bool fromThisBar = std::ranges::any_of(session.items(), [&](auto& item) { return item.localObject == m_localObject; });
    return { fromThisBar ? platform::DropOperation::Move : platform::DropOperation::Copy,
        platform::DropIntent::InsertAtDestinationIndexPath, false, false };
}

void FavoritesBar::performDrop(platform::CollectionView& view, platform::DropCoordinator& coordinator)
{
    // Without a destination the drop lands before the last entry; on an empty bar at the start.
    auto destination = coordinator.destinationIndexPath().value_or(
        platform::IndexPath { 0, std::max(view.numberOfItems(0) - 1, 0) });
    // Follows the proposal, so the choice between move and copy is the one dropSessionDidUpdate
    // made.
    if (coordinator.proposal().operation == platform::DropOperation::Move)
        performMove(view, coordinator, destination);
    else
        performCopy(view, coordinator, destination);
}

void FavoritesBar::performMove(platform::CollectionView& view, platform::DropCoordinator& coordinator,
    platform::IndexPath destination)
{
    if (coordinator.items().empty())
        return;
    auto& first = coordinator.items().front();
    // Only the first item is moved, and without a source row there is nothing to take out, so the
    // drop ends here.
    if (!first.sourceIndexPath)
        return;
    auto source = *first.sourceIndexPath;
    // Set before the stored folder changes, so that a notice of this change does not reload the
    // view during the row animation.
    m_element.setDragDropUpdatePending(true);
    // The stored folder changes inside the batch, so that the rows and the data source agree when
    // it ends. One deletion and one insertion leave the count as it was.
    view.performBatchUpdates([&] {
        moveFavorite(source.row, destination.row);
        view.deleteItems({ source });
        view.insertItems({ destination });
    });
    coordinator.drop(first.dragItem, destination);
}

void FavoritesBar::performCopy(platform::CollectionView&, platform::DropCoordinator& coordinator,
    platform::IndexPath destination)
{
    // The pairs of the drop in the order their loads finish; the adding starts when every
    // item has been counted, on the main loop, with the element held weakly.
    struct Drop {
        std::weak_ptr<ToolbarButton> element;
        std::vector<std::pair<platform::URL, std::optional<std::string>>> results;
        std::size_t outstanding { 0 };
        int row { 0 };
    };
    auto drop = std::make_shared<Drop>();
    drop->element = std::static_pointer_cast<ToolbarButton>(m_element.sharedView());
    drop->row = destination.row;
    // The full count is set before the first load starts. Counting up item by item could reach
    // zero early and start the adding with loads still open.
    drop->outstanding = coordinator.items().size();
    auto finish = [drop] {
        // The loads can outlast the toolbar, so the element, its bar and the view are all looked
        // up again before they are used.
        auto element = drop->element.lock();
        auto* bar = element ? element->favoritesBar() : nullptr;
        auto* view = bar ? bar->collectionView() : nullptr;
        if (!view)
            return;
        std::vector<platform::IndexPath> added;
        view->performBatchUpdates([&] {
            // Each pair goes in at the same row and pushes the earlier ones back, so walking
            // backwards keeps the order. For results A, B and row 2, B is put at 2, then A at 2,
            // leaving A at 2 and B at 3.
            for (auto pair = drop->results.rbegin(); pair != drop->results.rend(); ++pair) {
                if (bar->addFavorite(pair->first, pair->second, drop->row))
                    added.push_back({ 0, drop->row });
            }
            if (!added.empty())
                view->insertItems(added);
        });
        // Only a change of the bar's own swallows the next notice.
        if (!added.empty())
            element->setDragDropUpdatePending(true);
    };
    auto countDown = [drop, finish] {
        // The counter is unsigned; the first test keeps it from wrapping around below zero. finish
        // runs on the step from 1 to 0 and so only once.
        if (drop->outstanding > 0 && --drop->outstanding == 0)
            finish();
    };
    if (!coordinator.items().empty())
        coordinator.drop(coordinator.items().front().dragItem, destination);
    // An empty drop has no item that could count down, so finish is never called for it.
    if (drop->outstanding == 0)
        return;
    for (auto& item : coordinator.items()) {
        auto& provider = item.dragItem.itemProvider;
        auto registered = provider ? provider->registeredTypeIdentifiers() : std::vector<std::string> {};
        auto type = std::ranges::find_if(favoritesDropTypes(),
            [&](auto& wanted) { return std::ranges::find(registered, wanted) != registered.end(); });
        // An item of no known type is still counted, otherwise finish would wait for it forever.
        if (type == favoritesDropTypes().end()) {
            countDown();
            continue;
        }
        provider->loadDataRepresentation(*type, [drop, countDown](platform::Expected<platform::Data> data) {
            // The load may complete on another thread. Posting to the main loop keeps the shared
            // results and counter on one thread, without a lock, and lets finish touch the view.
            platform::RunLoop::main().post([drop, countDown, data = std::move(data)] {
                if (data) {
                    if (auto pair = parseDroppedData(*data))
                        drop->results.push_back(std::move(*pair));
                }
                // Runs for failed loads and unreadable data as well, so one bad item does not hold
                // back the others.
                countDown();
            });
        });
    }
}

// Tells whether the entry was really stored. performCopy inserts a row only on true, which keeps
// the rows in step with the folder.
bool FavoritesBar::addFavorite(const platform::URL& url, const std::optional<std::string>& title, int position)
{
    auto* source = bookmarks();
    auto folder = source ? source->favoritesFolder() : std::nullopt;
    if (!folder)
        return false;
    auto item = source->makeBookmarkItem(url.absoluteString(), title);
    return source->addItem(std::move(item), std::string(favoriteText(*folder, "id")), position).has_value();
}

} // namespace vu
