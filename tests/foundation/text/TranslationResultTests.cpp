#include "foundation/text/TranslationResult.h"

#include <gtest/gtest.h>

namespace {

std::string fakeLookup(std::string_view key) { return "[" + std::string(key) + "]"; }

TEST(TranslationResult, ReadsEachShapeOfAnswer)
{
    struct Case {
        const char* label;
        std::string_view response;
        std::string_view result;
    };
    const Case cases[] = {
        { "array form", R"([[["Eins. ","One. ",null,null,1],["Zwei.","Two.",null]],null,"en"])", "Eins. Zwei." },
        { "array form escapes", R"([[["a\nb\tc\rd","x"]]])", "a\nb c\nd" },
        { "array form without its end", R"([[["Eins. ","One. ")", "[NoTranslationFound]" },
        { "array form without strings", "[[]]", "" },
        { "result box", R"(<span id=result_box class="short_text"><span>a &amp; <b>b</b></span></div>)", "a & b" },
        { "result container", R"(<div class="result-container">Hallo &lt;Welt&gt;</div>)", "Hallo <Welt>" },
        { "result box of tags only", R"(<span id=result_box><span></span></div>)", "[NoTranslationFound]" },
        { "result box without its end", R"(<span id=result_box>text)", "[NoTranslationFound]" },
        { "plain div", R"(<html><div class="t0">a &amp; b</div></html>)", "a & b" },
        { "plain div keeps tags", R"(<div class="t0">a <i>b</i></div>)", "a <i>b</i>" },
        { "plain div without its end", R"(<div class="t0">a)", "[NoTranslationFound]" },
        { "empty answer", "", "[NoTranslationFound]" },
        { "anything else", "<html>Error 503</html>", "[NoTranslationFound]" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::parseTranslationResult(testCase.response, fakeLookup), testCase.result) << testCase.label;
}

} // namespace
