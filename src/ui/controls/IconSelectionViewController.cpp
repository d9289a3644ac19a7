/*
 * Lays out a popover grid of icons and hands the name of the tapped one to a handler. present
 * stores the icons, the column count and the current choice before showing the popover, since the
 * size and the cells are worked out from them. defaultPreferredContentSize also computes the side
 * of an icon, which cellForItem and sizeForItem read later; until it has run they use the field's
 * initial 50. A tap calls the handler first and then dismisses the popover.
 */
#include "ui/controls/IconSelectionViewController.h"

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/ViewConstraints.h"

#include <algorithm>

namespace vu {

namespace {

constexpr int kGridSide = 250;
constexpr int kIconMargin = 10;
constexpr int kSpacing = 8;

} // namespace

std::shared_ptr<platform::Image> iconNamed(std::string_view name)
{
    if (name.empty())
        return nullptr;
    return firstAvailableImage({ std::string(name) });
}

void IconSelectionViewController::present(platform::ViewController& presenter, platform::View& anchor,
    std::vector<std::string> icons, std::optional<std::string> selectedIcon, int columns, FinishedHandler finishedHandler)
{
    auto controller = std::make_shared<IconSelectionViewController>();
    controller->m_allIcons = std::move(icons);
    // A grid has at least one column.
    controller->m_columns = std::max(columns, 1);
    controller->m_selectedIcon = std::move(selectedIcon);
    controller->m_finishedHandler = std::move(finishedHandler);
    presentAsPopover(*controller, anchor.sharedView(), presenter, {}, true);
}

std::optional<platform::Size> IconSelectionViewController::defaultPreferredContentSize() const
{
    int n = m_columns;
    int count = static_cast<int>(m_allIcons.size());
    // Whole-number division: 5 columns give 50 points each, and 7 give 35, which makes the icons
    // 245 points wide together instead of 250.
    int cell = kGridSide / n;
    // The field is mutable because this const method is where the icon size is derived.
    m_iconSize = cell;
    // Rounds up, so a partly filled last row counts. 12 icons in 5 columns make 3 rows, and the
    // size is 5 * 50 + 20 + 4 * 8 = 302 wide and 3 * 50 + 20 + 2 * 8 = 186 high.
    int rows = (count + n - 1) / n;
    return platform::Size { static_cast<double>(n * cell + 2 * kIconMargin + (n - 1) * kSpacing),
        static_cast<double>(rows * cell + 2 * kIconMargin + (rows - 1) * kSpacing) };
}

void IconSelectionViewController::viewDidLoad()
{
    CollectionViewController::viewDidLoad();
    collectionView().registerCell(kReuseIdentifier, [] {
        auto cell = std::make_shared<platform::CollectionViewCell>();
        auto image = std::make_shared<platform::ImageView>();
        // cellForItem finds the image view again by this tag, as the cell class has no member for
        // it.
        image->setTag(kImageTag);
        cell->contentView().addSubview(image);
        return cell;
    });
}

int IconSelectionViewController::numberOfItems(platform::CollectionView&, int)
{
    return static_cast<int>(m_allIcons.size());
}

std::shared_ptr<platform::CollectionViewCell> IconSelectionViewController::cellForItem(
    platform::CollectionView& collection, platform::IndexPath indexPath)
{
    // The cell may have shown another icon before, so the image and the background are set anew
    // each time.
    auto cell = collection.dequeueReusableCell(kReuseIdentifier);
    auto& name = m_allIcons.at(static_cast<std::size_t>(indexPath.item()));
    auto& content = cell->contentView();
    if (auto* image = dynamic_cast<platform::ImageView*>(content.viewWithTag(kImageTag))) {
        setWidth(*image, m_iconSize);
        setHeight(*image, m_iconSize);
        image->setImage(iconNamed(name));
        image->setCornerRadius(7);
        image->setClipsToBounds(true);
    }
    // With no current icon nothing compares equal and no cell is marked. The clear colour is
    // needed to take the mark off a reused cell.
    content.setBackgroundColor(m_selectedIcon == name ? platform::Color::systemGray5() : platform::Color::clear());
    content.setCornerRadius(7);
    content.setClipsToBounds(true);
    return cell;
}

std::optional<platform::Size> IconSelectionViewController::sizeForItem(platform::CollectionView&, platform::IndexPath)
{
    return platform::Size { m_iconSize, m_iconSize };
}

void IconSelectionViewController::didSelectItem(platform::CollectionView&, platform::IndexPath indexPath)
{
    // Keeps the controller alive until the end of this method, even if the handler or the
    // dismissal drops the last other reference to it.
    auto keep = sharedController();
    if (m_finishedHandler)
        m_finishedHandler(m_allIcons.at(static_cast<std::size_t>(indexPath.item())));
    dismiss(true);
}

} // namespace vu
