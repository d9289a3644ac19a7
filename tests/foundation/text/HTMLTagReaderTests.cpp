/*
 * Checks a reader that pulls tags and texts out of HTML without building a tree. The caller
 * carries the position: parseHTMLTag looks for the next tag from there and returns its name,
 * attributes and the position just after ">", which serves as the start of the next call.
 * readHTMLText reads from such a position up to the next "<". An empty optional means that no
 * complete tag is left, which ends a walk.
 */
#include "foundation/text/HTMLTagReader.h"

#include <gtest/gtest.h>

namespace {

using Attributes = std::map<std::string, std::string>;

TEST(HTMLTagReader, ReadsTagsOneAfterAnother)
{
    std::string_view text = "<DT><A HREF=u ADD_DATE=5>";
    auto first = vu::parseHTMLTag(text, 0);
    ASSERT_TRUE(first);
    // Names come back in lower case, and 4 is the index right after "<DT>".
    EXPECT_EQ(*first, (vu::HTMLTag { "dt", {}, 4 }));

    auto second = vu::parseHTMLTag(text, first->endPosition);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (vu::HTMLTag { "a", Attributes { { "href", "u" }, { "add_date", "5" } }, text.size() }));

    // The second tag ended at the end of the text, a valid start position that simply yields
    // nothing.
    EXPECT_EQ(vu::parseHTMLTag(text, second->endPosition), std::nullopt);
}

TEST(HTMLTagReader, ReadsAttributes)
{
    struct Case {
        std::string_view text;
        std::string name;
        Attributes attributes;
    };
    // Attribute names are lower-cased, one without "=" gets an empty value, and a repeated one
    // keeps its last value. A slash stays in the name, so "</DL>" gives "/dl" and can be told from
    // its opening tag.
    const Case cases[] = {
        { "<A HREF=\"u\" ADD_DATE=\"5\">", "a", { { "href", "u" }, { "add_date", "5" } } },
        { "<>", "", {} },
        { "< a>", "", { { "a", "" } } }, // whitespace right after "<" leaves the name empty
        { "<a b c>", "a", { { "b", "" }, { "c", "" } } },
        { "<a x=1 x=2>", "a", { { "x", "2" } } },
        { "</DL>", "/dl", {} },
        { "<br/>", "br/", {} },
        { "<a\nhref=x\ttitle=y>", "a", { { "href", "x" }, { "title", "y" } } },
        { "<a title=\"Tom &amp; Jerry\">", "a", { { "title", "Tom & Jerry" } } },
        { "<a href = \"x\">", "a", { { "href", "x" } } },
        { "<a Title='It'>", "a", { { "title", "'It'" } } }, // single quotes stay
        { "<a href=\"x>", "a", { { "href", "x" } } }, // no closing quote: the leading one is dropped
        { "<a =x b>", "a", { { "b", "" } } }, // an attribute without a name is dropped
        { "<a ICON=\"data:image/png;base64,iVBOR\">", "a", { { "icon", "data:image/png;base64,iVBOR" } } },
    };
    for (const auto& testCase : cases) {
        auto tag = vu::parseHTMLTag(testCase.text, 0);
        ASSERT_TRUE(tag) << testCase.text;
        EXPECT_EQ(tag->name, testCase.name) << testCase.text;
        EXPECT_EQ(tag->attributes, testCase.attributes) << testCase.text;
        // Every case is a single tag, so reading must stop exactly at the end of the text, even
        // where a quote is left open.
        EXPECT_EQ(tag->endPosition, testCase.text.size()) << testCase.text;
    }
}

// Values in double quotes are read whole, so titles and tags with blanks come through.
TEST(HTMLTagReader, ReadsQuotedValuesWithBlanksWhole)
{
    auto tag = vu::parseHTMLTag("<a TAGS=\"news, daily\" href=\"https://x.example/a b\">", 0);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->attributes, (Attributes { { "tags", "news, daily" }, { "href", "https://x.example/a b" } }));
}

TEST(HTMLTagReader, GivesNothingWithoutACompleteTag)
{
    EXPECT_EQ(vu::parseHTMLTag("no tag here", 0), std::nullopt);
    // An opened tag without ">" is not returned in part.
    EXPECT_EQ(vu::parseHTMLTag("text <a href=x", 0), std::nullopt);
    // Starting behind the "<" misses the tag, and a start far beyond the text gives nothing
    // instead of failing.
    EXPECT_EQ(vu::parseHTMLTag("<a>", 1), std::nullopt);
    EXPECT_EQ(vu::parseHTMLTag("<a>", 99), std::nullopt);
}

TEST(HTMLTagReader, ReadsTextUpToTheNextTag)
{
    // The position counts the raw text, not the decoded one: "Tom &amp; Jerry" takes 15 bytes,
    // though the result has 11 characters.
    EXPECT_EQ(vu::readHTMLText("Tom &amp; Jerry</a>", 0), (vu::HTMLText { "Tom & Jerry", 15 }));
    EXPECT_EQ(vu::readHTMLText("<a>title", 3), (vu::HTMLText { "title", 8 }));
    EXPECT_EQ(vu::readHTMLText("<a>", 3), (vu::HTMLText { "", 3 }));
    // A start beyond the end is pulled back to the text's length, here 1.
    EXPECT_EQ(vu::readHTMLText("x", 5), (vu::HTMLText { "", 1 }));
}

TEST(HTMLTagReader, FindsPositions)
{
    // The search begins at the given index, so the "<" at 1 is passed over and the one at 3 is
    // found.
    EXPECT_EQ(vu::positionOfCharacter("a<b<", '<', 2), 3u);
    EXPECT_EQ(vu::positionOfCharacter("abc", '<', 0), std::nullopt);
    // Positions are byte offsets: three one-byte blanks and the two bytes of U+00A0 put "x" at 5.
    EXPECT_EQ(vu::positionOfNonWhitespace(" \n\t\u00A0x", 0), 5u); // a no-break space is whitespace
    EXPECT_EQ(vu::positionOfNonWhitespace("  \n", 0), std::nullopt);
}

// A Netscape bookmark file as browsers export it.
TEST(HTMLTagReader, WalksABookmarkFile)
{
    std::string_view file = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<DL><p>
    <DT><H3 ADD_DATE="1700000000">Caf&eacute; &amp; more</H3>
    <DL><p>
        <DT><A HREF="https://example.com/?a=1&amp;b=2" ADD_DATE="1700000001">Example</A>
    </DL><p>
</DL>
)";
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::map<std::string, std::string> link;
    // Each round resumes where the last tag ended; the text in between is skipped, because the
    // parser searches ahead for "<".
    for (auto tag = vu::parseHTMLTag(file, 0); tag; tag = vu::parseHTMLTag(file, tag->endPosition)) {
        names.push_back(tag->name);
        if (tag->name == "a")
            link = tag->attributes;
        // Reading the text does not move the walk. Closing tags are named "/h3" and "/a", so they
        // do not add a second, empty text.
        if (tag->name == "h3" || tag->name == "a")
            texts.push_back(vu::readHTMLText(file, tag->endPosition).text);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "!doctype", "meta", "dl", "p", "dt", "h3", "/h3", "dl", "p", "dt", "a", "/a", "/dl", "p", "/dl" }));
    EXPECT_EQ(texts, (std::vector<std::string> { "Café & more", "Example" }));
    EXPECT_EQ(link, (Attributes { { "href", "https://example.com/?a=1&b=2" }, { "add_date", "1700000001" } }));
}

} // namespace
