/*
 * Checks how mails leave the app: how a mailto address is taken apart, which arguments the mail
 * program receives, how files and pictures are attached, and what happens when there is no mail
 * program. Most tests send through the shared controller, one through the downloads menu, and then
 * read the recorded call with nextMail(). That helper counts the mails it has handed out, so a
 * test has to look at one mail before it sends the next. Addresses that go to the system instead
 * end up in the recording opener.
 */
#include "screens/share/MailSMSShareController.h"

#include "screens/commands/menus/CommandPanels.h"
#include "commands/ToolbarItemType.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadManagerViewController.h"

#include "app/AppWiringTest.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "support/RecordingMailProgram.h"
#include "support/ui/RecordingOpener.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

class MailSMSShareControllerTest : public AppWiringTest {
protected:
    MailSMSShareControllerTest()
    {
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches",
            .temporary = m_root / "tmp" });
        // Forced on, so that the tests do not depend on a mail program being installed on the
        // machine that runs them.
        platform::MailComposer::setCanSendMailForTesting(true);
        platform::Application::shared().setURLOpener(&m_opener);
    }
    // Runs before the members are destroyed, so the application lets go of m_opener while it still
    // exists. Passing nullopt takes back the forced answer about sending mail, which would
    // otherwise reach later tests.
    ~MailSMSShareControllerTest() override
    {
        platform::Application::shared().setURLOpener(nullptr);
        platform::MailComposer::setCanSendMailForTesting(std::nullopt);
    }

    // For texts known to parse: the result is dereferenced without a check.
    static platform::URL url(std::string_view text) { return *platform::URL::create(text); }
    // The arguments of the one mail since the last look.
    std::vector<std::string> nextMail()
    {
        // Expects exactly one new call. With none or several it returns a text such as "<0 mails>"
        // or "<2 mails>", which then shows up in the failed comparison. The counter does not move
        // in that case, so the next look reports the surplus again.
        auto calls = m_mailProgram.calls();
        if (calls.size() != m_seenMails + 1)
            return { "<" + std::to_string(calls.size() - m_seenMails) + " mails>" };
        return calls[m_seenMails++];
    }
    // How many recorded calls have been handed out, and so also the index of the next one.
    std::size_t m_seenMails { 0 };
    static std::string value(const std::vector<std::string>& call, std::string_view option)
    {
        for (std::size_t index = 0; index + 1 < call.size(); ++index) {
            if (call[index] == option)
                return call[index + 1];
        }
        return "<none>";
    }

    RecordingMailProgram m_mailProgram;
    RecordingOpener m_opener;
};

TEST(MailtoFields, TakeRecipientSubjectAndBodyDecoded)
{
    struct Case {
        const char* address;
        // Recipient, subject and body. A missing recipient is an empty string, but a missing
        // subject or body is nullopt, which differs from a field that is present without text, as
        // in "?subject=".
        MailtoFields expected;
    };
    const Case cases[] = {
        { "mailto:ann@example.org?subject=Hello%20there&body=Line%0Atwo",
            { "ann@example.org", "Hello there", "Line\ntwo" } },
        { "mailto:?subject=Only", { "", "Only", std::nullopt } },
        { "mailto:bob@example.org", { "bob@example.org", std::nullopt, std::nullopt } },
        // Field names in capitals count; carbon copies and attachments are dropped.
        { "mailto:a@b.org?SUBJECT=Big&cc=c@d.org&attach=/etc/passwd&Body=x", { "a@b.org", "Big", "x" } },
        // The recipient is percent-decoded like every field of the address.
        { "mailto:ann%40example.org", { "ann@example.org", std::nullopt, std::nullopt } },
        // A "+" stays a plus.
        { "mailto:a@b.org?body=1+1", { "a@b.org", std::nullopt, "1+1" } },
        { "mailto:a@b.org?subject=", { "a@b.org", "", std::nullopt } },
    };
    for (auto& test : cases) {
        auto fields = mailtoFields(*platform::URL::create(test.address));
        ASSERT_TRUE(fields) << test.address;
        EXPECT_EQ(*fields, test.expected) << test.address;
    }
    // With neither a recipient nor a field there is nothing to write, so no fields are returned at
    // all. "mailto:?subject=Only" above is enough to get some.
    EXPECT_FALSE(mailtoFields(*platform::URL::create("mailto:")));
}

TEST_F(MailSMSShareControllerTest, AMailLinkBecomesTheMailProgramsArguments)
{
    MailSMSShareController::shared().composeMailTo(url("mailto:ann@example.org?subject=Hi%20you&body=Text"));
    // Values arrive decoded and as separate arguments, so the space in "Hi you" needs no quoting.
    // The recipient comes last, after the options.
    EXPECT_EQ(nextMail(), (std::vector<std::string> { "--utf8", "--subject", "Hi you", "--body", "Text", "ann@example.org" }));
    // A recipient that would read as an option is dropped; the subject stays the option's value.
    MailSMSShareController::shared().composeMailTo(url("mailto:-oProxyCommand=x?subject=-x"));
    EXPECT_EQ(nextMail(), (std::vector<std::string> { "--utf8", "--subject", "-x" }));
    // The mail program took both mails, so neither address was also handed to the system.
    EXPECT_TRUE(m_opener.opened.empty());
}

