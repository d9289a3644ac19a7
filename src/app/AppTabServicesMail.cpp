// Accounts and mail: the app's mail controller takes the mail links of pages.
#include "app/AppTabServices.h"

#include "screens/share/MailSMSShareController.h"
#include "platform/services/MailComposer.h"

namespace vu {

bool AppTabServices::composeMailTo(const platform::URL& url, platform::ViewController*)
{
    // Without a mail program the tab hands the address over itself and says when nothing took it.
    if (!platform::MailComposer::canSendMail())
        return false;
    MailSMSShareController::shared().composeMailTo(url);
    return true;
}

} // namespace vu
