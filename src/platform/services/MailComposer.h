#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A mail as the desktop's mail program is asked to compose it; the user sends it from there.
struct MailMessage {
    std::vector<std::string> recipients;
    std::optional<std::string> subject;
    std::optional<std::string> body;
    // Files of the app's own, which the mail program reads once its composer opens.
    std::vector<std::filesystem::path> attachments;
};

// The desktop's mail composer: whatever application the desktop opens "mailto:" addresses with,
// reached through xdg-email.
class MailComposer {
public:
    // Whether the desktop has an application for "mailto:" addresses, unless a test said otherwise.
    static bool canSendMail();
    // A fixed answer for tests; nothing asks the desktop again.
    static void setCanSendMailForTesting(std::optional<bool>);

    // The arguments of xdg-email for the message, the program's name first. Every text goes in as
    // the value of its option, never as an option of its own: a recipient that begins with "-"
    // is left out.
    static std::vector<std::string> arguments(const MailMessage&);
    // Starts xdg-email (from PATH, without a shell) with those arguments; false when it could
    // not be started. It runs on by itself; its end is collected in the background.
    static bool compose(const MailMessage&);
    // Waits until every xdg-email started so far has ended (tests).
    static void waitForComposersForTesting();
};

} // namespace platform
