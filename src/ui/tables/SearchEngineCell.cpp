/*
 * Builds a row whose check button carries a state of its own, either as an on/off toggle or as a
 * one-way choice. The class registers its view builder under a name, and makeCell loads a cell by
 * that name, fills the views and sets the first state. A tap travels from the button's closure to
 * checkAction, which updates the button and then passes the new state to the check handler. The
 * button's selected flag is the only record of that state; the cell itself remembers just which of
 * the two modes applies.
 */
#include "ui/tables/SearchEngineCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// The variable exists for its initializer, which registers the class when static objects are set
// up. The name must stay equal to the one makeCell passes to loadFromNib.
[[maybe_unused]] const bool registered = registerCellNib<SearchEngineCell>("SearchEngineCell");

using platform::LayoutAttribute;

constexpr double kSearchEngineIconSide = 24;

} // namespace

std::shared_ptr<platform::View> SearchEngineCell::instantiateNib()
{
    auto cell = std::make_shared<SearchEngineCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();

    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    button->setImage(platform::Image::systemImage("circle"), platform::ControlState::Normal);
    button->setImage(platform::Image::systemImage("checkmark.circle.fill"), platform::ControlState::Selected);
    pinAttribute(*button, LayoutAttribute::Left, margins, LayoutAttribute::Left);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The closure lives in a button inside the cell's own view tree, so it holds the cell weakly;
    // a strong pointer would make the cell keep itself alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<SearchEngineCell>(weakCell.lock()))
            cell->checkAction();
    });

    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    makeSizeConstraint(*icon, LayoutAttribute::Width, kSearchEngineIconSide, "iconWidth");
    makeSizeConstraint(*icon, LayoutAttribute::Height, kSearchEngineIconSide, "iconHeight");
    pinAttribute(*icon, LayoutAttribute::Left, *button, LayoutAttribute::Right, 12);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);

    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto shortcut = addConstrainedSubview(content, std::make_shared<platform::Label>());
    detail->setTextColor(platform::Color::secondaryLabel());
    detail->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    shortcut->setTextColor(platform::Color::secondaryLabel());
    shortcut->setTextAlignment(platform::TextAlignment::Right);
    pinAttribute(*shortcut, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    pinAttribute(*shortcut, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // Title and detail share both edges: they start 12 points after the icon and stop 8 points
    // before the shortcut, so their lines stay aligned whatever the shortcut's width.
    for (auto* label : { title.get(), detail.get() }) {
        pinAttribute(*label, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 12);
        pinAttribute(*label, LayoutAttribute::Right, *shortcut, LayoutAttribute::Left, -8);
    }
    // This vertical chain runs from the top margin through the title, a 2 point gap and the detail
    // to the bottom margin, tying the height between the margins to the two texts.
    pinAttribute(*title, LayoutAttribute::Top, margins, LayoutAttribute::Top);
    pinAttribute(*detail, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    pinAttribute(*detail, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);

    // The cell keeps weak pointers to these views. The view tree owns them, so the getters return
    // null once a view has left it and nothing else holds it.
    cell->setLabel(title);
    cell->m_detailLabel = detail;
    cell->m_shortcutLabel = shortcut;
    cell->m_iconView = icon;
    cell->m_checkButton = button;
    return cell;
}

std::shared_ptr<CollectionCell> SearchEngineCell::makeCell(std::string title, std::string detail,
    std::optional<std::string> shortcutText, std::shared_ptr<platform::Image> image, bool isToggle, bool isSelected)
{
    auto cell = std::dynamic_pointer_cast<SearchEngineCell>(loadFromNib("SearchEngineCell"));
    // The cast also gives null for a cell of another class. The fallback cell carries none of the
    // arguments.
    if (!cell)
        return std::make_shared<CollectionCell>();
    cell->label()->setText(std::move(title));
    cell->detailLabel()->setText(std::move(detail));
    cell->shortcutLabel()->setText(shortcutText.value_or(""));
    cell->iconView()->setImage(std::move(image));
    cell->m_isToggle = isToggle;
    cell->checkButton()->setSelected(isSelected);
    cell->setSeparatorInset({ 0, 92, 0, 0 });
    return cell;
}

void SearchEngineCell::setChecked(bool checked)
{
    // Changes the mark without running the check handler, unlike checkAction, so an owner can set
    // the state from code without getting a report of its own change.
    checkButton()->setSelected(checked);
}

void SearchEngineCell::checkAction()
{
    auto& button = *checkButton();
    button.setSelected(m_isToggle ? !button.isSelected() : true);
    // The button is updated first, so the handler receives the state after the tap. Without a
    // handler the mark still changes.
    if (checkHandler())
        checkHandler()(button.isSelected());
}

} // namespace vu
