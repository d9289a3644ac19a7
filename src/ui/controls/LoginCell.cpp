#include "ui/controls/LoginCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"

namespace vu {

namespace {

[[maybe_unused]] const bool loginCellRegistered = registerCellNib<LoginCell>("LoginCell");

} // namespace

std::shared_ptr<platform::View> LoginCell::instantiateNib()
{
    auto cell = std::make_shared<LoginCell>();
    auto avatar = std::make_shared<platform::ImageView>();
    avatar->setFrame({ { 0, 0 }, { 40, 40 } });
    avatar->setCornerRadius(20);
    avatar->setClipsToBounds(true);
    auto label = std::make_shared<platform::Label>();
    auto info = std::make_shared<platform::Label>();
    info->setTextColor(platform::Color::secondaryLabel());
    for (auto& view : std::initializer_list<std::shared_ptr<platform::View>> { avatar, label, info })
        cell->contentView().addSubview(view);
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
