/*
 * Lays out and fills a row with three stacked texts and a filter button at the trailing margin.
 * instantiateNib builds the views, their constraints and the button's action once, without
 * content; make then loads such a cell by its registered name and puts in the texts and the
 * handler. The action reads the handler from the cell at each tap, which is why it can be
 * connected before make has stored one.
 */
#include "ui/tables/CookieCell.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool cookieCellRegistered = registerCellNib<CookieCell>("CookieCell");

} // namespace

std::shared_ptr<platform::View> CookieCell::instantiateNib()
{
    auto cell = std::make_shared<CookieCell>();
    auto& content = cell->contentView();
    auto name = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto date = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto filter = addConstrainedSubview(content, std::make_shared<platform::Button>());
    filter->setImage(firstAvailableImage({ "line.3.horizontal.decrease.circle" }));
    // The name label is left out and keeps its default font and colour, so it stands out from the
    // two lines below it.
    for (auto& label : { detail, date }) {
        label->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
        label->setTextColor(platform::Color::secondaryLabel());
    }
    pinAttribute(*name, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*name, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    // Detail and date hang from the label above them, each 2 points below its bottom edge, so a
    // taller name or detail moves the lines under it down.
    pinAttribute(*detail, LayoutAttribute::Left, *name, LayoutAttribute::Left);
    pinAttribute(*detail, LayoutAttribute::Top, *name, LayoutAttribute::Bottom, 2);
    pinAttribute(*date, LayoutAttribute::Left, *name, LayoutAttribute::Left);
    pinAttribute(*date, LayoutAttribute::Top, *detail, LayoutAttribute::Bottom, 2);
    pinAttribute(*filter, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*filter, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The cell owns the button through its content view, so a strong reference in the action would
    // form a cycle and the cell would never be freed.
    std::weak_ptr<platform::Responder> weakCell = cell;
    filter->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        auto cell = std::static_pointer_cast<CookieCell>(weakCell.lock());
        if (cell && cell->m_filterHandler)
            cell->m_filterHandler();
    });
    cell->setLabel(name);
    cell->m_detail = detail;
    cell->m_dateLabel = date;
    cell->m_filterButton = filter;
    return cell;
}

// A cell that cannot be loaded as a CookieCell is replaced by an empty plain one, so callers get a
// row either way, but without texts or handler. No expiry date means a session cookie, and the
// third line then says so.
std::shared_ptr<TableViewCell> CookieCell::make(
    std::string name, std::string detail, std::optional<platform::Date> expires, FilterHandler filterHandler)
{
    auto cell = std::dynamic_pointer_cast<CookieCell>(loadFromNib("CookieCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(name));
    cell->detail()->setText(std::move(detail));
    cell->dateLabel()->setText(expires ? mediumDateShortTimeText(*expires) : localizedString("SessionCookie"));
    cell->m_filterHandler = std::move(filterHandler);
    return cell;
}

// After this the button can still be tapped, but its action finds no handler and does nothing.
void CookieCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_filterHandler = nullptr;
}

} // namespace vu
