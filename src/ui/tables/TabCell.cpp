/*
 * Shows one browser tab as a row with a snapshot, two lines of text and a button at the end, and
 * routes three gestures to three separate callbacks. The builder creates the views and the close
 * action; make loads a cell by its registered name, fills it, styles it from the marks and adds
 * the long press. Closures on the views refer to the cell weakly and read the callbacks from it
 * when they fire. Once releaseHandlers has emptied those, the gestures do nothing.
 */
#include "ui/tables/TabCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Registration happens as a side effect of initializing this constant; make finds the class again
// by the same name.
[[maybe_unused]] const bool tabCellRegistered = registerCellNib<TabCell>("TabCell");

constexpr double kTabLongPressDuration = 0.4;
constexpr double kActiveBorderWidth = 3;
constexpr double kSeparatorIndent = 108;
// The picture is the tab's page snapshot, far larger than a row: it is shown scaled down into a
// box that ends where the row's texts and separator begin. The snapshot is a square of the page's
// top left and the box is wide: the box shows the square's top, where a page's title and heading
// stand (its middle is often blank on a page of text).
constexpr platform::Size kPictureSize { 88, 36 };

} // namespace

std::shared_ptr<platform::View> TabCell::instantiateNib()
{
    auto cell = std::make_shared<TabCell>();
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto url = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto close = addConstrainedSubview(content, std::make_shared<platform::Button>());
    makeSizeConstraint(*icon, LayoutAttribute::Width, kPictureSize.width, "pictureWidth");
    makeSizeConstraint(*icon, LayoutAttribute::Height, kPictureSize.height, "pictureHeight");
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFillTop);
    // Filling the box makes the picture larger than it: a square snapshot scaled to the 88 point
    // width is also 88 high, so 52 points hang below the 36 point box and have to be cut off.
    icon->setClipsToBounds(true);
    // Needed before any layout has run, because make takes the corner radius from this frame: 28 /
    // 2 = 14 gives a circle.
    close->setFrame({ {}, { 28, 28 } });
    close->setImage(firstAvailableImage({ "xmark.circle.fill" }));
    url->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    url->setTextColor(platform::Color::secondaryLabel());
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 12);
    pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*url, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*url, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    pinAttribute(*close, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // The texts end before the close button, which keeps its size: a long title or address is
    // shortened instead of running under the button.
    pinAttribute(*title, LayoutAttribute::Right, *close, LayoutAttribute::Left, -8);
    // Tied to the title's right edge, so the address takes over the title's 8 point gap to the
    // button.
    pinAttribute(*url, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    pinAttribute(*close, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // A strong pointer here would close a circle from the cell through its views and the button
    // back to the cell.
    std::weak_ptr<platform::Responder> weakCell = cell;
    close->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        auto cell = std::static_pointer_cast<TabCell>(weakCell.lock());
        if (cell && cell->m_closeHandler)
            cell->m_closeHandler();
    });
    cell->setLabel(title);
    cell->m_iconView = icon;
    cell->m_closeButton = close;
    cell->m_urlLabel = url;
    return cell;
}

std::shared_ptr<TableViewCell> TabCell::make(std::string title, std::string address, std::shared_ptr<platform::Image> icon, Marks marks,
    Handler closeHandler, Handler selectHandler, MenuHandler menuHandler)
{
    auto cell = std::dynamic_pointer_cast<TabCell>(loadFromNib("TabCell"));
    // The plain cell returned here has none of the three callbacks, so a tap on it does nothing.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    cell->urlLabel()->setText(std::move(address));
    cell->m_selectHandler = std::move(selectHandler);
    cell->m_closeHandler = std::move(closeHandler);
    cell->m_menuHandler = std::move(menuHandler);
    auto& iconView = *cell->iconView();
    iconView.setImage(std::move(icon));
    iconView.setCornerRadius(7);
    // The thin grey border is the look of a tab without marks; the marks below replace its colour
    // or width.
    iconView.setBorderColor(platform::Color::secondaryLabel());
    iconView.setBorderWidth(0.5);
    auto& close = *cell->closeButton();
    close.setCornerRadius(close.frame().width() / 2);
    // The order decides the border colour when several marks apply.
    if (marks.isPinned) {
        // With interaction off, a tap cannot trigger the close action, although the close handler
        // stays stored. The button now serves as a mark only.
        close.setUserInteractionEnabled(false);
        close.setImage(firstAvailableImage({ "pin.circle.fill" }));
        close.setTintColor(std::nullopt);
        iconView.setBorderColor(marks.pinnedColor.value_or(platform::Color::secondaryLabel()));
    }
    if (marks.isPrivate)
        iconView.setBorderColor(platform::Color::systemRed());
    if (marks.isActive) {
        iconView.setBorderWidth(kActiveBorderWidth);
        // Pinned tabs keep the colour set so far. For example, pinned, private and active gives a
        // red border 3 points wide, while private and active without the pin ends in the active
        // colour, which replaces the red.
        if (!marks.isPinned)
            iconView.setBorderColor(marks.activeColor.value_or(platform::Color::secondaryLabel()));
    }
    // The positive left value also switches on the adjustment in TableViewCell::layoutSubviews,
    // which moves the separator to the leftmost label. The picture's 88 points and the 12 point
    // gap put that label 100 points right of the margin.
    cell->setSeparatorInset({ 0, kSeparatorIndent, 0, 0 });
    std::weak_ptr<platform::Responder> weakCell = cell;
    // Added to a freshly loaded cell. Calling this twice for one cell would give it two
    // recognizers and open the menu twice.
    auto press = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress, [weakCell](platform::GestureRecognizer& recognizer) {
        if (auto cell = std::static_pointer_cast<TabCell>(weakCell.lock()))
            cell->menuGesture(recognizer);
    });
    press->setMinimumPressDuration(kTabLongPressDuration);
    cell->addGestureRecognizer(std::move(press));
    return cell;
}

void TabCell::menuGesture(platform::GestureRecognizer& recognizer)
{
    // A long press goes on reporting states while the finger moves and lifts; reacting to the
    // first alone opens the menu once per press. The cell passes itself as the row the menu
    // belongs to.
    if (recognizer.state() == platform::GestureRecognizer::State::Began && m_menuHandler)
        m_menuHandler(*this);
}

void TabCell::select(TableViewController&, bool)
{
    // The editing flag is ignored, so a tap selects the tab in either mode.
    if (m_selectHandler)
        m_selectHandler();
}

void TabCell::releaseHandlers()
{
    // The base class drops the delete handler, which this class cannot reach directly.
    TableViewCell::releaseHandlers();
    m_selectHandler = nullptr;
    m_closeHandler = nullptr;
    m_menuHandler = nullptr;
}

} // namespace vu
