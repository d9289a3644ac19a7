/*
 * Turns mailto links, files and web pages into messages for the system's mail composer. Each
 * composing method first asks whether mail can be sent: if not, a link is handed to the system to
 * open, while a file or page is dropped silently. Attachments are first written to a "Mail" folder
 * inside the user's temporary folder, and the message carries just their paths. install() hooks
 * file mailing into the downloads screens, and openMailtoFallback() goes by a mailto address
 * without the composer.
 */
#include "screens/share/MailSMSShareController.h"

#include "models/accounts/UserTemporaryFolder.h"
#include "screens/share/ShareSheet.h"
#include "screens/downloads/DownloadsInterface.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"

#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

constexpr std::string_view kPagePictureFileName = "webpage.jpg";
constexpr double kPagePictureQuality = 0.75;

// The value of a "name=value" field, decoded; nothing when it is of another name or cannot be
// decoded.
std::optional<std::string> fieldValue(std::string_view field, std::string_view prefix)
{
    // The prefix must be given in lower case with its "=". Only the name part is lowercased for
    // the comparison, so "Subject=Hi" matches "subject=" and yields "Hi" with its case intact. A
    // field shorter than the prefix simply fails to match.
    if (!platform::lowercased(field.substr(0, prefix.size())).starts_with(prefix))
        return std::nullopt;
    return platform::percentDecode(field.substr(prefix.size()));
}

// A folder of the user's own for the files of one mail; the mail program reads them after we
// have handed the mail over, so they stay until the next mail or the temporary folder's clean-up.
std::optional<std::filesystem::path> attachmentFolder(const User& user)
{
    auto folder = userTemporaryFolder(user);
    if (!folder)
        return std::nullopt;
    auto mail = *folder / "Mail";
    std::error_code error;
    std::filesystem::remove_all(mail, error);
    // create_directory also returns false when the folder already exists. If the removal above
    // failed, the result is therefore no folder at all, and leftovers of an earlier mail don't mix
    // with the new one.
    if (!std::filesystem::create_directory(mail, error))
        return std::nullopt;
    return mail;
}

std::optional<std::filesystem::path> writeAttachment(const User& user, const std::string& fileName, const platform::Data& bytes)
{
    // Every call empties the folder, so a message can carry one file written this way; a second
    // call would delete the first.
    auto folder = attachmentFolder(user);
    if (!folder || fileName.empty())
        return std::nullopt;
    auto path = *folder / fileName;
    if (!platform::writeFileAtomically(path, bytes))
        return std::nullopt;
    return path;
}

std::optional<platform::Data> jpegOfImage(const platform::Image& image)
{
    auto pixels = platform::bitmapForImage(image, image.scale());
    if (!pixels)
        return std::nullopt;
    auto jpeg = platform::encodeJPEG(**pixels, kPagePictureQuality);
    if (!jpeg)
        return std::nullopt;
    return std::move(*jpeg);
}

} // namespace

// Splits at the first "?" and then at each "&". From "x?Subject=A%20B&cc=y" come the recipient "x"
// and the subject "A B"; cc is ignored, as are all fields but subject and body. Only an empty
// specifier gives nothing.
std::optional<MailtoFields> mailtoFields(const platform::URL& url)
{
    auto specifier = url.resourceSpecifier();
    if (specifier.empty())
        return std::nullopt;
    MailtoFields fields;
    auto question = specifier.find('?');
    // Without a "?" the position is npos and the whole text is the recipient. If it can't be
    // decoded, it is used as written.
    std::string_view recipient = std::string_view(specifier).substr(0, question);
    // RFC 6068 percent-encodes the address like every other field.
    fields.recipient = platform::percentDecode(recipient).value_or(std::string(recipient));
    if (question == std::string::npos)
        return fields;
    std::string_view parameters = std::string_view(specifier).substr(question + 1);
    for (;;) {
        auto ampersand = parameters.find('&');
        auto field = parameters.substr(0, ampersand);
        // When a field is repeated, the last one that decodes wins; a value that can't be decoded
        // leaves the earlier one in place.
        if (auto subject = fieldValue(field, "subject="))
            fields.subject = std::move(subject);
        else if (auto body = fieldValue(field, "body="))
            fields.body = std::move(body);
        // The last field has no "&" after it, so it is handled before the loop ends.
        if (ampersand == std::string_view::npos)
            break;
        parameters.remove_prefix(ampersand + 1);
    }
    return fields;
}

MailSMSShareController& MailSMSShareController::shared()
{
    static MailSMSShareController controller;
    return controller;
}

void MailSMSShareController::install()
{
    // The handler captures nothing and goes through shared(), which creates the controller on
    // first use and keeps it until the program exits.
    downloadsScreenMakers().mailFile = [](User& user, const std::filesystem::path& file) {
        shared().mailFile(user, file);
    };
}

void MailSMSShareController::composeMailTo(const platform::URL& url)
{
    if (!platform::MailComposer::canSendMail()) {
        platform::Application::shared().openURL(url.absoluteString());
        return;
    }
    auto fields = mailtoFields(url);
    if (!fields)
        return;
    platform::MailMessage message;
    // A link may give only a subject or body; the list then stays empty instead of holding an
    // empty address.
    if (!fields->recipient.empty())
        message.recipients.push_back(std::move(fields->recipient));
    message.subject = std::move(fields->subject);
    message.body = std::move(fields->body);
    platform::MailComposer::compose(message);
}

void MailSMSShareController::mailFile(User& user, const std::filesystem::path& file)
{
    if (!platform::MailComposer::canSendMail())
        return;
    auto fileName = file.filename().string();
    platform::MailMessage message;
    message.subject = fileName;
    message.body = "\n\n";
    // The mail program gets a copy in the user's own folder: it reads the file later, and only
    // files the app wrote itself ever leave as attachments.
    if (auto bytes = platform::readFile(file)) {
        // If reading or copying fails, the composer still opens, with the subject but no
        // attachment.
        if (auto copy = writeAttachment(user, fileName, *bytes))
            message.attachments.push_back(std::move(*copy));
    }
    platform::MailComposer::compose(message);
}

void MailSMSShareController::mailPage(User& user, const std::optional<std::string>& subject, const std::string& body,
    const std::shared_ptr<platform::Image>& image)
{
    if (!platform::MailComposer::canSendMail())
        return;
    platform::MailMessage message;
    message.subject = subject;
    message.body = body;
    if (image) {
        // The picture is optional in the same way: when encoding or writing it fails, the page is
        // mailed with its text alone.
        if (auto jpeg = jpegOfImage(*image)) {
            if (auto file = writeAttachment(user, std::string(kPagePictureFileName), *jpeg))
                message.attachments.push_back(std::move(*file));
        }
    }
    platform::MailComposer::compose(message);
}

void openMailtoFallback(const std::optional<std::string>& subject, const std::string& body)
{
    platform::Application::shared().openURL(ShareSheet::mailtoAddress(subject, body));
}

} // namespace vu
