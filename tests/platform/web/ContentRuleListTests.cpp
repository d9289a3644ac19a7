/*
 * Checks content blocking from the bottom up: which URL patterns are taken, how a JSON rule list
 * compiles and which actions it gives for a request, and how a store keeps lists in a folder.
 * Compiling and matching answer at once, while a store answers through callbacks, so its tests
 * spin the main run loop in waitFor() or call settle() between steps. Tests that decide when or
 * how a compilation ends install an engine of their own as the static default and clear it
 * afterwards. Several open a second store on the same folder, to see what the files hold rather
 * than what the first store remembers.
 */
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/web/URLFilter.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebKitError.h"
#include "platform/web/support/HeldCompilationsEngine.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The result is unwrapped unchecked, so the text has to be a valid URL.
URL url(const char* text)
{
    return URL::create(text).value();
}

// A list that does not compile is reported as a failure here and then yields empty actions, so the
// caller's own expectation still runs and prints its context.
ContentRuleActions actionsFor(const std::string& json, const ContentRuleRequest& request)
{
    auto list = ContentRuleList::compile("test", json);
    // The message is read only on failure, as a compiled list has no error to read.
    EXPECT_TRUE(list) << (list ? "" : list.error().message);
    return list ? (*list)->actionsForRequest(request) : ContentRuleActions {};
}

// Turns a callback API into a plain return value by running the main run loop until the callback
// has come. T has to be named by the caller, since it cannot be deduced from a lambda. The
// callback writes to a local of this function, so it must not be called again after the return,
// and if it is never called the loop does not end.
template<typename T>
T waitFor(std::function<void(std::function<void(T)>)> call)
{
    std::optional<T> result;
    call([&](T value) { result = std::move(value); });
    // An answer given inside call() skips the loop altogether. The optional, rather than a default
    // T, tells "no answer yet" from an answer that is itself empty or an error.
    while (!result)
        RunLoop::main().runUntilIdle();
    return std::move(*result);
}

} // namespace

// The refused patterns are alternation, counted repeats, character classes by escape, lookahead, a
// quantifier with nothing before it, lazy quantifiers, an anchor out of place, unbalanced brackets
// and non-ASCII bytes. Groups as such are fine, as the last case shows: "(.+\\.)*" is taken while
// "(a|b)" is not.
TEST(URLFilter, AcceptsTheEngineSubsetAndRefusesTheRest)
{
    struct Case {
        const char* pattern;
        bool isAccepted;
    } cases[] = {
        { ".*", true }, { "^https?://", true }, { "ads\\.example\\.com/[^/]*\\.js$", true }, { "(a|b)", false },
        { "a{2}", false }, { "\\d+", false }, { "(?=a)", false }, { "*a", false }, { "a+?", false }, { "a^", false },
        { "[abc", false }, { "(ab", false }, { "ab)", false }, { "caf\xc3\xa9", false }, { "(.+\\.)*example\\.com", true },
    };
    for (auto& test : cases)
        EXPECT_EQ(URLFilter::create(test.pattern, false).has_value(), test.isAccepted) << test.pattern;
}

// The second argument of create() asks for case sensitivity: "ads" finds "/ADS/" with false and
// misses it with true.
TEST(URLFilter, MatchesAnywhereUnlessAnchoredAndIgnoresCaseUnlessAsked)
{
    auto anywhere = URLFilter::create("ads", false).value();
    EXPECT_TRUE(anywhere.matches("https://example.com/ADS/banner"));
    auto caseSensitive = URLFilter::create("ads", true).value();
    EXPECT_FALSE(caseSensitive.matches("https://example.com/ADS/banner"));
    // With both anchors the whole URL has to match: "page" after the slash breaks the "$", and the
    // "x" in front breaks the "^".
    auto anchored = URLFilter::create("^https://example\\.com/$", false).value();
    EXPECT_TRUE(anchored.matches("https://example.com/"));
    EXPECT_FALSE(anchored.matches("https://example.com/page"));
    EXPECT_FALSE(anchored.matches("xhttps://example.com/"));
}

