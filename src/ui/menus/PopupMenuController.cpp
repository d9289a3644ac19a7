/*
 * Shows popup items as a table in a popover and reports the row chosen. present() fills the menu
 * before showing it, because the size and the rows are worked out from the items. A tap passes
 * through didSelectRow, a colour label comes straight from its cell, and both end in selectItem,
 * which dismisses the menu and calls the handlers afterwards. The selected option, set from the
 * header's control or the colour cell, travels with the row. Handlers that may run later hold the
 * menu weakly.
 */
#include "ui/menus/PopupMenuController.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/ColorLabelSelectionCell.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

constexpr double kMaximumImageSide = 36;
constexpr double kImageAllowance = 50;
constexpr double kTallMenuHeight = 132;
constexpr double kMinimumHeight = 44;
constexpr double kTitleViewWidth = 320;
constexpr double kDisabledAlpha = 0.4;
constexpr auto kSixPerEmSpace = "\u2006";
constexpr std::chrono::milliseconds kScrollDelay { 100 };

double bodyPointSize() { return platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize; }

// Follows the user's text size: a body font of 17 points gives 44.03, rounded down to 44.
double rowHeight() { return std::floor(2.59 * bodyPointSize()); }

// Gives at least one entry, even for an empty title, and keeps empty lines: "a\nb" gives two
// entries, and "a\n" gives "a" and an empty one.
std::vector<std::string> lines(std::string_view title)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        auto end = title.find('\n', start);
        result.emplace_back(title.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return result;
        start = end + 1;
    }
}

// A system symbol wins over an image resource of the same name.
std::shared_ptr<platform::Image> lookUp(std::string_view name)
{
    if (auto symbol = platform::Image::systemImage(name))
        return symbol;
    return platform::Image::named(name);
}

} // namespace

// Limits the width first and then the height, keeping the proportions apart from rounding down. A
// size of 72 by 100 becomes 36 by 50 and then 25 by 36; a size within 36 by 36 is returned
// unchanged, never enlarged.
platform::Size popupImageSize(platform::Size size)
{
    if (size.width > kMaximumImageSide)
        size = { kMaximumImageSide, std::floor(size.height / (size.width / kMaximumImageSide)) };
    if (size.height > kMaximumImageSide)
        size = { std::floor(size.width / (size.height / kMaximumImageSide)), kMaximumImageSide };
    return size;
}

PopupMenuController::PopupMenuController()
    : KeyCommandTableViewController(platform::TableViewStyle::Plain)
{
}

PopupMenuController::~PopupMenuController() = default;

std::shared_ptr<PopupMenuController> PopupMenuController::present(std::vector<PopupItem> items,
    std::optional<std::string> title, std::optional<std::vector<std::string>> options, std::optional<int> selectedOption,
    PopoverSource source, std::optional<platform::Point> point, platform::ViewController& presenter, int selection,
    ResultHandler resultHandler)
{
    auto menu = std::make_shared<PopupMenuController>();
    menu->m_items = std::move(items);
    menu->setTitle(title);
    // A title with a line break gets its own label, limited to two lines, in place of the bar's
    // usual title.
    if (title && title->find('\n') != std::string::npos) {
        auto titleView = std::make_shared<platform::Label>(title);
        titleView->setFrame({ {}, { kTitleViewWidth, kMinimumHeight } });
        titleView->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
        titleView->setNumberOfLines(2);
        titleView->setTextAlignment(platform::TextAlignment::Center);
        menu->navigationItem().setTitleView(std::move(titleView));
    }
    if (options)
        menu->installOptions(*options, selectedOption);
    menu->m_selection = selection;
    menu->m_resultHandler = std::move(resultHandler);
    // Without a point the anchor follows from the source (35 points in from a cell's right edge).
    presentAsPopover(*menu, std::move(source), presenter, point.value_or(platform::Point {}), !point);
    return menu;
}

void PopupMenuController::installOptions(const std::vector<std::string>& options, std::optional<int> selected)
{
    // Kept from the start, so a row chosen without touching the control still reports the option
    // preselected here.
    m_selectedOption = selected;
    auto control = std::make_shared<platform::SegmentedControl>(options);
    control->setApportionsSegmentWidthsByContent(true);
    control->setSelectedSegmentIndex(selected.value_or(platform::SegmentedControl::kNoSegment));
    // The menu owns the control through its navigation item; a strong capture would make a cycle
    // that keeps the menu alive.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    control->addAction(platform::kControlEventValueChanged, [weakThis](platform::Control& sender) {
        if (auto menu = std::static_pointer_cast<PopupMenuController>(weakThis.lock()))
            menu->optionAction(static_cast<platform::SegmentedControl&>(sender).selectedSegmentIndex());
    });
    auto item = platform::BarButtonItem::make(std::nullopt, nullptr, platform::BarButtonItem::Style::Plain, "optionAction:", {});
    item->setCustomView(std::move(control));
    navigationItem().setRightBarButtonItem(std::move(item));
}

