/*
 * Shows a list of keys as equally sized buttons in a collection view inside one table row, and
 * keeps track of which are chosen. make() stores the keys and the selection before setup()
 * measures the button size and connects the collection view, which then asks for its items. Each
 * item is painted from the stored selection, and a tap changes that selection, repaints the
 * affected buttons and reports the whole list. The height is recomputed from the number of rows
 * whenever the view's width is found to have changed.
 */
#include "ui/tables/KeysCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>

namespace vu {

namespace {

using platform::LayoutAttribute;

// Marks the button inside an item so that keyButton() can find it again in a reused cell.
constexpr int kKeyButtonTag = 1;
constexpr double kKeysSpacing = 4;

[[maybe_unused]] const bool keysCellRegistered = registerCellNib<KeysCell>("KeysCell");
[[maybe_unused]] const bool keysCellItemRegistered = CellNibs::registerNib("KeysCollectionCell", [] {
    return CellNibs::Instantiate([] {
        auto item = std::make_shared<platform::CollectionViewCell>();
        auto& content = item->contentView();
        auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
        button->setTag(kKeyButtonTag);
        pinAttribute(*button, LayoutAttribute::CenterX, content, LayoutAttribute::CenterX);
        pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        // These sizes are placeholders; configureKeyCell() finds the constraints by their
        // identifiers and sets the measured size.
        makeSizeConstraint(*button, LayoutAttribute::Width, 30, "width");
        makeSizeConstraint(*button, LayoutAttribute::Height, 30, "height");
        return std::static_pointer_cast<platform::View>(item);
    });
});

platform::Button* keyButton(platform::CollectionViewCell& item)
{
    return dynamic_cast<platform::Button*>(item.viewWithTag(kKeyButtonTag));
}

} // namespace

std::shared_ptr<platform::View> KeysCell::instantiateNib()
{
    auto cell = std::make_shared<KeysCell>();
    auto& content = cell->contentView();
    auto collectionView = addConstrainedSubview(content, std::make_shared<platform::CollectionView>());
    pinAttribute(*collectionView, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*collectionView, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*collectionView, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*collectionView, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
    // updateHeight() looks this constraint up by its identifier, so the name must stay the same in
    // both places.
    makeSizeConstraint(*collectionView, LayoutAttribute::Height, 30, "height");
    cell->m_collectionView = collectionView;
    return cell;
}

std::shared_ptr<TableViewCell> KeysCell::make(std::vector<std::string> keys, std::vector<int> selectedKeys, bool multiSelection,
    ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<KeysCell>(loadFromNib("KeysCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->m_keys = std::move(keys);
    cell->m_selectedKeys = std::move(selectedKeys);
    cell->m_resultHandler = std::move(resultHandler);
    cell->m_multiSelection = multiSelection;
    cell->setup();
    return cell;
}

// Needs the keys in place and should run once per cell, because the padding is added to the stored
// size and a second run would widen the buttons again.
void KeysCell::setup()
{
    platform::Label measure;
    measure.setFont(platform::Font::preferredFont(platform::Font::TextStyle::Subheadline));
    for (auto& key : m_keys) {
        measure.setText(key);
        auto size = measure.sizeThatFits({ 1000, 1000 });
        // The size starts at 30 by 30 and only grows here, so short keys share a minimum. With a
        // widest text of 50 and a tallest of 18, the buttons become 62 by 26.
        m_buttonSize.width = std::max(m_buttonSize.width, size.width);
        m_buttonSize.height = std::max(m_buttonSize.height, size.height);
    }
    m_buttonSize.width += 12;
    m_buttonSize.height -= 4;
    auto& collectionView = *this->collectionView();
    if (auto* layout = dynamic_cast<platform::CollectionViewFlowLayout*>(&collectionView.collectionViewLayout())) {
        layout->setMinimumLineSpacing(kKeysSpacing);
        layout->setMinimumInteritemSpacing(kKeysSpacing);
        layout->setItemSize(m_buttonSize);
        // An empty estimate keeps the layout on the fixed item size instead of letting items size
        // themselves.
        layout->setEstimatedItemSize({});
    }
    collectionView.registerCell("cell", [] {
        return std::dynamic_pointer_cast<platform::CollectionViewCell>(CellNibs::instantiate("KeysCollectionCell"));
    });
    collectionView.setDelegate(this);
    collectionView.setDataSource(this);
    updateHeight();
}

void KeysCell::updateHeight()
{
    auto& collectionView = *this->collectionView();
    double width = collectionView.frame().size.width;
    // The stored width starts at 0, so nothing is computed until the view has a real width. The
    // check also stops the repeated calls made while items are shown from setting the constraint
    // again.
    if (width == m_collectionViewWidth)
        return;
    m_collectionViewWidth = width;
    // A view narrower than one key still shows one key per row.
    int perRow = std::max(1, static_cast<int>(width) / static_cast<int>(m_buttonSize.width + kKeysSpacing));
    int count = static_cast<int>(m_keys.size());
    // Rounds up. At width 320 with buttons of 62 by 26, 320 / 66 gives 4 per row; 10 keys need (10
    // + 3) / 4 = 3 rows, and the height is 30 * 3 - 4 = 86. Without keys there are 0 rows and the
    // result is held at 0.
    int rows = (count + perRow - 1) / perRow;
    if (auto* height = constraintWithIdentifier(collectionView, "height"))
        height->setConstant(std::max(0.0, (m_buttonSize.height + kKeysSpacing) * rows - kKeysSpacing));
}

std::shared_ptr<platform::CollectionViewCell> KeysCell::cellForItem(platform::CollectionView& collectionView, platform::IndexPath indexPath)
{
    auto item = collectionView.dequeueReusableCell("cell");
    if (item)
        configureKeyCell(*item, indexPath);
    updateHeight();
    return item;
}

void KeysCell::willDisplayCell(platform::CollectionView&, platform::CollectionViewCell&, platform::IndexPath)
{
    updateHeight();
}

void KeysCell::configureKeyCell(platform::CollectionViewCell& item, platform::IndexPath indexPath)
{
    auto* button = keyButton(item);
    if (!button)
        return;
    button->setTitle(m_keys.at(static_cast<std::size_t>(indexPath.row)));
    button->setCornerRadius(7);
    button->setBorderWidth(0.5);
    button->setBorderColor(platform::Color::secondaryLabel());
    // Items are reused, so the action is added only once; a second one would make a single tap
    // toggle the key twice.
    if (!button->hasActions(platform::kControlEventTouchUpInside)) {
        std::weak_ptr<platform::Responder> weakThis = weak_from_this();
        button->addAction(platform::kControlEventTouchUpInside, [weakThis](platform::Control& sender) {
            if (auto cell = std::static_pointer_cast<KeysCell>(weakThis.lock()))
                cell->selectAction(static_cast<platform::Button&>(sender));
        });
    }
    if (auto* width = constraintWithIdentifier(*button, "width"))
        width->setConstant(m_buttonSize.width);
    if (auto* height = constraintWithIdentifier(*button, "height"))
        height->setConstant(m_buttonSize.height);
    // Set on every configuration, as a reused button still carries the look of its former key.
    setKeySelected(std::ranges::find(m_selectedKeys, indexPath.row) != m_selectedKeys.end(), *button);
}

void KeysCell::setKeySelected(bool selected, platform::Button& button)
{
    button.setSelected(selected);
    auto foreground = selected ? platform::Color::systemBackground() : platform::Color::label();
    button.setTitleColor(foreground);
    button.setTintColor(foreground);
    button.setBackgroundColor(selected ? tintColor() : platform::Color::secondarySystemBackground());
}

void KeysCell::selectAction(platform::Button& sender)
{
    // The position is looked up at the time of the tap because a reused button may by now stand
    // for another key.
    auto indexPath = collectionIndexPathForView(sender, *collectionView());
    if (!indexPath)
        return;
    int row = indexPath->row;
    auto chosen = std::ranges::find(m_selectedKeys, row);
    if (chosen == m_selectedKeys.end()) {
        if (m_multiSelection) {
            m_selectedKeys.push_back(row);
        } else {
            if (!m_selectedKeys.empty()) {
                // The previous key may have no cell at the moment; it is then painted correctly
                // when it is next configured.
                auto* previous = collectionView()->cellForItem({ 0, m_selectedKeys.front() });
                if (auto* button = previous ? keyButton(*previous) : nullptr)
                    setKeySelected(false, *button);
            }
            m_selectedKeys = { row };
        }
        setKeySelected(true, sender);
    } else if (m_multiSelection) {
        m_selectedKeys.erase(chosen);
        setKeySelected(false, sender);
    }
    if (m_resultHandler)
        m_resultHandler(m_selectedKeys);
}

void KeysCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
