/*
 * Builds and runs a filter row with two popup choices, an operator and a detail that may show a
 * picture. The views are assembled first, then make() fills in the values and updateDetail() draws
 * the detail at the stored index. A pick in the detail popup changes that index, redraws and
 * reports; an operator change goes straight to report(). Both paths end in the same handler.
 */
#include "ui/tables/FilterPopupPopupCell.h"

#include "foundation/rules/ListEditing.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Runs during static initialisation; the name must match the one make() passes to loadFromNib().
[[maybe_unused]] const bool filterPopupPopupCellRegistered = registerCellNib<FilterPopupPopupCell>("FilterPopupPopupCell");

constexpr double kFilterPopupIconSide = 24;

} // namespace

std::shared_ptr<platform::View> FilterPopupPopupCell::instantiateNib()
{
    auto cell = std::make_shared<FilterPopupPopupCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto operatorButton = addOperatorButton(*cell);
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto detail = addConstrainedSubview(content, makePopupButton());
    pinAttribute(*label, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*detail, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*detail, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*icon, LayoutAttribute::Right, *detail, LayoutAttribute::Left, -4);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // Height follows width, so the single width constraint below makes the icon a 24 by 24 square.
    pinAttribute(*icon, LayoutAttribute::Height, *icon, LayoutAttribute::Width);
    pinAttribute(*operatorButton, LayoutAttribute::Right, *icon, LayoutAttribute::Left, -8);
    cell->m_aspectIconConstraint = makeSizeConstraint(*icon, LayoutAttribute::Width, kFilterPopupIconSide, "aspectIcon");
    // The button belongs to the cell, so a strong capture in its action would form a cycle that
    // keeps both alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    detail->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterPopupPopupCell>(weakCell.lock()))
            cell->detailAction(static_cast<platform::Button&>(sender));
    });
    cell->setLabel(label);
    cell->m_detailButton = detail;
    cell->m_iconView = icon;
    return cell;
}

std::shared_ptr<TableViewCell> FilterPopupPopupCell::make(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
    std::vector<std::string> detailValues, std::optional<std::vector<PopupIcon>> detailIcons, int detailIndex, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterPopupPopupCell>(loadFromNib("FilterPopupPopupCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    cell->m_detailValues = std::move(detailValues);
    cell->m_detailIcons = std::move(detailIcons);
    cell->setOperators(std::move(operatorValues), operatorIndex);
    cell->m_selectedDetailIndex = detailIndex;
    cell->updateDetail();
    cell->m_resultHandler = std::move(resultHandler);
    // The member is tested because the parameter has been moved from. Without icons the image view
    // is no longer held at 24 points wide.
    if (cell->m_detailIcons)
        cell->iconView()->setCornerRadius(7);
    else
        cell->m_aspectIconConstraint->setActive(false);
    return cell;
}

// An index outside the details clears the title, and one without a picture clears the image. An
// icon given as a name is no picture here: if entry 0 is a name and entry 1 a picture, index 0
// leaves the image empty.
void FilterPopupPopupCell::updateDetail()
{
    std::optional<std::string> title;
    if (isPosition(m_detailValues, m_selectedDetailIndex))
        title = m_detailValues[static_cast<std::size_t>(m_selectedDetailIndex)];
    detailButton()->setTitle(std::move(title));
    std::shared_ptr<platform::Image> image;
    if (m_detailIcons && isPosition(*m_detailIcons, m_selectedDetailIndex)) {
        if (auto* picture = std::get_if<std::shared_ptr<platform::Image>>(&(*m_detailIcons)[static_cast<std::size_t>(m_selectedDetailIndex)]))
            image = *picture;
    }
    iconView()->setImage(std::move(image));
}

void FilterPopupPopupCell::detailAction(platform::Button& sender)
{
    std::vector<PopupItem> items;
    // Items keep the order of the details, so the chosen row is the detail index. The icon list
    // may be shorter: with three details and two icons, the third item has only a title.
    for (std::size_t index = 0; index < m_detailValues.size(); ++index) {
        auto item = PopupItem::titled(m_detailValues[index]);
        if (m_detailIcons && index < m_detailIcons->size()) {
            auto& icon = (*m_detailIcons)[index];
            if (auto* name = std::get_if<std::string>(&icon))
                item.icon = std::vector { *name };
            else if (auto* picture = std::get_if<std::shared_ptr<platform::Image>>(&icon))
                item.image = *picture;
        }
        items.push_back(std::move(item));
    }
    // The index is stored before the redraw and the report because both read it.
    presentPopup(sender, std::move(items), m_selectedDetailIndex, [](FilterOperatorCell& base, int row) {
        auto& cell = static_cast<FilterPopupPopupCell&>(base);
        cell.m_selectedDetailIndex = row;
        cell.updateDetail();
        cell.report();
    });
}

void FilterPopupPopupCell::reportOperatorChange()
{
    report();
}

void FilterPopupPopupCell::report()
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), m_selectedDetailIndex);
}

// Dropping the handler frees what it captured; later choices still redraw the row but are no
// longer reported.
void FilterPopupPopupCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