// Rules are numbered from 1 in the messages, and the number is added only where one rule is at
// fault; errors about the whole text carry none.
TEST(ContentRuleList, ACompileErrorNamesTheFirstBadRule)
{
    const std::string good = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    // The rules are read one by one as the text is: what is wrong with the text as a whole wins
    // over a bad rule before it.
    std::string tooMany = "[5";
    // The text starts with one element and gains one per turn, so it ends up one over the limit.
    // Each 5 is also an invalid rule, so the expected message shows that the count is reported
    // ahead of the bad rule 1. The closing bracket is added in the table.
    for (std::size_t rule = 0; rule < ContentRuleList::kMaximumRuleCount; ++rule)
        tooMany += ",5";
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        { "not json", "Failed to parse the JSON String." },
        { "[5," + good + ",", "Failed to parse the JSON String." },
        { "{}", "Invalid input, the top level structure is not an array." },
        { R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})",
            "Invalid input, the top level structure is not an array." },
        { "5", "Invalid input, the top level structure is not an array." },
        { "[]", "Empty extension." },
        { tooMany + "]", "Too many rules in JSON array." },
        { "[" + good + ",5]", "Invalid object in the top level array. (rule 2)" },
        { "[" + good + ",[" + good + "]," + good + "]", "Invalid object in the top level array. (rule 2)" },
        { "[" + good + R"(,{"action":{"type":"block"}}])", "Invalid trigger object. (rule 2)" },
        { R"([{"trigger":{"url-filter":""},"action":{"type":"block"}}])", "Invalid url-filter object. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])", "Invalid or unsupported regular expression. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a"}}])", "Invalid action object. (rule 1)" },
        { "[" + good + "," + good + R"(,{"trigger":{"url-filter":"a"},"action":{"type":""}}])", "Invalid action type. (rule 3)" },
        { R"([{"trigger":{"url-filter":"a"},"action":{"type":"css-display-none"}}])",
            "Invalid css-display-none action type. Requires a selector. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a","resource-type":["picture"]},"action":{"type":"block"}}])",
            "Invalid string in the trigger flags array. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a","if-domain":["Example.com"]},"action":{"type":"block"}}])",
            "Domains must be lower case ASCII. Use punycode to encode non-ASCII characters. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a","if-domain":[]},"action":{"type":"block"}}])",
            "Invalid list for if-domain, unless-domain, if-top-url, or unless-top-url. (rule 1)" },
        { R"([{"trigger":{"url-filter":"a","if-domain":["a.com"],"unless-top-url":["b"]},"action":{"type":"block"}}])",
            "A trigger cannot have more than one condition (if-domain, unless-domain, if-top-url, or unless-top-url) "
            "(rule 1)" },
    };
    // The list has to be a failure before its error is read, hence the ASSERT. Every message
    // carries the same prefix, so the table holds only what follows it.
    for (auto& test : cases) {
        auto list = ContentRuleList::compile("list", test.json);
        ASSERT_FALSE(list) << test.json;
        EXPECT_TRUE(isWebViewError(list.error(), WebViewErrorCode::ContentRuleListStoreCompileFailed));
        EXPECT_EQ(list.error().message, std::string("Rule list compilation failed: ") + test.message) << test.json;
    }
}

// Every rule of the text is kept, in order, whichever way its keys are written.
TEST(ContentRuleList, KeepsEveryRuleOfTheText)
{
    // Each rule of the loop ends in a comma, and the rule appended after it closes the array,
    // giving 1000 + 1 = 1001 rules. The doubled braces are fmt's way to write a single one.
    std::string json = "[";
    for (int rule = 0; rule < 1000; ++rule)
        json += fmt::format(R"({{"trigger":{{"url-filter":"r{}$"}},"action":{{"type":"block"}}}},)", rule);
    json += R"({"\u0074rigger":{"url-filter":"last"},"action":{"type":"block-cookies"}}])";
    auto list = ContentRuleList::compile("many", json);
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ((*list)->ruleCount(), 1001u);
    // The text comes back byte for byte, escape included, not written out again from the parsed
    // rules.
    EXPECT_EQ(*(*list)->encodedContentRuleList(), json);
    auto page = url("https://www.example/");
    // The filters run from "r0$" to "r999$". The "$" is what keeps "r1000" unblocked: without it
    // "r1", "r10" and "r100" would all match inside that address.
    EXPECT_TRUE((*list)->actionsForRequest({ url("https://www.example/r999"), page }).isBlocked);
    EXPECT_FALSE((*list)->actionsForRequest({ url("https://www.example/r1000"), page }).isBlocked);
    EXPECT_TRUE((*list)->actionsForRequest({ url("https://www.example/last"), page }).blocksCookies);
}

