#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
class URL;
}

namespace vu {

class User;

// The fields of a "mailto:" address that a mail takes over: one recipient, the subject and the
// body, each percent-decoded. Other fields (carbon copies, attachments, headers) are dropped.
struct MailtoFields {
    std::string recipient;
    std::optional<std::string> subject;
    std::optional<std::string> body;
    bool operator==(const MailtoFields&) const = default;
};
// Nothing for an address without anything after "mailto:".
std::optional<MailtoFields> mailtoFields(const platform::URL&);

// The app's one mail controller: mail links of pages and documents, downloaded files and shared
// pages become mails in the desktop's mail program, where the user writes and sends them. The
// desktop has no composer of text messages, so pages are never shared by message. Nothing is
// reported back: a mail that cannot be composed ends silently.
class MailSMSShareController {
public:
    static MailSMSShareController& shared();
    // Makes it the mail program of the downloads browser's "send by mail"; the app calls it once at start.
    static void install();

    // Whether text messages can be sent: never on a desktop.
    static constexpr bool canSendText() { return false; }

    // A mail to the address's recipient with its subject and body. Without a mail program the
    // address goes to whichever program the desktop opens such addresses with.
    void composeMailTo(const platform::URL&);
    // A mail with a copy of the file attached, the file's name as subject; nothing without a
    // mail program. An unreadable file gives a mail without attachment.
    void mailFile(User&, const std::filesystem::path&);
    // A mail that shares a page: the body, the subject when given, and a picture of the page
    // attached as "webpage.jpg" when one is given and can be encoded; nothing without a mail
    // program.
    void mailPage(User&, const std::optional<std::string>& subject, const std::string& body,
        const std::shared_ptr<platform::Image>&);
};

// Opens a "mailto:" address with the subject and the body in the desktop's default mail program.
void openMailtoFallback(const std::optional<std::string>& subject, const std::string& body);

} // namespace vu