// The downloads browser's "send by mail" reaches the mail program through the app's controller.
TEST_F(MailSMSShareControllerTest, TheDownloadsBrowserMailsAFileAsAnAttachment)
{
    auto& user = manager().adminUser();
    auto folder = user.downloadManager().rootFolder();
    ASSERT_TRUE(writeFile(folder->folderURL() / "Report.pdf", "%PDF-1.4"));
    // The file was written behind the folder's back; the scan makes the folder list it.
    folder->scanDirectory();
    // Kept in a variable because `entry` points into this list and is used until the end of the
    // test.
    auto files = folder->files();
    auto entry = std::ranges::find_if(files, [](const auto& file) { return file->name() == "Report.pdf"; });
    ASSERT_NE(entry, files.end());
    // `screen` owns the panel and has to outlive the plain pointer taken from it below.
    auto screen = ToolbarItemType(ToolbarItemType::downloads).panelController({ .user = user });
    auto* downloads = dynamic_cast<DownloadManagerViewController*>(screen.get());
    ASSERT_TRUE(downloads);
    auto entries = downloads->itemMenuEntries(**entry);
    auto mail = std::ranges::find_if(entries, [](const DownloadMenuEntry& item) { return item.id == "mail"; });
    ASSERT_NE(mail, entries.end()) << "mail is offered while the desktop has a mail program";
    // The action is chosen by its position in the same list of entries, hence the distance from
    // the beginning.
    downloads->performItemAction(entries, static_cast<int>(mail - entries.begin()), std::nullopt, *entry, nullptr);
    auto sent = nextMail();
    EXPECT_EQ(value(sent, "--subject"), "Report.pdf");
    EXPECT_EQ(readFile(std::filesystem::path(value(sent, "--attach"))), "%PDF-1.4");
}

TEST_F(MailSMSShareControllerTest, WithoutAMailProgramOnlyMailLinksLeaveTheApp)
{
    // Overrides the constructor's setting for this test; the destructor clears it again.
    platform::MailComposer::setCanSendMailForTesting(false);
    auto& user = manager().adminUser();
    MailSMSShareController::shared().composeMailTo(url("mailto:ann@example.org"));
    MailSMSShareController::shared().mailFile(user, m_root / "missing.txt");
    MailSMSShareController::shared().mailPage(user, "Title", "Body", nullptr);
    settle();

    // Only the link has an address to pass on. The file and the page produce neither a mail nor an
    // opened address.
    EXPECT_EQ(m_opener.opened, (std::vector<std::string> { "mailto:ann@example.org" }));
    EXPECT_TRUE(m_mailProgram.calls().empty());
}

TEST_F(MailSMSShareControllerTest, AFileIsAttachedAsTheUsersOwnCopy)
{
    auto& user = manager().adminUser();
    auto file = m_root / "Report.pdf";
    ASSERT_TRUE(writeFile(file, "%PDF-1.4"));
    MailSMSShareController::shared().mailFile(user, file);
    auto mail = nextMail();
    EXPECT_EQ(value(mail, "--subject"), "Report.pdf");
    EXPECT_EQ(value(mail, "--body"), "\n\n");
    auto attached = std::filesystem::path(value(mail, "--attach"));
    EXPECT_EQ(attached.filename(), "Report.pdf");
    // The attachment keeps the file's name but lies elsewhere, so the mail program reads a copy
    // and not the original.
    EXPECT_NE(attached, file);
    EXPECT_EQ(readFile(attached), "%PDF-1.4");
    // Looks at the folder two levels above the copy, which only its owner may read, write or
    // enter. The mask leaves out special bits such as the sticky bit, which are no part of this
    // rule.
    EXPECT_EQ((std::filesystem::status(attached.parent_path().parent_path()).permissions()
                  & std::filesystem::perms::all),
        std::filesystem::perms::owner_all);
    // An unreadable file still gives the mail, without attachment.
    MailSMSShareController::shared().mailFile(user, m_root / "gone.txt");
    mail = nextMail();
    EXPECT_EQ(value(mail, "--subject"), "gone.txt");
    // The option is left out completely; the subject still names the file that could not be read.
    EXPECT_EQ(value(mail, "--attach"), "<none>");
}

TEST_F(MailSMSShareControllerTest, APagePictureIsAttachedAsJPEG)
{
    auto& user = manager().adminUser();
    auto bitmap = platform::Bitmap::create(8, 8, 1, true);
    ASSERT_TRUE(bitmap);
    // The bitmap is moved out of the result of create(), so `bitmap` must not be used after this
    // line.
    auto image = platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap)));
    MailSMSShareController::shared().mailPage(user, "A page", "https://example.org/", image);
    auto mail = nextMail();
    EXPECT_EQ(value(mail, "--subject"), "A page");
    EXPECT_EQ(value(mail, "--body"), "https://example.org/");
    auto attached = std::filesystem::path(value(mail, "--attach"));
    EXPECT_EQ(attached.filename(), "webpage.jpg");
    // A JPEG file begins with these three bytes, so this checks the content and not just the
    // file's extension.
    EXPECT_TRUE(readFile(attached).starts_with("\xFF\xD8\xFF"));
    MailSMSShareController::shared().mailPage(user, std::nullopt, "no subject", nullptr);
    // Without a title and a picture both options are missing, instead of being passed with empty
    // values.
    EXPECT_EQ(nextMail(), (std::vector<std::string> { "--utf8", "--body", "no subject" }));
}

TEST_F(MailSMSShareControllerTest, TheFallbackAddressKeepsAmpersandsAndEqualSignsInTheText)
{
    // Both texts contain the characters that separate fields in an address. Unescaped, "a&b=c"
    // would be read back as the subject "a" and a field called "b". Parsing the opened address
    // again shows that the texts survive the round trip.
    openMailtoFallback("a&b=c", "x=1&y=2 z");
    settle();
    // Has to hold before the first element is read on the next line.
    ASSERT_EQ(m_opener.opened.size(), 1u);
    auto address = url(m_opener.opened[0]);
    auto fields = mailtoFields(address);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->subject, "a&b=c");
    EXPECT_EQ(fields->body, "x=1&y=2 z");
}

} // namespace
} // namespace vu::test
