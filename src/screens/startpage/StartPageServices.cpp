/*
 * Registers how the start page list is made, so code using the maker table can open it without
 * knowing its class.
 */
#include "screens/startpage/StartPageServices.h"

#include "ui/shell/CommandScreenMakers.h"
#include "screens/startpage/QuickstarterViewController.h"

namespace vu {

void registerStartPageServices()
{
    commandScreenMakers().quickstarter = [](User& user, CommandScreenMakers::OpenURLHandler openURLHandler) {
        return std::make_shared<QuickstarterViewController>(user, std::move(openURLHandler));
    };
}

} // namespace vu
