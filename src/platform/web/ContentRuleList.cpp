/*
 * Turns a JSON text of content rules into an immutable shared list and works out what its rules do
 * to a request. The compile() forms parse the text up front and report bad input as an error,
 * while compiledBefore() takes a digest on trust and leaves parsing to the first use of the rules.
 * Each of them ends in made(), which attaches the deleter and fills in rules that are already
 * parsed. Matching goes through rules(), which parses at most once per list, from the text in
 * memory or from the list's file if the digest still fits.
 */
#include "platform/web/ContentRuleList.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/foundation/FileSystem.h"
#include "platform/security/Digest.h"
#include "platform/web/WebKitError.h"

#include <fmt/core.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace platform {

static std::unexpected<Error> compileError(std::string_view reason)
{
    return std::unexpected(
        makeWebViewError(WebViewErrorCode::ContentRuleListStoreCompileFailed, fmt::format("Rule list compilation failed: {}", reason)));
}

ContentRuleList::ContentRuleList(std::string identifier, std::string digest, std::shared_ptr<const std::string> source,
    std::optional<StoredText> stored)
    : m_identifier(std::move(identifier))
    , m_digest(std::move(digest))
    , m_source(std::move(source))
{
    if (stored) {
        m_storeFolder = std::move(stored->storeFolder);
        m_file = std::move(stored->file);
    }
}

