#include "foundation/text/JavaScriptLiteral.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vu;

namespace {

// What a script engine reads from the literal: JSON's string grammar is the literal's.
std::string readBackJavaScriptLiteral(const std::string& literal)
{
    auto parsed = nlohmann::json::parse(literal, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : "<not one string>";
}

} // namespace

TEST(JavaScriptLiteral, HostileTextsStayInsideOneLiteralAndReadBack)
{
    for (std::string text : { "plain", "it's \"quoted\"", "back\\slash \\\" already escaped", "line\nbreak\r\n",
             "\"); alert(1); (\"", "</script><script>x()</script>", "tab\tnul\x01", "sep\xE2\x80\xA8par\xE2\x80\xA9",
             "Grüße ✓" }) {
        auto literal = javaScriptStringLiteral(text);
        EXPECT_EQ(readBackJavaScriptLiteral(literal), text) << literal;
        EXPECT_EQ(literal.find('\n'), std::string::npos);
        EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
        // Inside an inline script of a page the literal can neither close the script nor open markup.
        EXPECT_EQ(literal.find_first_of("<>"), std::string::npos) << literal;
    }
}

TEST(JavaScriptLiteral, BytesThatAreNoUTF8BecomeReplacementCharacters)
{
    EXPECT_EQ(readBackJavaScriptLiteral(javaScriptStringLiteral("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
}

TEST(JavaScriptLiteral, CallsQuoteEveryArgument)
{
    EXPECT_EQ(javaScriptCall("handleAccessKey", { "a'b" }), R"(handleAccessKey("a'b"))");
    EXPECT_EQ(javaScriptCall("f", { "x", "\"" }), R"(f("x", "\""))");
    EXPECT_EQ(javaScriptCall("getFavIcon", {}), "getFavIcon()");
}
