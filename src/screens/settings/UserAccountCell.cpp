/*
 * Lays out the row of one user in code and passes its switch and button events on to handlers
 * supplied by the owner. The class is registered under a name at start-up; create() loads a cell
 * by that name, fills its views and then stores the handlers. Events reach the cell through weak
 * references and end in switchAction() or configAction(), which do nothing once releaseHandlers()
 * has run.
 */
#include "screens/settings/UserAccountCell.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// Initialised at program start just for the effect of the call. The name must match the one
// create() loads, or create() falls back to a plain cell.
[[maybe_unused]] const bool userAccountCellRegistered = registerCellNib<UserAccountCell>("UserAccountCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> UserAccountCell::instantiateNib()
{
    auto cell = std::make_shared<UserAccountCell>();
    auto& content = cell->contentView();
    auto avatar = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto name = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto config = addConstrainedSubview(content, std::make_shared<platform::Button>());
    auto toggle = addConstrainedSubview(content, std::make_shared<platform::Switch>());
    // The avatar and the switch hold to the margins, and the other two hang on them: the name
    // starts 12 after the avatar, and the button ends 12 before the switch, hence the negative
    // constant.
    pinAttribute(*avatar, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*name, LayoutAttribute::Left, *avatar, LayoutAttribute::Right, 12);
    pinAttribute(*toggle, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*config, LayoutAttribute::Right, *toggle, LayoutAttribute::Left, -12);
    for (auto* view : std::initializer_list<platform::View*> { avatar.get(), name.get(), config.get(), toggle.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The cell owns these controls through its content view, so a strong capture in their actions
    // would form a cycle and keep the cell alive for good.
    std::weak_ptr<platform::Responder> weakCell = cell;
    toggle->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<UserAccountCell>(weakCell.lock()))
            cell->switchAction();
    });
    config->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<UserAccountCell>(weakCell.lock()))
            cell->configAction();
    });
    cell->setLabel(name);
    cell->m_avatarView = avatar;
    cell->m_configButton = config;
    cell->m_switchButton = toggle;
    return cell;
}

std::shared_ptr<TableViewCell> UserAccountCell::create(std::string name, std::shared_ptr<platform::Image> image,
    bool isOn, ResultHandler resultHandler, ConfigHandler configHandler)
{
    auto cell = std::dynamic_pointer_cast<UserAccountCell>(loadFromNib("UserAccountCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(name));
    // The handlers are still empty at this point, so setting the initial state can't be reported
    // to the owner as a change.
    cell->switchButton()->setOn(isOn);
    cell->avatarView()->setImage(std::move(image));
    cell->configButton()->setCornerRadius(8);
    cell->configButton()->setTitle(localizedString("Configure"));
    cell->m_resultHandler = std::move(resultHandler);
    cell->m_configHandler = std::move(configHandler);
    return cell;
}

void UserAccountCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
    m_configHandler = nullptr;
}

void UserAccountCell::switchAction()
{
    if (m_resultHandler)
        m_resultHandler(switchButton()->isOn());
}

void UserAccountCell::configAction()
{
    if (m_configHandler)
        m_configHandler();
}

} // namespace vu
