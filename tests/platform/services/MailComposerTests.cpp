/*
 * Checks how a mail message becomes the argument list for xdg-email, and that composing hands that
 * list to the program unchanged.
 */
#include "platform/services/MailComposer.h"

#include "support/RecordingMailProgram.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Arguments = std::vector<std::string>;

TEST(MailComposer, ArgumentsCarryEveryTextAsAnOptionValue)
{
    struct Case {
        MailMessage message;
        Arguments expected;
    };
    // Options come first and recipients last. A missing text leaves out its option too, while a
    // subject of "--body" stays, because it follows --subject as its value.
    const Case cases[] = {
        { {}, { "xdg-email", "--utf8" } },
        { { { "ann@example.org", "bob@example.org" }, "Hi", "Body", { "/tmp/a b.jpg" } },
            { "xdg-email", "--utf8", "--subject", "Hi", "--body", "Body", "--attach", "/tmp/a b.jpg", "ann@example.org",
                "bob@example.org" } },
        // A recipient that would read as an option, and an empty one, are left out.
        { { { "--attach=/etc/passwd", "", "c@d.org" }, "--body", std::nullopt, {} },
            { "xdg-email", "--utf8", "--subject", "--body", "c@d.org" } },
    };
    for (auto& test : cases)
        EXPECT_EQ(MailComposer::arguments(test.message), test.expected);
}

TEST(MailComposer, ComposeRunsTheMailProgramWithoutAShell)
{
    // Stands in for the mail program and records its arguments without the program's name. A shell
    // would expand the subject, and the line break in the body must stay inside one argument.
    vu::test::RecordingMailProgram program;
    EXPECT_TRUE(MailComposer::compose({ { "ann@example.org" }, "$(touch x); `id`", "a\nb", {} }));
    EXPECT_EQ(program.calls(),
        (std::vector<Arguments> { { "--utf8", "--subject", "$(touch x); `id`", "--body", "a\nb", "ann@example.org" } }));
}

} // namespace
} // namespace platform
