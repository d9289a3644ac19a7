/*
 * Tests the web process's helpers directly in the test process, with no view or display: GVariant
 * requests are built by hand, scripts run in bare JavaScriptCore contexts, and plain GObjects
 * stand in for frames. Much of it is about lifetimes, so the tests drop their references at chosen
 * points and then look at what is left.
 */
#if VU_HAS_WEBKITGTK

// The work of the backend's module in the engine's web process, run here: the requests it reads,
// the scripts it runs and answers, and the frames it keeps.

#include "platform/web/webkitgtk/webprocess/WebProcessFrames.h"
#include "platform/web/webkitgtk/webprocess/WebProcessScripts.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using namespace platform::webprocess;

namespace {

TEST(WebProcessWork, ReadsTheEvaluateRequestOrNothing)
{
    // The type string reads as uint64, string, string, boolean, string. The call takes variable
    // arguments, so the cast to guint64 is needed for the right width. The new variant is
    // floating; sinking it gives the test a reference to release.
    auto* good = g_variant_ref_sink(g_variant_new("(tssbs)", guint64(7), "https://a.example/", "World", TRUE, "1+1"));
    auto request = readEvaluateRequest(good);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->frameID, 7u);
    EXPECT_EQ(request->address, "https://a.example/");
    EXPECT_EQ(request->worldName, "World");
    EXPECT_TRUE(request->awaitsPromise);
    EXPECT_EQ(request->script, "1+1");
    g_variant_unref(good);
    // Lacks the boolean and the script, so its type doesn't match and nothing is read from it; a
    // null variant gives the same result.
    auto* other = g_variant_ref_sink(g_variant_new("(tss)", guint64(7), "", ""));
    EXPECT_FALSE(readEvaluateRequest(other));
    g_variant_unref(other);
    EXPECT_FALSE(readEvaluateRequest(nullptr));
}

TEST(WebProcessWork, AnswersAScriptOnceWithItsResultItsExceptionOrWhatItsPromiseSettlesTo)
{
    // One script with the answer code and the start of the text expected for it.
    struct Case {
        const char* script;
        bool awaitsPromise;
        WebProcessAnswer code;
        const char* text;
    };
    // Results come back as JSON, so undefined turns into null. A promise that isn't awaited is an
    // ordinary object with no properties to write, hence "{}", while the same promise awaited
    // gives 5. An object whose "then" is not a function is no promise and is returned as it
    // stands.
    for (auto& test : {
             Case { "1 + 1", false, WebProcessAnswer::Value, "2" },
             Case { "({ a: [1, 'b'] })", false, WebProcessAnswer::Value, R"({"a":[1,"b"]})" },
             Case { "undefined", false, WebProcessAnswer::Value, "null" },
             Case { "(function () {})", false, WebProcessAnswer::UnsupportedResult, "A function is not a result" },
             Case { "throw new Error('no way')", false, WebProcessAnswer::Exception, "Error: no way" },
             Case { "Promise.resolve(5)", true, WebProcessAnswer::Value, "5" },
             Case { "Promise.reject(new Error('refused'))", true, WebProcessAnswer::Exception, "Error: refused" },
             Case { "Promise.resolve(5)", false, WebProcessAnswer::Value, "{}" },
             Case { "({ then: 1 })", true, WebProcessAnswer::Value, R"({"then":1})" },
         }) {
        SCOPED_TRACE(test.script);
        // A new context for each case keeps one script's globals from reaching the next.
        auto* context = jsc_context_new();
        std::vector<std::pair<WebProcessAnswer, std::string>> replies;
        evaluateScript(context, test.script, test.awaitsPromise,
            [&](WebProcessAnswer code, const std::string& text) { replies.emplace_back(code, text); });
        // A promise's callbacks run as the engine's lock is let go, which the context's end does too.
        g_object_unref(context);
        // Checked after the context is gone, so a late second answer would be counted too.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].first, test.code);
        EXPECT_TRUE(replies[0].second.starts_with(test.text)) << replies[0].second;
    }
    // A promise that never settles is never answered; its held answer goes with the context.
    auto* context = jsc_context_new();
    // Its use count shows whether the callback's copy is still alive: the copy adds one while it
    // is held, and the count is back to 1 when the context has let it go.
    auto held = std::make_shared<int>(0);
    int replies = 0;
    evaluateScript(context, "new Promise(() => {})", true, [&, held](WebProcessAnswer, const std::string&) { ++replies; });
    g_object_unref(context);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(held.use_count(), 1) << "the answer outlived the context";
}

// The frames table keeps no reference of its own: a frame is found only while somebody else holds
// it.
TEST(WebProcessWork, FindsAFrameByItsIdOrAddressWhileItLives)
{
    auto addressOf = [](GObject* frame) { return static_cast<const char*>(g_object_get_data(frame, "address")); };
    WebProcessFrames frames;
    auto* first = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    auto* second = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data(first, "address", const_cast<char*>("https://a.example/"));
    g_object_set_data(second, "address", const_cast<char*>("https://b.example/"));
    frames.remember(first, 1);
    frames.remember(second, 2);
    // Remembering the same frame twice must neither keep it alive nor leave a stale entry once it
    // goes.
    frames.remember(second, 2);
    struct Case {
        guint64 id;
        const char* address;
        GObject* found;
    };
    // The id decides when it is known: id 1 gives the first frame even with the second one's
    // address. Id 0 falls back to the address, and an unknown id with an empty address finds
    // nothing.
    for (auto& test : { Case { 2, "", second }, Case { 1, "https://b.example/", first }, Case { 0, "https://b.example/", second },
             Case { 3, "", nullptr }, Case { 0, "https://c.example/", nullptr } }) {
        auto* found = frames.find(test.id, test.address, addressOf);
        EXPECT_EQ(found, test.found) << test.id << " " << test.address;
        // find() returns a new reference, which the caller has to release; a leaked one would keep
        // the frame alive and spoil the checks below.
        if (found)
            g_object_unref(found);
    }
    // Drops the last reference, so the second frame must now be missing both by id and by address.
    g_object_unref(second);
    EXPECT_EQ(frames.find(2, "", addressOf), nullptr) << "a frame the page let go";
    EXPECT_EQ(frames.find(0, "https://b.example/", addressOf), nullptr);
    g_object_unref(first);
}

} // namespace

#endif
