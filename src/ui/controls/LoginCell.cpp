#include "ui/controls/LoginCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

constexpr double kLoginAvatarSize = 40;

[[maybe_unused]] const bool loginCellRegistered = registerCellNib<LoginCell>("LoginCell");

} // namespace

std::shared_ptr<platform::View> LoginCell::instantiateNib()
{
    auto cell = std::make_shared<LoginCell>();
    auto& content = cell->contentView();
    // The picture at the row's start, the name and the kind beside it: each label has the room
    // its text needs, so no name is cut to an ellipsis.
    auto avatar = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto info = addConstrainedSubview(content, std::make_shared<platform::Label>());
    makeSizeConstraint(*avatar, LayoutAttribute::Width, kLoginAvatarSize, "avatarWidth");
    makeSizeConstraint(*avatar, LayoutAttribute::Height, kLoginAvatarSize, "avatarHeight");
    avatar->setCornerRadius(kLoginAvatarSize / 2);
    avatar->setClipsToBounds(true);
    info->setTextColor(platform::Color::secondaryLabel());
    info->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    pinAttribute(*avatar, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*avatar, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The picture within the row's margins decides the row's height: centred alone, it left a
    // row as high as a plain one, and the pictures of neighbouring rows touched. Below
    // required, so that a row given another height keeps the picture centred.
    for (auto attribute : { LayoutAttribute::Top, LayoutAttribute::Bottom }) {
        auto edge = platform::LayoutConstraint::make(
            *avatar, attribute, platform::LayoutRelation::Equal, &content.layoutMarginsGuide(), attribute);
        edge->setPriority(platform::kLayoutPriorityRequired - 1);
        edge->setActive(true);
    }
    pinAttribute(*label, LayoutAttribute::Left, *avatar, LayoutAttribute::Right, 12);
    pinAttribute(*label, LayoutAttribute::Bottom, content, LayoutAttribute::CenterY);
    pinAttribute(*info, LayoutAttribute::Left, *label, LayoutAttribute::Left);
    pinAttribute(*info, LayoutAttribute::Top, content, LayoutAttribute::CenterY);
    cell->setLabel(label);
    cell->m_infoLabel = info;
    cell->m_avatarView = avatar;
    return cell;
}

std::shared_ptr<TableViewCell> LoginCell::make(
    const std::string& name, const std::string& kind, std::shared_ptr<platform::Image> avatar, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<LoginCell>(loadFromNib("LoginCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(name);
    cell->infoLabel()->setText(kind);
    cell->avatarView()->setImage(std::move(avatar));
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void LoginCell::select(TableViewController&, bool)
{
    if (m_resultHandler)
        m_resultHandler();
}

void LoginCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
