/*
 * Turns a message into an xdg-email command line, starts it as a child process and returns without
 * waiting for it. Started children are kept in one process-wide list, which a successful start
 * first clears of ended ones and the wait for tests empties. Whether mail can be sent is a
 * separate question, answered by the test's override or else by GIO's default handler for the
 * scheme; composing does not ask it.
 */
#include "platform/services/MailComposer.h"

#include "platform/foundation/backend/GLibPointers.h"

#include <gio/gio.h>


namespace platform {

namespace {

std::optional<bool>& testingAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

using Subprocess = GObjectPtr<GSubprocess>;

// The composers started so far and still running. GIO collects a child's end on its own worker
// thread, so nothing here has to wait for one.
std::vector<Subprocess>& runningComposers()
{
    static std::vector<Subprocess> composers;
    return composers;
}

void forgetEndedComposers()
{
    // GIO gives no identifier once it has seen the child end, so a null one marks an entry to
    // drop.
    std::erase_if(runningComposers(), [](const Subprocess& process) {
        return !g_subprocess_get_identifier(process.get());
    });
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

std::vector<std::string> MailComposer::arguments(const MailMessage& message)
{
    std::vector<std::string> arguments { "xdg-email", "--utf8" };
    // A subject that is set but empty is still passed; only an unset one is left out.
    if (message.subject)
        arguments.insert(arguments.end(), { "--subject", *message.subject });
    if (message.body)
        arguments.insert(arguments.end(), { "--body", *message.body });
    for (auto& file : message.attachments)
        arguments.insert(arguments.end(), { "--attach", file.string() });
    for (auto& recipient : message.recipients) {
        if (!recipient.empty() && !recipient.starts_with('-'))
            arguments.push_back(recipient);
    }
    return arguments;
}

bool MailComposer::compose(const MailMessage& message)
{
    auto arguments = MailComposer::arguments(message);
    // Points into the strings of `arguments`, which must stay unchanged until the child is
    // started; the null ends the array.
    std::vector<const gchar*> vector;
    for (auto& argument : arguments)
        vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    auto process = Subprocess::adopt(g_subprocess_newv(vector.data(), G_SUBPROCESS_FLAGS_NONE, nullptr));
    if (!process)
        return false;
    forgetEndedComposers();
    runningComposers().push_back(std::move(process));
    return true;
}

void MailComposer::waitForComposersForTesting()
{
    for (auto& process : runningComposers())
        g_subprocess_wait(process.get(), nullptr, nullptr);
    runningComposers().clear();
}

} // namespace platform
