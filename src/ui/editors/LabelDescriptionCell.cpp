/*
 * Builds a row with a title above a dimmer description, both running to the right margin. The
 * general make fills the two labels of a cell loaded by its registered name, and
 * makeForSitePattern splits a filter text into host and path and passes them to make as title and
 * description.
 */
#include "ui/editors/LabelDescriptionCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>

namespace vu {

namespace {

[[maybe_unused]] const bool labelDescriptionCellRegistered = registerCellNib<LabelDescriptionCell>("LabelDescriptionCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> LabelDescriptionCell::instantiateNib()
{
    auto cell = std::make_shared<LabelDescriptionCell>();
    auto& content = cell->contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    detail->setTextColor(platform::Color::secondaryLabel());
    pinToTitleColumn(*title, content);
    pinAttribute(*detail, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    for (auto* label : { title.get(), detail.get() })
        pinAttribute(*label, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*detail, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    // Closes the chain of pins from the top margin through both labels to the bottom margin, so
    // the height of the content can follow the texts.
    pinAttribute(*detail, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
    cell->setLabel(title);
    cell->m_detail = detail;
    return cell;
}

std::shared_ptr<CollectionCell> LabelDescriptionCell::make(std::string title, std::string description, int numberOfLines)
{
    auto cell = std::dynamic_pointer_cast<LabelDescriptionCell>(loadFromNib("LabelDescriptionCell"));
    if (!cell)
        return std::make_shared<CollectionCell>();
    cell->label()->setText(std::move(title));
    cell->detail()->setText(std::move(description));
    cell->detail()->setNumberOfLines(numberOfLines);
    return cell;
}

std::shared_ptr<CollectionCell> LabelDescriptionCell::makeForSitePattern(const platform::Dictionary& record)
{
    auto* filter = platform::find(record, "filter");
    if (!filter || !filter->isString())
        return std::make_shared<CollectionCell>();
    std::string_view rest = *filter->string();
    // Drops the first four characters, the length of "*://", without comparing them:
    // "*://host/path" leaves "host/path". The minimum keeps the cut within a shorter filter, which
    // leaves an empty text.
    rest.remove_prefix(std::min<std::size_t>(4, rest.size()));
    auto slash = rest.find('/');
    auto host = rest.substr(0, slash);
    // "host/path" gives "host" and "/path", the slash staying with the path. Without a slash the
    // host is the whole rest, and the path needs its own case because substr throws for a start at
    // npos.
    auto path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    auto cell = make(std::string(host), std::string(path), 3);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    return cell;
}

} // namespace vu