bool PopupMenuController::isSelected(platform::IndexPath indexPath) const
{
    // The selection can hold something other than a row number; then no row counts as selected.
    auto* row = std::get_if<int>(&m_selection);
    return row && *row == indexPath.row;
}

// Guards the scrolling, which needs an existing row: with three items only 0 to 2 pass, while -1
// and 3 give nothing.
std::optional<int> PopupMenuController::validSelection() const
{
    auto* row = std::get_if<int>(&m_selection);
    if (!row || *row < 0 || *row >= static_cast<int>(m_items.size()))
        return std::nullopt;
    return *row;
}

std::optional<platform::Size> PopupMenuController::defaultPreferredContentSize() const
{
    auto font = platform::Font::preferredFont(platform::Font::TextStyle::Body);
    double widest = 0;
    double allowance = 0;
    for (auto& item : m_items) {
        if (item.title) {
            // A side effect that heightForRow depends on: one title with a line break switches all
            // titled rows to automatic height.
            if (item.title->find('\n') != std::string::npos)
                m_showsDetails = true;
            widest = std::max(widest, platform::measureText(*item.title, font, 0, 1000).width);
        }
        if (item.image)
            allowance = kImageAllowance;
        else if (item.icon)
            allowance = 2.5 * font.pointSize;
    }
    // With a body font of 17 points and a widest title of 100, the width is 100 + 15 + 10 + 42.5 =
    // 167.5; an image allowance of 50 adds 65 and makes it 232.5.
    double width = (allowance > 0 ? allowance + 15 : 0) + widest + 15 + 10 + 2.5 * font.pointSize;
    double total = rowHeight() * static_cast<double>(m_items.size());
    // A first estimate that counts separators as full rows. Three rows of 44 make 132 and are
    // shown whole; four make 176 and start at 88. A menu without items still gets the minimum of
    // 44. The first layout replaces the height by that of the table's content.
    double height = total <= kTallMenuHeight ? total : total * 0.5;
    return platform::Size { width, std::max(height, kMinimumHeight) };
}

std::shared_ptr<platform::Image> PopupMenuController::picture(const PopupItem& item) const
{
    if (item.image) {
        auto size = popupImageSize(item.image->size());
        return scaledImage(item.image, size, std::nullopt, false, true);
    }
    std::shared_ptr<platform::Image> found;
    if (item.icon) {
        for (auto& name : *item.icon) {
            // The assignment inside the condition keeps the picture that ends the loop; after a
            // loop without success `found` is null and the default icon is tried.
            if (!name.empty() && (found = lookUp(name)))
                break;
        }
    }
    if (!found && item.defaultIcon && !item.defaultIcon->empty())
        found = lookUp(*item.defaultIcon);
    // Symbols keep their own size. Other pictures are scaled to a square near the text's height:
    // 17 points give 20.4, rounded down to 20.
    if (found && found->kind() != platform::Image::Kind::Symbol) {
        double side = std::floor(1.2 * bodyPointSize());
        found = scaledImage(found, { side, side }, std::nullopt, false, true);
    }
    return found;
}

