/*
 * Presents a group of tabs as a single-line row, with the group's texts anchored at the start and
 * two buttons at the end. The builder creates and wires the views, and make loads a cell by its
 * registered name and fills it. Choosing the row runs the callback given to make, while the edit
 * button runs one that the owner supplies separately afterwards. Both are checked before use and
 * cleared together by releaseHandlers.
 */
#include "ui/tables/TabGroupCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Initializing this constant registers the class; the name has to match the one make loads.
[[maybe_unused]] const bool tabGroupCellRegistered = registerCellNib<TabGroupCell>("TabGroupCell");

constexpr double kGroupSeparatorIndent = 44;

void configure(platform::Button& button, std::shared_ptr<platform::Image> image)
{
    // Starts from the configuration the button already has, so settings not named here survive; a
    // button without one gets the defaults.
    auto configuration = button.configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
    configuration.image = std::move(image);
    button.setConfiguration(std::move(configuration));
}

} // namespace

std::shared_ptr<platform::View> TabGroupCell::instantiateNib()
{
    auto cell = std::make_shared<TabGroupCell>();
    // Icon, name and count from the start of the row; the check mark and the edit button at its end.
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto check = addConstrainedSubview(content, std::make_shared<platform::Button>());
    auto edit = addConstrainedSubview(content, std::make_shared<platform::Button>());
    detail->setTextColor(platform::Color::secondaryLabel());
    // The element type is given explicitly because image view, label and button pointers have no
    // common type to deduce.
    for (platform::View* view : std::initializer_list<platform::View*> { icon.get(), title.get(), detail.get(), check.get(), edit.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 10);
    pinAttribute(*detail, LayoutAttribute::Left, *title, LayoutAttribute::Right, 8);
    pinAttribute(*edit, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // The check mark hangs on the edit button and not the other way round, so hiding it for other
    // groups does not move the edit button.
    pinAttribute(*check, LayoutAttribute::Right, *edit, LayoutAttribute::Left, -8);
    cell->setLabel(title);
    std::weak_ptr<platform::Responder> weakCell = cell;
    // Only the edit button gets an action; the check mark is a button too, but serves as a
    // picture. Until setEditHandler has been called, a tap on edit has no effect.
    edit->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        auto cell = std::static_pointer_cast<TabGroupCell>(weakCell.lock());
        if (cell && cell->m_editHandler)
            cell->m_editHandler();
    });
    cell->m_iconView = icon;
    cell->m_editButton = edit;
    cell->m_checkMark = check;
    cell->m_detailLabel = detail;
    return cell;
}

std::shared_ptr<TabGroupCell> TabGroupCell::make(
    std::string name, std::shared_ptr<platform::Image> icon, bool isCurrent, int tabCount, Handler selectHandler)
{
    auto cell = std::dynamic_pointer_cast<TabGroupCell>(loadFromNib("TabGroupCell"));
    // This cell comes straight from the constructor and not from the builder, so it has no views:
    // label, editButton and the other getters return null. Its type still lets the caller set an
    // edit handler, but the select handler passed in is not stored.
    if (!cell)
        return std::make_shared<TabGroupCell>();
    cell->label()->setText(std::move(name));
    // The count is shown even for an empty group: 3 tabs give "(3)", none give "(0)".
    cell->detailLabel()->setText("(" + std::to_string(tabCount) + ")");
    cell->m_selectHandler = std::move(selectHandler);
    cell->checkMark()->setHidden(!isCurrent);
    configure(*cell->editButton(), firstAvailableImage({ "square.and.pencil.circle", "pencil.circle" }));
    configure(*cell->checkMark(), firstAvailableImage({ "checkmark" }));
    cell->iconView()->setImage(std::move(icon));
    // A left inset above zero lets the base class move the separator to the first label during
    // layout.
    cell->setSeparatorInset({ 0, kGroupSeparatorIndent, 0, 0 });
    return cell;
}

void TabGroupCell::select(TableViewController&, bool)
{
    if (m_selectHandler)
        m_selectHandler();
}

void TabGroupCell::releaseHandlers()
{
    // The edit handler is cleared here as well, although it was set outside make. The base call
    // drops the delete handler.
    TableViewCell::releaseHandlers();
    m_selectHandler = nullptr;
    m_editHandler = nullptr;
}

} // namespace vu
