#include "platform/services/MailComposer.h"

#include <gio/gio.h>

namespace platform {

namespace {

std::optional<bool>& testingAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

} // namespace

bool MailComposer::canSendMail()
{
    if (auto answer = testingAnswer())
        return *answer;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

void MailComposer::setCanSendMailForTesting(std::optional<bool> answer)
{
    testingAnswer() = answer;
}

} // namespace platform
