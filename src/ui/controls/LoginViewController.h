#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>

namespace vu {

// The sheet in which the person chooses the profile to browse with: the administrator, the
// enabled custom users, and the guest and kiosk profiles where enabled. A chosen user is
// authenticated when the profile asks for it; the sheet then closes and hands the user over.
// It cannot be swiped away or closed from the keyboard: a window needs a user.
class LoginViewController : public TableViewController {
public:
    using LoginHandler = std::function<void(User&)>;

    static std::shared_ptr<LoginViewController> present(platform::ViewController& presenter, LoginHandler);

    LoginViewController();

    void configure() override;
    void buildSections() override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

private:
    void choose(User&);

    LoginHandler m_loginHandler;
};

} // namespace vu
