/*
 * Feeds script message bodies to readScriptMessage and compares the outcome as text.
 * describeScriptMessageRequest flattens the optional variant into one line, so a single table can
 * cover requests of different types as well as refusals. A row pairs a handler name with a body,
 * because the same body can mean different things to the two handlers.
 */
#include "browser/tab/ScriptMessageRequest.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace vu;
using platform::Value;

namespace {

// One line per request, so a table can say what each message asks.
std::string describeScriptMessageRequest(const std::optional<ScriptMessageRequest>& request)
{
    // An empty optional must be caught before the visit below, which dereferences it. The word
    // "nothing" is thus the expected text for each refused message.
    if (!request)
        return "nothing";
    using namespace ScriptMessageRequests;
    auto opt = [](const std::optional<std::string>& text) { return text.value_or("-"); };
    return std::visit(
        [&](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            // The branches have to be "if constexpr": r has one concrete type per instantiation,
            // and the discarded branches may name members that type lacks. The last else takes
            // whatever alternative is left and reads method, address, callback, content and
            // header, so a new alternative without these needs its own branch to compile.
            if constexpr (std::is_same_v<T, Log>)
                return "log " + r.line;
            else if constexpr (std::is_same_v<T, Print>)
                return "print";
            else if constexpr (std::is_same_v<T, AddSearchHistory>)
                return "search " + r.term;
            else if constexpr (std::is_same_v<T, ReaderSetting>)
                return fmt::format("setting {}={}", r.settingKey, r.value);
            else if constexpr (std::is_same_v<T, OpenWindow>)
                return fmt::format("window {} {}", r.address, r.fromPageWorld ? "page" : "app");
            else if constexpr (std::is_same_v<T, FavIcon>)
                return "favicon " + r.address;
            else if constexpr (std::is_same_v<T, Feeds>)
                return fmt::format("feeds {}", r.feeds.size());
            else if constexpr (std::is_same_v<T, OpenFile>)
                return "file " + r.name;
            else if constexpr (std::is_same_v<T, Prompt>)
                return fmt::format("prompt {} {} [{}]", r.message, r.callback, fmt::join(r.buttons, ","));
            else if constexpr (std::is_same_v<T, Alert>)
                return "alert " + r.message;
            else if constexpr (std::is_same_v<T, Clipboard>)
                return "clipboard " + r.text;
            else if constexpr (std::is_same_v<T, Command>)
                return "command " + r.name;
            else if constexpr (std::is_same_v<T, ScriptMessageRequests::Download>)
                return fmt::format("download {} {}", r.address, opt(r.fileName));
            else if constexpr (std::is_same_v<T, OpenApp>)
                return "app " + r.address;
            else
                return fmt::format("{} {} {} {} {}", r.method, r.address, opt(r.callback), opt(r.content), opt(r.header));
        },
        *request);
}

// Builds a list of one feed whose address is fixed, leaving the type of the title to decide: the
// text "T" yields "feeds 1", the integer 1 yields "nothing".
Value feedList(Value title) { return Value(platform::Array { Value(platform::Dictionary { { "url", Value("u") }, { "title", title } }) }); }

} // namespace

// Covers which keys each handler accepts, and what happens when a key's value does not fit.
// "addSearchHistory" is a request from the page handler and nothing from the internal one;
// "favIcon" with the integer 5 gives no request, yet "feeds" in the same body is still read.
TEST(ScriptMessageRequest, EachHandlerReadsItsOwnTableInOrder)
{
    struct Case {
        std::string_view handler;
        // May be a plain string, a dictionary, a number or an empty value; the last two ask for
        // nothing. A string becomes a log line, except "print" from the page handler, which
        // becomes a print request.
        Value body;
        std::string expected;
    };
    auto internal = kInternalScriptHandlerName;
    auto page = kPageScriptHandlerName;
    // Numbers have to be whole: a color of 2.0 is read as 2, while a font of 2.5 is refused. A
    // prompt without buttons and callback does not count, so the body that also holds "alert" ends
    // as "alert Hi". The last row is one character over kMaximumScriptMessageText and is refused
    // although its key is known.
    const Case cases[] = {
        { page, Value("print"), "print" },
        { internal, Value("print"), "log JSDEBUGGER: print" },
        { page, Value("hello"), "log JSDEBUGGER (Page): hello" },
        { page, Value(platform::Dictionary { { "addSearchHistory", Value("c++") } }), "search c++" },
        { page, Value(platform::Dictionary { { "readermode-fontsize", Value(std::int64_t(18)) } }), "setting readerFontSize=18" },
        { page, Value(platform::Dictionary { { "readermode-color", Value(2.0) } }), "setting readerColor=2" },
        { page, Value(platform::Dictionary { { "readermode-font", Value(2.5) } }), "nothing" },
        { page, Value(platform::Dictionary { { "readermode-speed", Value("3") }, { "openWindow", Value("x") } }), "window x page" },
        { page, Value(platform::Dictionary { { "favIcon", Value("x") } }), "nothing" },
        { internal, Value(platform::Dictionary { { "favIcon", Value(std::int64_t(5)) }, { "feeds", feedList(Value("T")) } }), "feeds 1" },
        { internal, Value(platform::Dictionary { { "feeds", feedList(Value(std::int64_t(1))) } }), "nothing" },
        { internal, Value(platform::Dictionary { { "addSearchHistory", Value("x") } }), "nothing" },
        { internal, Value(platform::Dictionary { { "prompt", Value("Pick") }, { "buttons", Value("A|B") }, { "callback", Value("cb") } }), "prompt Pick cb [A,B]" },
        { internal, Value(platform::Dictionary { { "prompt", Value("Pick") } }), "nothing" },
        { internal, Value(platform::Dictionary { { "prompt", Value("Pick") }, { "alert", Value("Hi") } }), "alert Hi" },
        { internal, Value(platform::Dictionary { { "command", Value("close") } }), "command close" },
        { internal, Value(platform::Dictionary { { "download", Value("https://a.b/f") }, { "name", Value("f.zip") } }), "download https://a.b/f f.zip" },
        { internal, Value(platform::Dictionary { { "get", Value("https://a.b/") }, { "callback", Value("cb") } }), "GET https://a.b/ cb - -" },
        { internal, Value(platform::Dictionary { { "post", Value("https://a.b/") }, { "content", Value("{}") }, { "header", Value("A=1") } }), "POST https://a.b/ - {} A=1" },
        { internal, Value(platform::Dictionary { { "openApp", Value("spotify:x") } }), "app spotify:x" },
        { internal, Value(platform::Dictionary { { "openFile", Value("m.html") } }), "file m.html" },
        { internal, Value(platform::Dictionary { { "clipboard", Value("t") } }), "clipboard t" },
        { internal, Value(platform::Dictionary { { "unknown", Value("t") } }), "nothing" },
        { internal, Value(std::int64_t(3)), "nothing" },
        { internal, Value(), "nothing" },
        { internal, Value(platform::Dictionary { { "openWindow", Value(std::string(kMaximumScriptMessageText + 1, 'a')) } }), "nothing" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeScriptMessageRequest(readScriptMessage(c.handler, c.body)), c.expected) << c.expected;
}