// Every case is a list of one blocking rule, so isBlocked says directly whether the trigger
// matched.
TEST(ContentRuleList, TriggersSelectTheLoadsTheyName)
{
    auto page = url("https://www.news.example/article");
    // Both requests come from the same page. The image's host shares the page's news.example, so
    // it counts as first-party; the script's host does not.
    auto sameSiteImage = ContentRuleRequest { url("https://img.news.example/a.png"), page, ContentResourceType::Image, true };
    auto thirdPartyScript = ContentRuleRequest { url("https://ads.tracker.example/t.js"), page, ContentResourceType::Script, true };
    struct Case {
        const char* trigger;
        // A reference to one of the two locals above, which outlive the table.
        const ContentRuleRequest& request;
        bool isBlocked;
    } cases[] = {
        { R"("url-filter":"\\.png$")", sameSiteImage, true },
        { R"("url-filter":"\\.PNG$")", sameSiteImage, true },
        { R"("url-filter":"\\.PNG$","url-filter-is-case-sensitive":true)", sameSiteImage, false },
        { R"("url-filter":".*","resource-type":["script"])", sameSiteImage, false },
        { R"("url-filter":".*","resource-type":["script"])", thirdPartyScript, true },
        { R"("url-filter":".*","load-type":["third-party"])", sameSiteImage, false },
        { R"("url-filter":".*","load-type":["third-party"])", thirdPartyScript, true },
        { R"("url-filter":".*","load-type":["first-party"])", sameSiteImage, true },
        { R"("url-filter":".*","load-context":["child-frame"])", sameSiteImage, false },
        { R"("url-filter":".*","if-domain":["news.example"])", sameSiteImage, false },
        { R"("url-filter":".*","if-domain":["*news.example"])", sameSiteImage, true },
        { R"("url-filter":".*","if-domain":["www.news.example"])", sameSiteImage, true },
        { R"("url-filter":".*","unless-domain":["*news.example"])", thirdPartyScript, false },
        { R"("url-filter":".*","if-top-url":["https?://(.+\\.)*news\\.example/.*"])", thirdPartyScript, true },
        { R"("url-filter":".*","unless-top-url":["https?://(.+\\.)*news\\.example/.*"])", thirdPartyScript, false },
    };
    // A case holds only the inside of the trigger object; the rest of the rule is put round it
    // here.
    for (auto& test : cases) {
        auto json = std::string(R"([{"trigger":{)") + test.trigger + R"(},"action":{"type":"block"}}])";
        EXPECT_EQ(actionsFor(json, test.request).isBlocked, test.isBlocked) << test.trigger;
    }
}

// Rules apply in the order of the list, so an ignore rule clears what was gathered up to it and
// leaves the rules after it to add their actions.
TEST(ContentRuleList, IgnorePreviousRulesDropsOnlyTheActionsBeforeIt)
{
    auto json = R"([
        {"trigger":{"url-filter":"ads"},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".banner"}},
        {"trigger":{"url-filter":"allowed"},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"block-cookies"}},
        {"trigger":{"url-filter":"^http:"},"action":{"type":"make-https"}}
    ])";
    // The address serves as both the load and its page, as for a document opened directly.
    auto request = [](const char* address) {
        auto target = url(address);
        return ContentRuleRequest { target, target, ContentResourceType::Document, true };
    };

    // "/ads" matches every rule but the third, so blocking, the selector, the cookie rule and the
    // change to https all add up.
    auto blocked = actionsFor(json, request("http://example.com/ads"));
    EXPECT_EQ(blocked, (ContentRuleActions { true, true, true, { ".banner" } }));
    // "/ads/allowed" also matches the third rule, which drops the block and ".banner" gathered so
    // far; the cookie and https rules come later and stay.
    auto allowed = actionsFor(json, request("http://example.com/ads/allowed"));
    EXPECT_EQ(allowed, (ContentRuleActions { false, true, true, {} }));
}

