/*
 * Puts a modal sheet over whatever the presenter already shows, lists the users who may be chosen
 * and hands the chosen one to the caller's handler. The handler is stored before the sheet
 * appears; a row's tap leads to choose, which authenticates, dismisses the sheet and then calls
 * the handler. Rows and callbacks hold the screen weakly but refer to User objects directly, so
 * those objects must outlive the sheet.
 */
#include "ui/controls/LoginViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationController.h"
#include "ui/controls/LoginCell.h"
#include "users/AdminUser.h"
#include "users/GuestUser.h"
#include "users/KioskUser.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <algorithm>

namespace vu {

namespace {

// A sheet that must not be swiped away.
class StaysOnScreen final : public platform::AdaptivePresentationControllerDelegate {
public:
    bool presentationControllerShouldDismiss(platform::PresentationController&) override { return false; }
};

// The sheet gets this delegate as a plain pointer, so it must outlive every sheet. It has no
// state, and one static instance serves them all.
StaysOnScreen& staysOnScreen()
{
    static StaysOnScreen delegate;
    return delegate;
}

} // namespace

LoginViewController::LoginViewController()
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
}

std::shared_ptr<LoginViewController> LoginViewController::present(platform::ViewController& presenter, LoginHandler loginHandler)
{
    auto screen = std::make_shared<LoginViewController>();
    screen->setTitle(localizedString("SelectUser"));
    screen->m_loginHandler = std::move(loginHandler);
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ screen });
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    navigation->presentationController().setDelegate(&staysOnScreen());
    // Walks to the topmost presented controller, since one that already presents another cannot
    // present the sheet itself.
    auto* target = &presenter;
    while (auto* presented = target->presentedViewController())
        target = presented;
    target->present(navigation, true);
    return screen;
}

void LoginViewController::configure()
{
    setOptimalPreferredWidth(400.0);
}

std::vector<std::shared_ptr<platform::KeyCommand>> LoginViewController::keyCommands()
{
    // Escape and Command-W would close the sheet without a user, which no window can do with.
    auto commands = TableViewController::keyCommands();
    // Escape goes whatever its modifiers; W goes only with Command alone, so a base command such
    // as Shift-Command-W would stay.
    std::erase_if(commands, [](auto& command) {
        return command->input() == platform::kKeyInputEscape
            || (command->input() == "w" && command->modifierFlags() == platform::kKeyModifierCommand);
    });
    return commands;
}

void LoginViewController::buildSections()
{
    auto& manager = UserManager::shared();
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Capturing the reference parameter binds to the User itself, so the handler stays usable
    // after this lambda returns. The weak screen reference avoids a cycle of screen, row and
    // handler.
    auto row = [&](User& user, std::string kind) {
        return LoginCell::make(user.name(), kind, user.avatarImage(), [weakSelf, &user] {
            if (auto self = std::static_pointer_cast<LoginViewController>(weakSelf.lock()))
                self->choose(user);
        });
    };
    int section = addSection();
    addCell(row(manager.adminUser(), localizedString("AdminUser")), section);
    if (!manager.users().empty()) {
        section = addSection();
        for (auto& user : manager.users()) {
            if (user->isEnabled())
                addCell(row(*user, user->typeTitle()), section);
        }
    }
    bool guest = manager.guestUser().isEnabled();
    bool kiosk = manager.kioskUser().isEnabled();
    if (guest || kiosk) {
        section = addSection();
        if (guest)
            addCell(row(manager.guestUser(), localizedString("GuestUser")), section);
        if (kiosk)
            addCell(row(manager.kioskUser(), localizedString("KioskUser")), section);
    }
}

// Any result but authenticated leaves the sheet open, so another row can be tapped. The login
// handler runs in the dismissal's completion, once the sheet is out of the way of anything it
// presents.
void LoginViewController::choose(User& user)
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    user.authenticate(this, "app", [weakSelf, &user](AuthenticationResult result) {
        if (result != AuthenticationResult::authenticated)
            return;
        auto self = std::static_pointer_cast<LoginViewController>(weakSelf.lock());
        if (!self)
            return;
        self->dismiss(true, [weakSelf, &user] {
            auto self = std::static_pointer_cast<LoginViewController>(weakSelf.lock());
            if (self && self->m_loginHandler)
                self->m_loginHandler(user);
        });
    });
}

} // namespace vu