std::string ContentRuleList::digestOf(std::string_view source) { return hexString(sha256(source)); }

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleList::compile(
    std::string identifier, std::string_view source, std::optional<std::filesystem::path> storeFolder)
{
    auto rules = parseRules(source);
    if (!rules)
        return std::unexpected(rules.error());
    std::optional<StoredText> stored;
    // The file stays an empty path here. It is never read, since encodedContentRuleList() returns
    // the text in memory first.
    if (storeFolder)
        stored = StoredText { std::move(*storeFolder), {} };
    return made(std::move(identifier), digestOf(source), std::make_shared<const std::string>(source), std::move(stored),
        std::move(*rules));
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleList::compile(
    std::string identifier, const std::string& source, StoredText stored, bool keepsRules)
{
    auto rules = parseRules(source);
    if (!rules)
        return std::unexpected(rules.error());
    // The parse above has already proved the text valid. Left empty, this makes rules() parse the
    // file on first use, so the file must hold exactly the bytes digested below.
    std::optional<std::vector<ContentRule>> kept;
    if (keepsRules)
        kept = std::move(*rules);
    return made(std::move(identifier), digestOf(source), nullptr, std::move(stored), std::move(kept));
}

std::shared_ptr<const ContentRuleList> ContentRuleList::compiledBefore(std::string identifier, std::string digest, StoredText stored)
{
    return made(std::move(identifier), std::move(digest), nullptr, std::move(stored), std::nullopt);
}

void ContentRuleList::letGo(const ContentRuleList* list)
{
    // Takes over the raw pointer with the ordinary deleter, so the list is deleted once: at the
    // end of this function, or with the dispatched closure that `last` moved into. m_rules is read
    // directly below because rules() could parse a whole list merely to free it.
    std::shared_ptr<const ContentRuleList> last(list);
    // A list's parsed rules (up to 150,000 of them) took the main loop tens of milliseconds to
    // free: a worker frees them (or, once the pool has ended at exit, the dispatch here).
    if (!list->m_rules.empty() && RunLoop::main().isCurrent())
        WorkerPool::shared().dispatch([last = std::move(last)] { });
}

std::shared_ptr<const ContentRuleList> ContentRuleList::made(std::string identifier, std::string digest,
    std::shared_ptr<const std::string> source, std::optional<StoredText> stored, std::optional<std::vector<ContentRule>> rules)
{
    // The private constructor and the custom deleter both rule out std::make_shared.
    auto list = std::shared_ptr<ContentRuleList>(
        new ContentRuleList(std::move(identifier), std::move(digest), std::move(source), std::move(stored)), letGo);
    // Uses up the once flag, so rules() returns these and never parses. Without rules the flag
    // stays unused and the first rules() call does the work.
    if (rules)
        std::call_once(list->m_rulesParsed, [&] { list->m_rules = std::move(*rules); });
    return list;
}

std::shared_ptr<const std::string> ContentRuleList::encodedContentRuleList() const
{
    if (m_source || !m_file)
        return m_source;
    auto bytes = readFile(*m_file);
    if (!bytes)
        return nullptr;
    auto text = std::make_shared<const std::string>(bytes->begin(), bytes->end());
    // The store replaced the list: this one's text is gone with it.
    return digestOf(*text) == m_digest ? text : nullptr;
}

const std::vector<ContentRule>& ContentRuleList::rules() const
{
    // Threads that arrive together wait for one parse. A failure also completes the call, so it is
    // reported once, not retried, and the list matches nothing from then on.
    std::call_once(m_rulesParsed, [this] {
        auto source = encodedContentRuleList();
        if (!source) {
            fmt::print(stderr, "content rules: the kept list \"{}\" no longer has its text\n", m_identifier);
            return;
        }
        auto rules = parseRules(*source);
        if (rules)
            m_rules = std::move(*rules);
        else
            fmt::print(stderr, "content rules: the kept list \"{}\" no longer compiles: {}\n", m_identifier,
                rules.error().message);
    });
    return m_rules;
}

// The rules a text likely holds, to make room for them at once: each has one "trigger" key. A
// list that names its trigger otherwise (with an escape) has its array grow as it is read.
static std::size_t likelyRuleCount(std::string_view source)
{
    constexpr std::string_view kTriggerKey = "\"trigger\"";
    std::size_t count = 0;
    for (auto found = source.find(kTriggerKey); found != std::string_view::npos;
         found = source.find(kTriggerKey, found + kTriggerKey.size()))
        ++count;
    return count;
}

Expected<std::vector<ContentRule>> ContentRuleList::parseRules(std::string_view source)
{
    // Each rule is read as soon as its object is whole, and its object let go: the document of a
    // list of a hundred thousand rules took several times the memory of the rules themselves.
    using json = nlohmann::json;
    std::optional<bool> isArray;
    std::size_t count = 0;
    std::optional<Error> firstBadRule;
    std::vector<ContentRule> rules;
    // The count is only a guess from the text, so the cap keeps one that repeats the key a million
    // times from reserving more than 150,000 slots.
    rules.reserve(std::min(kMaximumRuleCount, likelyRuleCount(source)));
    auto takeRule = [&](int depth, json::parse_event_t event, json& parsed) {
        // The first event at depth 0 opens the top-level value, so isArray is set before any event
        // at depth 1 dereferences it.
        if (depth == 0 && !isArray)
            isArray = event == json::parse_event_t::array_start;
        // An element is complete at its end event, or at once if it is a plain value: in `[{...},
        // 5]` both are counted and given to ContentRule::parse. Deeper events return true, so an
        // object still has its members when it is read.
        bool isElement = depth == 1 && *isArray
            && (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end
                || event == json::parse_event_t::value);
        if (!isElement)
            return true;
        // Past the limit or a bad rule the list fails whatever follows; the rest is only checked
        // for being JSON.
        if (++count > kMaximumRuleCount || firstBadRule)
            return false;
        auto rule = ContentRule::parse(parsed);
        if (rule)
            rules.push_back(std::move(*rule));
        else
            firstBadRule = compileError(fmt::format("{} (rule {})", rule.error().message, count)).error();
        return false;
    };
    // With exceptions off, broken JSON gives a discarded value.
    auto document = json::parse(source, takeRule, false);
    if (document.is_discarded())
        return compileError("Failed to parse the JSON String.");
    if (!document.is_array())
        return compileError("Invalid input, the top level structure is not an array.");
    // Takes the count from the callback, since every element was discarded and the document's
    // array is empty even for a good list.
    if (count == 0)
        return compileError("Empty extension.");
    // Comes before the bad rule: 150,001 elements with a bad third one report too many rules, as
    // counting goes on after the error.
    if (count > kMaximumRuleCount)
        return compileError("Too many rules in JSON array.");
    if (firstBadRule)
        return std::unexpected(*firstBadRule);
    rules.shrink_to_fit();
    return rules;
}

ContentRuleActions ContentRuleList::actionsForRequest(const ContentRuleRequest& request) const
{
    // Points into m_rules, which no longer changes once rules() has returned.
    std::vector<const ContentRule*> matched;
    for (auto& rule : rules()) {
        if (!rule.matches(request))
            continue;
        // With block, ignore-previous-rules and make-https all matching in that order, only
        // make-https is left.
        if (rule.actionType() == ContentRule::ActionType::IgnorePreviousRules)
            matched.clear();
        else
            matched.push_back(&rule);
    }
    ContentRuleActions actions;
    for (auto* rule : matched) {
        switch (rule->actionType()) {
        case ContentRule::ActionType::Block:
            actions.isBlocked = true;
            break;
        case ContentRule::ActionType::BlockCookies:
            actions.blocksCookies = true;
            break;
        case ContentRule::ActionType::CSSDisplayNone:
            actions.hiddenSelectors.push_back(rule->selector());
            break;
        case ContentRule::ActionType::MakeHTTPS:
            actions.makesHTTPS = true;
            break;
        // Never reached, as such a rule is not put into `matched`; it keeps the switch complete.
        case ContentRule::ActionType::IgnorePreviousRules:
            break;
        }
    }
    return actions;
}

ContentRuleActions ContentRuleList::actionsForRequest(
    std::span<const std::shared_ptr<const ContentRuleList>> lists, const ContentRuleRequest& request)
{
    ContentRuleActions combined;
    // An ignore-previous-rules in the second list cannot undo a block from the first, because each
    // list is resolved before merging. Selectors keep list order, duplicates included.
    for (auto& list : lists) {
        auto actions = list->actionsForRequest(request);
        combined.isBlocked |= actions.isBlocked;
        combined.blocksCookies |= actions.blocksCookies;
        combined.makesHTTPS |= actions.makesHTTPS;
        combined.hiddenSelectors.insert(combined.hiddenSelectors.end(), actions.hiddenSelectors.begin(), actions.hiddenSelectors.end());
    }
    return combined;
}

} // namespace platform