// Follows lists through their whole life: two are compiled by one store, listed and looked up by
// another on the same folder, and one is then removed twice.
TEST(ContentRuleListStore, KeepsListsAcrossStoresOfTheSameFolderUntilRemoved)
{
    vu::test::TemporaryFolder folder;
    auto json = std::string(R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])");
    auto store = ContentRuleListStore::storeWithFolder(folder / "ContentRuleLists");
    using Result = Expected<std::shared_ptr<const ContentRuleList>>;
    ASSERT_TRUE(waitFor<Result>([&](auto done) { store->compileContentRuleList("b-list", json, done); }));
    // Used as a path, this identifier would lead out of the store's folder to "a/list" beside it.
    // It has to be kept as a plain name, which the check that no folder "a" exists confirms
    // further down.
    ASSERT_TRUE(waitFor<Result>([&](auto done) { store->compileContentRuleList("../a/list", json, done); }));

    // A compile killed while it saved leaves a temporary that the next store takes away.
    auto stray = folder / "ContentRuleLists" / ".ContentRuleList-b-list.tmp-Ab12Cd";
    ASSERT_TRUE(vu::test::writeFile(stray, "half a list"));
    auto reopened = ContentRuleListStore::storeWithFolder(folder / "ContentRuleLists");
    EXPECT_FALSE(std::filesystem::exists(stray));
    auto identifiers = waitFor<std::vector<std::string>>([&](auto done) { reopened->getAvailableContentRuleListIdentifiers(done); });
    // The identifiers come back exactly as given, path characters included, and in sorted order
    // although "b-list" was compiled first.
    EXPECT_EQ(identifiers, (std::vector<std::string> { "../a/list", "b-list" }));
    auto found = waitFor<Result>([&](auto done) { reopened->lookUpContentRuleList("../a/list", done); });
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)->identifier(), "../a/list");
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));

    // A removal answers with an optional error, so an empty answer is success. The second removal
    // of the same list finds nothing and has to answer with an error.
    EXPECT_FALSE(waitFor<std::optional<Error>>([&](auto done) { reopened->removeContentRuleList("b-list", done); }));
    auto missing = waitFor<Result>([&](auto done) { reopened->lookUpContentRuleList("b-list", done); });
    ASSERT_FALSE(missing);
    EXPECT_TRUE(isWebViewError(missing.error(), WebViewErrorCode::ContentRuleListStoreLookUpFailed));
    auto again = waitFor<std::optional<Error>>([&](auto done) { reopened->removeContentRuleList("b-list", done); });
    ASSERT_TRUE(again);
    EXPECT_TRUE(isWebViewError(*again, WebViewErrorCode::ContentRuleListStoreRemoveFailed));
}

namespace {

// Makes an engine that holds compilations back the default for one test, so the test decides when
// and in what order they end.
class EngineOfTheStore : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the engine already exists.
    EngineOfTheStore() { WebEngine::setDefaultEngine(m_engine); }
    // The default is static and would otherwise leak into the tests that follow.
    ~EngineOfTheStore() override { WebEngine::setDefaultEngine(nullptr); }

    std::shared_ptr<vu::test::HeldCompilationsEngine> m_engine = std::make_shared<vu::test::HeldCompilationsEngine>();
    vu::test::TemporaryFolder m_folder;
};

} // namespace

