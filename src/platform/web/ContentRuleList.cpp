#include "platform/web/ContentRuleList.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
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

ContentRuleList::ContentRuleList(
    std::string identifier, std::shared_ptr<const std::string> source, std::optional<std::filesystem::path> storeFolder)
    : m_identifier(std::move(identifier))
    , m_source(std::move(source))
    , m_storeFolder(std::move(storeFolder))
{
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleList::compile(
    std::string identifier, std::string_view source, std::optional<std::filesystem::path> storeFolder)
{
    auto rules = parseRules(source);
    if (!rules)
        return std::unexpected(rules.error());
    return compiled(
        std::move(identifier), std::make_shared<const std::string>(source), std::move(storeFolder), std::move(*rules));
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleList::compile(
    std::string identifier, std::shared_ptr<const std::string> source, std::optional<std::filesystem::path> storeFolder)
{
    auto rules = parseRules(*source);
    if (!rules)
        return std::unexpected(rules.error());
    return compiled(std::move(identifier), std::move(source), std::move(storeFolder), std::move(*rules));
}

void ContentRuleList::letGo(const ContentRuleList* list)
{
    std::shared_ptr<const ContentRuleList> last(list);
    // A list's parsed rules (up to 150,000 of them) took the main loop tens of milliseconds to
    // free: a worker frees them (or, once the pool has ended at exit, the dispatch here).
    if (!list->m_rules.empty() && RunLoop::main().isCurrent())
        WorkerPool::shared().dispatch([last = std::move(last)] { });
}

std::shared_ptr<const ContentRuleList> ContentRuleList::compiled(std::string identifier,
    std::shared_ptr<const std::string> source, std::optional<std::filesystem::path> storeFolder,
    std::vector<ContentRule> rules)
{
    auto list = std::shared_ptr<ContentRuleList>(
        new ContentRuleList(std::move(identifier), std::move(source), std::move(storeFolder)), letGo);
    std::call_once(list->m_rulesParsed, [&] { list->m_rules = std::move(rules); });
    return list;
}

std::shared_ptr<const ContentRuleList> ContentRuleList::compiledBefore(
    std::string identifier, std::string source, std::filesystem::path storeFolder)
{
    return std::shared_ptr<const ContentRuleList>(
        new ContentRuleList(std::move(identifier), std::make_shared<const std::string>(std::move(source)), std::move(storeFolder)),
        letGo);
}

const std::vector<ContentRule>& ContentRuleList::rules() const
{
    std::call_once(m_rulesParsed, [this] {
        auto rules = parseRules(*m_source);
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
    rules.reserve(std::min(kMaximumRuleCount, likelyRuleCount(source)));
    auto takeRule = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 0 && !isArray)
            isArray = event == json::parse_event_t::array_start;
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
    auto document = json::parse(source, takeRule, false);
    if (document.is_discarded())
        return compileError("Failed to parse the JSON String.");
    if (!document.is_array())
        return compileError("Invalid input, the top level structure is not an array.");
    if (count == 0)
        return compileError("Empty extension.");
    if (count > kMaximumRuleCount)
        return compileError("Too many rules in JSON array.");
    if (firstBadRule)
        return std::unexpected(*firstBadRule);
    rules.shrink_to_fit();
    return rules;
}

ContentRuleActions ContentRuleList::actionsForRequest(const ContentRuleRequest& request) const
{
    std::vector<const ContentRule*> matched;
    for (auto& rule : rules()) {
        if (!rule.matches(request))
            continue;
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