std::shared_ptr<platform::TableViewCell> PopupMenuController::cellForRow(platform::TableView&, platform::IndexPath indexPath)
{
    auto& item = m_items.at(indexPath.row);
    bool nextIsSeparator = indexPath.row + 1 < static_cast<int>(m_items.size()) && !m_items[indexPath.row + 1].title;
    if (item.labelColorItem) {
        // The picker's answer goes to selectItem directly, without passing didSelectRow. The
        // colour label is stored as the selected option first, because selectItem's completion
        // reports that field along with the row.
        std::weak_ptr<platform::Responder> weakThis = weak_from_this();
        int row = indexPath.row;
        return ColorLabelSelectionCell::make([weakThis, row](int colorLabel) {
            auto menu = std::static_pointer_cast<PopupMenuController>(weakThis.lock());
            if (!menu)
                return;
            menu->m_selectedOption = colorLabel;
            menu->selectItem(menu->m_items.at(row), { 0, row });
        });
    }
    auto titleLines = item.title ? lines(*item.title) : std::vector<std::string> {};
    std::shared_ptr<platform::TableViewCell> cell;
    // Only a title of exactly two lines is split into text and detail; one with three or more goes
    // whole into the plain cell below.
    if (titleLines.size() == 2) {
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle);
        cell->textLabel().setText(titleLines[0]);
        auto& detail = *cell->detailTextLabel();
        detail.setText(titleLines[1]);
        detail.setTextColor(platform::Color::secondaryLabel());
        detail.setNumberOfLines(item.detailLineCount.value_or(0));
        detail.setLineBreakMode(item.lineBreakAtCharacters ? platform::LineBreakMode::ByCharWrapping : platform::LineBreakMode::ByTruncatingTail);
    } else {
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default);
        bool hasPicture = item.image || item.icon;
        std::string prefix = hasPicture && nextIsSeparator ? kSixPerEmSpace : "";
        cell->textLabel().setText(prefix + item.title.value_or(""));
    }
    // A separator is a grey strip, made thin by heightForRow. It takes this branch before pictures
    // are considered, so an icon on it is not shown.
    if (!item.title) {
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(platform::Color::systemGray4());
        cell->contentView().setBackgroundColor(platform::Color::systemGray4());
        cell->setSeparatorInset({});
    } else if (auto image = picture(item)) {
        auto& imageView = cell->imageView();
        imageView.setImage(std::move(image));
        imageView.setCornerRadius(7);
        imageView.setClipsToBounds(true);
    }
    bool checked = item.selected.value_or(isSelected(indexPath));
    cell->setAccessoryType(checked ? platform::TableViewCellAccessoryType::Checkmark : platform::TableViewCellAccessoryType::None);
    if (nextIsSeparator)
        cell->setSeparatorInset({});
    // This changes only the look; the choice itself is refused in didSelectRow.
    if (item.disabled) {
        cell->contentView().setAlpha(kDisabledAlpha);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    }
    return cell;
}

double PopupMenuController::heightForRow(platform::TableView&, platform::IndexPath indexPath)
{
    if (!m_items.at(indexPath.row).title)
        return 1;
    // Rows with a detail line differ in height, so the table measures them; otherwise the fixed
    // height is enough.
    return m_showsDetails ? platform::kTableViewAutomaticDimension : rowHeight();
}

void PopupMenuController::didSelectRow(platform::TableView& table, platform::IndexPath indexPath)
{
    // Selecting starts a dismissal that may drop the last other reference, while the item and the
    // table are still used below.
    auto keepAlive = shared_from_this();
    auto& item = m_items.at(indexPath.row);
    if (!item.disabled && item.title)
        selectItem(item, indexPath);
    // Also done for disabled rows and separators, so that no row stays highlighted.
    table.deselectRow(indexPath, true);
}

void PopupMenuController::selectItem(const PopupItem& item, platform::IndexPath indexPath)
{
    // Choosing the row that is already selected gives no tactile feedback.
    if (!isSelected(indexPath))
        platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
    // Held for the dismissal, whose completion finds the menu weakly.
    auto keepAlive = shared_from_this();
    std::weak_ptr<platform::Responder> weakThis = keepAlive;
    // Copied because `item` refers to the menu's own list, which may be gone when the dismissal
    // completes.
    auto handler = item.handler;
    int row = indexPath.row;
    // Both handlers wait for the menu to close, so they can present something themselves. The
    // item's handler runs first and needs no menu; the result handler is called only if the menu
    // still exists.
    dismiss(true, [weakThis, handler, row] {
        if (handler)
            handler();
        auto menu = std::static_pointer_cast<PopupMenuController>(weakThis.lock());
        if (menu && menu->m_resultHandler)
            menu->m_resultHandler(row, menu->m_selectedOption);
    });
}

void PopupMenuController::viewDidLayoutSubviews()
{
    KeyCommandTableViewController::viewDidLayoutSubviews();
    // Each layout pass fits the height to the rows as measured and leaves the width as first
    // computed.
    setPreferredContentSize({ preferredContentSize().width, tableView().contentSize().height });
    auto row = validSelection();
    if (m_didScrollToSelection || !row)
        return;
    // Set before the timer fires, so further layout passes within the delay do not schedule a
    // second scroll, and later ones do not undo the user's scrolling.
    m_didScrollToSelection = true;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    m_scrollTimer = platform::RunLoop::main().scheduleTimer(kScrollDelay, [weakThis, row = *row] {
        if (auto menu = std::static_pointer_cast<PopupMenuController>(weakThis.lock()))
            menu->tableView().scrollToRow({ 0, row }, platform::TableViewScrollPosition::Middle, false);
    });
}

void PopupMenuController::viewDidDisappear(bool animated)
{
    KeyCommandTableViewController::viewDidDisappear(animated);
    // Runs whenever the view disappears, with or without a row chosen.
    if (m_dismissedHandler)
        m_dismissedHandler();
}

} // namespace vu
