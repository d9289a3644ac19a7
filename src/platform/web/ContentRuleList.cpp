#include "platform/web/ContentRuleList.h"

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
    std::string identifier, std::string source, std::optional<std::filesystem::path> storeFolder)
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
    auto list = std::shared_ptr<ContentRuleList>(
        new ContentRuleList(std::move(identifier), std::string(source), std::move(storeFolder)));
    std::call_once(list->m_rulesParsed, [&] { list->m_rules = std::move(*rules); });
    return list;
}

std::shared_ptr<const ContentRuleList> ContentRuleList::compiledBefore(
    std::string identifier, std::string source, std::filesystem::path storeFolder)
{
    return std::shared_ptr<const ContentRuleList>(
        new ContentRuleList(std::move(identifier), std::move(source), std::move(storeFolder)));
}

const std::vector<ContentRule>& ContentRuleList::rules() const
{
    std::call_once(m_rulesParsed, [this] {
        auto rules = parseRules(m_source);
        if (rules)
            m_rules = std::move(*rules);
        else
            fmt::print(stderr, "content rules: the kept list \"{}\" no longer compiles: {}\n", m_identifier,
                rules.error().message);
    });
    return m_rules;
}

Expected<std::vector<ContentRule>> ContentRuleList::parseRules(std::string_view source)
{
    auto document = nlohmann::json::parse(source, nullptr, false);
    if (document.is_discarded())
        return compileError("Failed to parse the JSON String.");
    if (!document.is_array())
        return compileError("Invalid input, the top level structure is not an array.");
    if (document.empty())
        return compileError("Empty extension.");
    if (document.size() > kMaximumRuleCount)
        return compileError("Too many rules in JSON array.");

    std::vector<ContentRule> rules;
    rules.reserve(document.size());
    for (std::size_t index = 0; index < document.size(); ++index) {
        auto rule = ContentRule::parse(document[index]);
        if (!rule)
            return compileError(fmt::format("{} (rule {})", rule.error().message, index + 1));
        rules.push_back(std::move(*rule));
    }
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
