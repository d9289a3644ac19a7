#pragma once

#include <optional>

namespace platform {

// The desktop's mail composer: whatever application the desktop opens "mailto:" addresses with.
class MailComposer {
public:
    // Whether the desktop has an application for "mailto:" addresses, unless a test said otherwise.
    static bool canSendMail();
    // A fixed answer for tests; nothing asks the desktop again.
    static void setCanSendMailForTesting(std::optional<bool>);
};

} // namespace platform
