/*
 * Builds a table row that shows one chosen value, with or without a picture, and opens a popup
 * menu to change it. instantiateNib() lays out icon, title and value in one general form, and
 * make() then adapts that layout to the row: no icons, icons with a title, or icons alone.
 * select() turns the values into menu items, and the chosen row comes back through chose(), which
 * updates the display before telling the handler.
 */
#include "ui/tables/PopupCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool popupCellRegistered = registerCellNib<PopupCell>("PopupCell");

using platform::LayoutAttribute;

// Strips spaces and tabs at both ends; line breaks and inner blanks stay. A text of blanks alone
// becomes empty.
std::string trimmedHorizontally(std::string_view text)
{
    auto isBlank = [](char character) { return character == ' ' || character == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The title ends before the value, a tie our layout meets by placing the title: the title of one
// point would then stretch up to the value standing at its own width at the row's end. In a row
// whose value takes the whole width the tie is turned round, so the value starts after the
// title and fills the rest.
void startValueAfterTitle(platform::Label& title, platform::Label& detail)
{
    auto* content = title.superview();
    if (!content)
        return;
    std::shared_ptr<platform::LayoutConstraint> tie;
    for (auto& constraint : content->constraints()) {
        // Looks for the constraint that has the title's right edge as its first item and the value
        // as its second; one written the other way round is not matched. Without a match the
        // layout stays as it is.
        if (constraint->firstItem() == &title && constraint->firstAttribute() == LayoutAttribute::Right
            && constraint->secondItem() == &detail) {
            tie = constraint;
            break;
        }
    }
    if (!tie)
        return;
    // The old tie is switched off before its reverse is added, so the two do not hold at once.
    tie->setActive(false);
    // Turning the relation round flips the sign of the gap: a title ending at the value plus -8
    // becomes a value starting at the title plus 8.
    pinAttribute(detail, LayoutAttribute::Left, title, LayoutAttribute::Right, -tie->constant());
}

} // namespace

std::shared_ptr<platform::View> PopupCell::instantiateNib()
{
    auto cell = std::make_shared<PopupCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 8);
    // Keeps the icon square by tying its width to its own height.
    auto aspect = platform::LayoutConstraint::make(*icon, LayoutAttribute::Width, platform::LayoutRelation::Equal, icon.get(), LayoutAttribute::Height);
    aspect->setActive(true);
    // The value keeps at least 60 points of width; the constraint has no second item, so 60 is an
    // absolute size.
    auto detailWidth = platform::LayoutConstraint::make(*detail, LayoutAttribute::Width, platform::LayoutRelation::GreaterThanOrEqual,
        nullptr, LayoutAttribute::NotAnAttribute, 1, 60);
    detailWidth->setActive(true);
    cell->m_detailLabel = detail;
    cell->m_iconView = icon;
    // The cell owns these two constraints, so their accessors stay valid after make() has switched
    // them off.
    cell->m_aspectIconConstraint = aspect;
    cell->m_detailWidthConstraint = detailWidth;
    return cell;
}

std::shared_ptr<TableViewCell> PopupCell::make(std::string title, std::vector<std::optional<std::string>> values,
    std::optional<std::vector<PopupIcon>> icons, int selectedIndex, bool disabled, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<PopupCell>(loadFromNib("PopupCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    bool hasIcons = icons.has_value();
    // Must be read before the title is moved into the label, which leaves the string in an
    // unspecified state.
    bool untitled = title.empty();
    cell->label()->setText(std::move(title));
    cell->m_values = std::move(values);
    cell->m_icons = std::move(icons);
    cell->m_disabled = disabled;
    cell->m_selectedIndex = selectedIndex;
    cell->updateDetail();
    cell->m_resultHandler = std::move(resultHandler);
    auto& detail = *cell->detailLabel();
    if (hasIcons) {
        cell->iconView()->setCornerRadius(7);
        if (untitled) {
            // An icon row without title gives the whole width to the chosen value.
            cell->label()->setText(" ");
            setWidth(*cell->label(), 1);
            cell->label()->setContentCompressionResistancePriority(250, platform::LayoutAxis::Horizontal);
            detail.setTextAlignment(platform::TextAlignment::Left);
            detail.setTextColor(platform::Color::label());
            detail.setContentHuggingPriority(250, platform::LayoutAxis::Horizontal);
            // The value is to fill the rest of the row here, so its fixed minimum width is
            // dropped.
            cell->detailWidthConstraint()->setActive(false);
            startValueAfterTitle(*cell->label(), detail);
        }
    } else {
        // The square rule goes first: with it still active, a width of 0 would also demand a
        // height of 0.
        cell->aspectIconConstraint()->setActive(false);
        setWidth(*cell->iconView(), 0);
    }
    if (!disabled)
        cell->showPopupIndicator();
    if (!hasIcons)
        balanceLabelWidths(cell->label(), &detail);
    return cell;
}

void PopupCell::updateDetail()
{
    // An index outside the values, such as -1, is allowed and shows no text.
    bool valid = m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_values.size());
    auto value = valid ? m_values[m_selectedIndex] : std::nullopt;
    detailLabel()->setText(value ? std::optional(trimmedHorizontally(*value)) : std::nullopt);
    std::shared_ptr<platform::Image> image;
    // The icon list has its own bounds check because it may be shorter than the values. An entry
    // that holds a name or nothing leaves the image null, which clears the picture of an earlier
    // choice.
    if (m_icons && m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_icons->size())) {
        if (auto* picture = std::get_if<std::shared_ptr<platform::Image>>(&(*m_icons)[m_selectedIndex]))
            image = *picture;
    }
    iconView()->setImage(std::move(image));
}

void PopupCell::select(TableViewController&, bool)
{
    if (m_disabled)
        return;
    std::vector<PopupItem> items;
    for (std::size_t index = 0; index < m_values.size(); ++index) {
        PopupItem item;
        item.title = m_values[index];
        // Values past the end of the icon list get a menu item without icon, as do entries that
        // hold neither a name nor a picture.
        if (m_icons && index < m_icons->size()) {
            auto& icon = (*m_icons)[index];
            if (auto* name = std::get_if<std::string>(&icon))
                item.icon = std::vector { *name };
            else if (auto* picture = std::get_if<std::shared_ptr<platform::Image>>(&icon))
                item.image = *picture;
        }
        items.push_back(std::move(item));
    }
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The menu's callback holds the cell weakly, so a choice made after the row is gone has no
    // effect.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sharedView(), std::nullopt, *presenter,
        m_selectedIndex, [weakThis](int row, std::optional<int>) {
            if (auto cell = std::static_pointer_cast<PopupCell>(weakThis.lock()))
                cell->chose(row);
        });
}

// Stores the index and redraws before calling the handler, which therefore sees the new
// selectedIndex(). There is no test for an unchanged index, so choosing the same value again is
// reported too.
void PopupCell::chose(int index)
{
    m_selectedIndex = index;
    updateDetail();
    // The new text may need a different width, so the label widths are balanced again, as in
    // make(), for rows without icons.
    if (!m_icons)
        balanceLabelWidths(label(), detailLabel());
    if (m_resultHandler)
        m_resultHandler(index);
}

void PopupCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // Later choices still update the row, but nobody is told.
    m_resultHandler = nullptr;
}

} // namespace vu
