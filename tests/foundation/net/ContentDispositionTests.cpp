/*
 * Checks how the text of a Content-Disposition header becomes a file name, and what a response
 * tells about that header. The first two tests pass header text straight to the parser from tables
 * of header and expected name, so a new rule needs just one more row. The last test goes through
 * whole responses built by responseWithDisposition, where the yes-or-no checks search the text
 * while the name still comes from parsed parameters.
 */
#include "foundation/net/ContentDisposition.h"
#include "foundation/net/SuggestedFileName.h"
#include "platform/net/HTTPURLResponse.h"

#include <gtest/gtest.h>

namespace vu {

namespace {

    struct FileNameCase {
        const char* header;
        std::optional<std::string> name;
    };

    // An empty optional leaves the header out, which is another case than a header with empty
    // text. The Content-Type field is there either way.
    platform::HTTPURLResponse responseWithDisposition(std::optional<std::string> disposition)
    {
        platform::HTTPHeaderFields fields { { "Content-Type", "application/pdf" } };
        if (disposition)
            fields.add("Content-Disposition", *disposition);
        return platform::HTTPURLResponse(*platform::URL::create("https://example.com/a/report"), 200, fields);
    }

} // namespace

TEST(ContentDisposition, FileNameOfTheStandardsExamples)
{
    const FileNameCase cases[] = {
        // RFC 6266, section 5.
        { "Attachment; filename=example.html", "example.html" },
        { "INLINE; FILENAME= \"an example.html\"", "an example.html" },
        { "attachment; filename*= UTF-8''%e2%82%ac%20rates", "€ rates" },
        { "attachment; filename=\"EURO rates\"; filename*=utf-8''%e2%82%ac%20rates", "€ rates" },
        // RFC 5987, section 3.2.2, as file names.
        { "attachment; filename*=iso-8859-1'en'%A3%20rates", "£ rates" },
        { "attachment; filename*=UTF-8''%c2%a3%20and%20%e2%82%ac%20rates", "£ and € rates" },
    };
    for (const auto& [header, name] : cases)
        EXPECT_EQ(contentDispositionFilename(header), name) << header;
}

TEST(ContentDisposition, ReadsParametersNotSubstrings)
{
    // The C++ literals hide one level of escaping. The first header holds a\;b.txt, where the
    // backslash keeps the semicolon from ending the value. The quoted path row holds a\\b/c, which
    // unescapes to a\b/c and then becomes a_b_c, so separators must be replaced after unescaping.
    // Leading dots stay at this stage, and an empty name counts as none.
    const FileNameCase cases[] = {
        { "attachment; filename=a\\;b.txt", "a;b.txt" },
        { "attachment; filename=report.pdf; size=10", "report.pdf" },
        { "attachment; filename = 'x y.txt'", "x y.txt" },
        { "attachment; filename=\"quoted \\\"inner\\\" name.txt\"; size=3", "quoted \"inner\" name.txt" },
        { "attachment; filename*=UTF-8''Gr%C3%BC%C3%9Fe.txt", "Grüße.txt" },
        { "attachment; filename*=UTF-8'de'Gr%C3%BC%C3%9Fe.txt", "Grüße.txt" },
        { "attachment; filename*=iso-8859-1''caf%E9.txt", "café.txt" },
        // The extended form wins wherever it stands.
        { "attachment; filename*=UTF-8''new.txt; filename=old.txt", "new.txt" },
        { "attachment; filename=old.txt; filename*=UTF-8''new.txt", "new.txt" },
        // One without its charset part cannot be read; the plain form is used then.
        { "attachment; filename*=new.txt; filename=old.txt", "old.txt" },
        // A parameter whose name only contains "filename" is no file name.
        { "attachment; xfilename=evil.txt; filename=good.txt", "good.txt" },
        { "attachment; name=\"filename=evil.txt\"", std::nullopt },
        { "filename=bare.txt", "bare.txt" },
        // Separators cannot make a path.
        { "attachment; filename=../../etc/x", ".._.._etc_x" },
        { "attachment; filename=\"a\\\\b/c\"", "a_b_c" },
        { "attachment; filename=", std::nullopt },
        { "attachment; filename=\"\"", std::nullopt },
        { "inline", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [header, name] : cases)
        EXPECT_EQ(contentDispositionFilename(header), name) << header;
}

TEST(ContentDisposition, HeaderTestsAreCaseInsensitiveSubstringSearches)
{
    // The word attachment stands only in the file name here, yet the response counts as an
    // attachment, because the check does not look at the disposition type alone.
    auto inlineNamed = responseWithDisposition("inline; filename=attachment.txt");
    EXPECT_TRUE(isAttachment(inlineNamed));
    EXPECT_TRUE(hasContentDispositionFilename(inlineNamed));
    EXPECT_EQ(contentDispositionFilename(inlineNamed), "attachment.txt");

    auto shouting = responseWithDisposition("ATTACHMENT");
    EXPECT_TRUE(isAttachment(shouting));
    EXPECT_FALSE(hasContentDispositionFilename(shouting));
    // The address of the response ends in report, but it is not used as a fallback: without a
    // filename parameter there is no name.
    EXPECT_EQ(contentDispositionFilename(shouting), std::nullopt);

    auto without = responseWithDisposition(std::nullopt);
    EXPECT_EQ(contentDisposition(without), std::nullopt);
    EXPECT_FALSE(isAttachment(without));

    // Only HTTP answers carry headers.
    platform::URLResponse file(*platform::URL::create("file:///tmp/attachment.txt"), "text/plain", 3, std::nullopt);
    EXPECT_EQ(contentDisposition(file), std::nullopt);
    // The path of this address contains the word attachment, so the result also shows that the
    // address is not searched.
    EXPECT_FALSE(isAttachment(file));
}

} // namespace vu
