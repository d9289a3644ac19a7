/*
 * Hooks the start page into the command menus: the `quickstarter` slot gets a maker that builds a
 * new controller on each call.
 */
#include "startpage/StartPageServices.h"

#include "commands/menus/CommandScreenMakers.h"
#include "startpage/QuickstarterViewController.h"

namespace vu {

void registerStartPageServices()
{
    commandScreenMakers().quickstarter = [](User& user, CommandScreenMakers::OpenURLHandler openURLHandler) {
        return std::make_shared<QuickstarterViewController>(user, std::move(openURLHandler));
    };
}

} // namespace vu