// A list the engine refuses fails at once, rather than leaving pages unfiltered later.
TEST_F(EngineOfTheStore, KeepsAListOnlyOnceTheEngineTookIt)
{
    auto store = ContentRuleListStore::storeWithFolder(m_folder / "ContentRuleLists");
    auto first = std::string(R"([{"trigger":{"url-filter":"first"},"action":{"type":"block"}}])");
    std::vector<std::string> results;
    // Builds a callback that notes its name and outcome. The name is captured by value because it
    // is a parameter of this lambda and gone by the time the callback runs; results is captured by
    // reference and has to outlive every compilation.
    auto record = [&](const char* name) {
        return [&, name](Expected<std::shared_ptr<const ContentRuleList>> result) {
            results.push_back(std::string(name) + (result ? " ok" : " " + result.error().message));
        };
    };
    // Same identifier and same text while the first is still running: one compilation serves both,
    // and both callbacks have to hear of its end.
    store->compileContentRuleList("list", first, record("first"));
    store->compileContentRuleList("list", first, record("joined"));
    // The text is read on a worker before the engine is asked.
    vu::test::settle();
    EXPECT_EQ(m_engine->pending.size(), 1u) << "the second request joins the running compilation";
    // Neither caller may be told of success while the engine can still refuse.
    EXPECT_TRUE(results.empty());
    m_engine->finish();
    vu::test::settle();
    EXPECT_EQ(results, (std::vector<std::string> { "first ok", "joined ok" }));

    results.clear();
    store->compileContentRuleList(
        "list", R"([{"trigger":{"url-filter":"second"},"action":{"type":"block"}}])", record("refused"));
    vu::test::settle();
    // The refusal is expected by the time finish() returns, with no settle() in between. The
    // engine's message is carried over behind the store's own prefix.
    m_engine->finish(Error { "WebKitGTK", 0, "too complex" });
    EXPECT_EQ(results, (std::vector<std::string> { "refused Rule list compilation failed: too complex" }));
    // The refused text must not have touched the list kept under the same identifier, so the
    // lookup still gives the first one.
    auto kept = waitFor<Expected<std::shared_ptr<const ContentRuleList>>>(
        [&](auto done) { store->lookUpContentRuleList("list", done); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(*(*kept)->encodedContentRuleList(), first);
    EXPECT_EQ((*kept)->storeFolder(), m_folder / "ContentRuleLists");
}

// Only the newest compilation of an identifier counts: an older one that the engine finishes after
// a newer one, or after the list's removal, keeps nothing and says so; the newer list, or none,
// stays, in this store and in the next one of the folder.
TEST_F(EngineOfTheStore, AnOlderCompilationThatEndsLastKeepsNothing)
{
    auto folder = m_folder / "ContentRuleLists";
    auto store = ContentRuleListStore::storeWithFolder(folder);
    // One blocking rule for the given filter, so two texts differ in their filter alone.
    auto rules = [](const char* filter) {
        return fmt::format(R"([{{"trigger":{{"url-filter":"{}"}},"action":{{"type":"block"}}}}])", filter);
    };
    std::vector<std::string> results;
    auto record = [&](const char* name) {
        return [&, name](Expected<std::shared_ptr<const ContentRuleList>> result) {
            results.push_back(std::string(name) + (result ? " ok" : " failed"));
        };
    };
    using Result = Expected<std::shared_ptr<const ContentRuleList>>;
    // Gives the text of the list a store now has, or "none" when the lookup fails or the list can
    // no longer produce its text.
    auto kept = [&](const std::shared_ptr<ContentRuleListStore>& from) {
        auto found = waitFor<Result>([&](auto done) { from->lookUpContentRuleList("list", done); });
        auto text = found ? (*found)->encodedContentRuleList() : nullptr;
        return text ? *text : std::string("none");
    };

    store->compileContentRuleList("list", rules("all-on"), record("older"));
    // Settling after each request lets it reach the engine before the next is made, which fixes
    // "older" as the first pending one.
    vu::test::settle();
    store->compileContentRuleList("list", rules("one"), record("newer"));
    vu::test::settle();
    // The texts differ, so the second request starts a compilation of its own instead of joining
    // the first.
    ASSERT_EQ(m_engine->pending.size(), 2u);
    m_engine->finishNewestFirst();
    vu::test::settle();
    // Which callback comes first is not at issue here, only the outcomes, so they are sorted
    // before being compared.
    std::ranges::sort(results);
    EXPECT_EQ(results, (std::vector<std::string> { "newer ok", "older failed" }));
    EXPECT_EQ(kept(store), rules("one"));
    // A new store on the folder knows only the files, so this shows that the older text did not
    // reach the disk either.
    EXPECT_EQ(kept(ContentRuleListStore::storeWithFolder(folder)), rules("one"));

    // A removal (of a list whose rules are all off, say) comes after the compilation under way.
    results.clear();
    store->compileContentRuleList("list", rules("all-on"), record("before the removal"));
    vu::test::settle();
    // The compilation is still held by the engine here, so there is no file of it yet; the removal
    // has to count against it all the same, or its end would bring the list back.
    store->removeContentRuleList("list", {});
    m_engine->finish();
    vu::test::settle();
    EXPECT_EQ(results, (std::vector<std::string> { "before the removal failed" }));
    EXPECT_EQ(kept(store), "none");
    EXPECT_EQ(kept(ContentRuleListStore::storeWithFolder(folder)), "none");

    // The same text asked for again after a removal is compiled anew, not joined to the old one.
    store->compileContentRuleList("list", rules("all-on"), record("superseded"));
    vu::test::settle();
    // The removal falls between two requests with the same text. Were the second joined to the
    // first, it would share the fate of the compilation the removal has overtaken.
    store->removeContentRuleList("list", {});
    store->compileContentRuleList("list", rules("all-on"), record("asked again"));
    vu::test::settle();
    m_engine->finish();
    vu::test::settle();
    // Earlier outcomes are still in the list, so only the last one is looked at.
    EXPECT_EQ(results.back(), "asked again ok");
    EXPECT_EQ(kept(store), rules("all-on"));
}

// Kept lists are read back whole on first use: a lookup takes only what the store wrote.
// The files are read on a worker: a list read just before its removal reaches the lookup that
// asked, but is not kept for the next one, which finds the list gone.
TEST(ContentRuleListStore, AListReadBeforeItsRemovalIsNotKept)
{
    // The file is written by hand under the store's naming, a fixed prefix and then the
    // identifier, so no compilation is involved.
    vu::test::TemporaryFolder folder;
    ASSERT_TRUE(vu::test::writeFile(
        folder / "ContentRuleList-kept", R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])"));
    auto store = ContentRuleListStore::storeWithFolder(folder.path());
    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> before;
    store->lookUpContentRuleList("kept", [&](auto result) { before = result; });
    // Asked straight after the lookup, with no turn of the run loop between them, so the lookup
    // cannot have delivered its answer yet.
    store->removeContentRuleList("kept", {});
    vu::test::settle();
    ASSERT_TRUE(before);
    EXPECT_TRUE(*before) << "read before the removal";
    using Result = Expected<std::shared_ptr<const ContentRuleList>>;
    // Had the first read been remembered, this lookup would succeed from memory although the file
    // is gone.
    EXPECT_FALSE(waitFor<Result>([&](auto done) { store->lookUpContentRuleList("kept", done); }));
}

// Once the process quits, a lookup reads no list: nobody takes it then, and a large list's file is
// some hundred MB that the workers' join would wait for (here in a process of its own: the quit is
// the whole process's).
TEST(ContentRuleListStore, ALookupAtTheQuitReadsNoList)
{
    // In this style the child process runs the test binary anew rather than carrying on from a
    // fork, which matters where other threads may be running. The lines ahead of EXPECT_EXIT run
    // in the child too, so it makes its own folder and file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vu::test::TemporaryFolder folder;
    ASSERT_TRUE(vu::test::writeFile(
        folder / "ContentRuleList-kept", R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])"));
    // The child exits with 0 whichever way it goes, so the verdict is in the text on stderr. The
    // read before the quit has to succeed as well, or a lookup that never works would pass.
    EXPECT_EXIT(
        {
            auto store = ContentRuleListStore::storeWithFolder(folder.path());
            using Result = Expected<std::shared_ptr<const ContentRuleList>>;
            bool isRead
                = static_cast<bool>(waitFor<Result>([&](auto done) { store->lookUpContentRuleList("kept", done); }));
            platform::beginProcessQuit();
            auto atQuit = waitFor<Result>([&](auto done) {
                // A fresh store is asked, so the list the first one has already read cannot answer
                // for the file.
                ContentRuleListStore::storeWithFolder(folder.path())->lookUpContentRuleList("kept", done);
            });
            std::fputs(isRead && !atQuit ? "read before the quit only\n" : "read at the quit\n", stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0), "read before the quit only");
}

// Covers three files: a sound list, a text cut short and a whole text with a rule the compiler
// refuses. They are written after the store is opened, so it has to look in the folder when asked
// and not only at the start.
TEST(ContentRuleListStore, ReadsAKeptListsRulesOnFirstUse)
{
    vu::test::TemporaryFolder folder;
    auto store = ContentRuleListStore::storeWithFolder(folder.path());
    using Result = Expected<std::shared_ptr<const ContentRuleList>>;
    ASSERT_TRUE(vu::test::writeFile(
        folder / "ContentRuleList-kept", R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])"));
    ASSERT_TRUE(vu::test::writeFile(folder / "ContentRuleList-truncated", R"([{"trigger":{"url-filter":"ads"})"));
    ASSERT_TRUE(vu::test::writeFile(
        folder / "ContentRuleList-broken", R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])"));
    auto kept = waitFor<Result>([&](auto done) { store->lookUpContentRuleList("kept", done); });
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)->storeFolder(), folder.path());
    EXPECT_EQ((*kept)->ruleCount(), 1u);
    // This local hides the url() helper, hence the direct call to create().
    auto url = *URL::create("https://a.example/ads");
    EXPECT_TRUE((*kept)->actionsForRequest({ url, url, ContentResourceType::Image, true }).isBlocked);
    // The cut text never closes its object or its array, so it is no list at all and the lookup
    // fails.
    EXPECT_FALSE(waitFor<Result>([&](auto done) { store->lookUpContentRuleList("truncated", done); }));
    // This text is whole JSON, so the lookup succeeds, but compile() would refuse "a|b"; the list
    // then comes out with no rules instead of an error.
    auto broken = waitFor<Result>([&](auto done) { store->lookUpContentRuleList("broken", done); });
    ASSERT_TRUE(broken);
    EXPECT_EQ((*broken)->ruleCount(), 0u);
}

namespace {

// An engine that compiles every list into a form of its own at once, as WebKitGTK does.
class CompilingEngine final : public WebEngine {
public:
    std::string name() const override { return "compiling"; }
    // No test makes a web view with this engine, so it needs no backend.
    std::shared_ptr<WebViewBackend> makeBackend(WebView&) override { return nullptr; }
    bool compilesContentRuleLists() const override { return true; }
};

} // namespace

// A list the store keeps holds no copy of its text (a large list's takes some MiB), and its rules
// only for an engine that reads them: it reads its file when asked, and once the store has replaced
// the list, the old one finds its text gone rather than taking the new one's.
TEST(ContentRuleListStore, AKeptListReadsItsTextFromItsFile)
{
    // Runs the same steps with no default engine and with one that compiles lists itself, to see
    // when the rules stay in memory.
    struct Case {
        std::shared_ptr<WebEngine> engine;
        // How many rules the old list still has after its replacement. Without a compiling engine
        // it has read its one rule and keeps it, giving 1; with one it holds none, and its text is
        // gone too, giving 0.
        std::size_t rulesOnceReplaced;
    };
    for (auto& test : { Case { nullptr, 1 }, Case { std::make_shared<CompilingEngine>(), 0 } }) {
        WebEngine::setDefaultEngine(test.engine);
        vu::test::TemporaryFolder folder;
        auto store = ContentRuleListStore::storeWithFolder(folder.path());
        auto first = std::string(R"([{"trigger":{"url-filter":"first"},"action":{"type":"block"}}])");
        auto second = std::string(R"([{"trigger":{"url-filter":"second"},"action":{"type":"block"}}])");
        using Result = Expected<std::shared_ptr<const ContentRuleList>>;
        auto old = waitFor<Result>([&](auto done) { store->compileContentRuleList("list", first, done); });
        ASSERT_TRUE(old);
        // The digest can be had from the text alone, without a list, and has to agree with the
        // list's own.
        EXPECT_EQ((*old)->digest(), ContentRuleList::digestOf(first));
        ASSERT_TRUE((*old)->encodedContentRuleList());
        EXPECT_EQ(*(*old)->encodedContentRuleList(), first);
        auto replaced = waitFor<Result>([&](auto done) { store->compileContentRuleList("list", second, done); });
        ASSERT_TRUE(replaced);
        // The file of this name now holds the second text. A list that simply reread it would pass
        // off the new rules as its own, so null is the right answer.
        EXPECT_EQ((*old)->encodedContentRuleList(), nullptr) << test.rulesOnceReplaced;
        EXPECT_EQ((*old)->ruleCount(), test.rulesOnceReplaced);
        EXPECT_EQ(*(*replaced)->encodedContentRuleList(), second);
        // The new list's file is in place, so its rule is counted under either engine.
        EXPECT_EQ((*replaced)->ruleCount(), 1u);
    }
    // Clears the static default that the loop has set, for the tests that follow.
    WebEngine::setDefaultEngine(nullptr);
}
