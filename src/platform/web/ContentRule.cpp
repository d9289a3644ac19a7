/*
 * Turns JSON content-blocking rules into ContentRule objects and tests loads against them. parse()
 * reads the trigger first, which creates the rule around its URL filter, and then the action,
 * stopping at the first error. Afterwards matches() checks a request against the stored trigger
 * without changing the rule, and carrying out the action is left to the caller. Keys that the
 * parser does not look up are ignored.
 */
#include "platform/web/ContentRule.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/web/RegistrableDomain.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

using json = nlohmann::json;

Error ruleError(const char* message)
{
    return makeError("ContentRuleList", 0, message);
}

// Each name stands for a single bit, so a rule can hold several kinds in one mask.
constexpr std::array<std::pair<const char*, ContentResourceType>, 13> kResourceTypeNames { {
    { "document", ContentResourceType::Document },
    { "image", ContentResourceType::Image },
    { "style-sheet", ContentResourceType::StyleSheet },
    { "script", ContentResourceType::Script },
    { "font", ContentResourceType::Font },
    { "raw", ContentResourceType::Raw },
    { "svg-document", ContentResourceType::SVGDocument },
    { "media", ContentResourceType::Media },
    { "popup", ContentResourceType::Popup },
    { "ping", ContentResourceType::Ping },
    { "fetch", ContentResourceType::Fetch },
    { "websocket", ContentResourceType::WebSocket },
    { "other", ContentResourceType::Other },
} };

// Checks only for emptiness, non-ASCII bytes and capitals, so digits, dots and a leading "*" pass.
// Capitals have to be refused because conditionHolds lowercases the host, and such an entry could
// never match.
bool isLowerCaseASCIIDomain(const std::string& domain)
{
    return !domain.empty() && std::ranges::all_of(domain, [](char character) {
        // Plain char may be signed, and a non-ASCII byte would then be negative and pass the test
        // below 0x80.
        auto byte = static_cast<unsigned char>(character);
        return byte < 0x80 && !(character >= 'A' && character <= 'Z');
    });
}

bool domainMatches(std::string_view host, std::string_view entry)
{
    if (entry.starts_with('*')) {
        auto domain = entry.substr(1);
        return host == domain || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
    }
    return host == entry;
}

} // namespace

bool isSameSiteForContentRules(std::string_view host, std::string_view otherHost)
{
    return registrableDomain(host) == registrableDomain(otherHost);
}

Expected<ContentRule> ContentRule::parse(const json& element)
{
    if (!element.is_object())
        return std::unexpected(ruleError("Invalid object in the top level array."));
    auto trigger = element.find("trigger");
    if (trigger == element.end() || !trigger->is_object())
        return std::unexpected(ruleError("Invalid trigger object."));
    // Starts empty because a rule cannot exist without its URL filter. When parseTrigger reports
    // no error it has filled this in, so the dereferences below are valid.
    std::optional<ContentRule> rule;
    if (auto error = parseTrigger(*trigger, rule))
        return std::unexpected(*error);
    auto action = element.find("action");
    if (action == element.end() || !action->is_object())
        return std::unexpected(ruleError("Invalid action object."));
    if (auto error = rule->parseAction(*action))
        return std::unexpected(*error);
    return std::move(*rule);
}

// Returns an error, or nullopt on success. A failure after the filter was read leaves a partly
// filled rule behind, which parse() drops.
std::optional<Error> ContentRule::parseTrigger(const json& trigger, std::optional<ContentRule>& rule)
{
    auto filter = trigger.find("url-filter");
    // The type is checked before get_ref, which throws when the value is not a string.
    if (filter == trigger.end() || !filter->is_string() || filter->get_ref<const std::string&>().empty())
        return ruleError("Invalid url-filter object.");
    // Read before any filter is built, because it applies to the top URL filters further down as
    // well as to the main one.
    bool isCaseSensitive = false;
    if (auto caseSensitive = trigger.find("url-filter-is-case-sensitive"); caseSensitive != trigger.end()) {
        if (!caseSensitive->is_boolean())
            return ruleError("Invalid url-filter-is-case-sensitive value.");
        isCaseSensitive = caseSensitive->get<bool>();
    }
    auto urlFilter = URLFilter::create(filter->get_ref<const std::string&>(), isCaseSensitive);
    if (!urlFilter)
        return urlFilter.error();
    rule.emplace(ContentRule(std::move(*urlFilter)));

    if (auto types = trigger.find("resource-type"); types != trigger.end()) {
        if (!types->is_array())
            return ruleError("Invalid trigger flags array.");
        for (auto& type : *types) {
            // A value that is not a string gets the same end iterator as an unknown name, so one
            // test rejects both.
            auto found = type.is_string() ? std::ranges::find_if(kResourceTypeNames,
                                                [&](auto& entry) { return type.get_ref<const std::string&>() == entry.first; })
                                          : kResourceTypeNames.end();
            if (found == kResourceTypeNames.end())
                return ruleError("Invalid string in the trigger flags array.");
            // Repeated names set the same bit again. An empty array leaves the mask at 0, which
            // matches every kind.
            rule->m_resourceTypes |= static_cast<std::uint16_t>(found->second);
        }
    }
    if (auto loadTypes = trigger.find("load-type"); loadTypes != trigger.end()) {
        if (!loadTypes->is_array())
            return ruleError("Invalid trigger flags array.");
        unsigned mask = 0;
        for (auto& type : *loadTypes) {
            // Comparing a JSON value that is not a string with text gives false, so numbers and
            // the like fall through to the error without a type check.
            if (type == "first-party")
                mask |= 1;
            else if (type == "third-party")
                mask |= 2;
            else
                return ruleError("Invalid string in the trigger flags array.");
        }
        // Naming both types gives mask 3 and an empty array gives 0; neither restricts the load,
        // so both become Any.
        rule->m_loadType = mask == 1 ? LoadType::FirstParty : mask == 2 ? LoadType::ThirdParty : LoadType::Any;
    }
    if (auto contexts = trigger.find("load-context"); contexts != trigger.end()) {
        if (!contexts->is_array())
            return ruleError("Invalid trigger flags array.");
        for (auto& context : *contexts) {
            if (context == "top-frame")
                rule->m_loadContexts |= kTopFrame;
            else if (context == "child-frame")
                rule->m_loadContexts |= kChildFrame;
            else
                return ruleError("Invalid string in the trigger flags array.");
        }
    }

    constexpr std::array<std::pair<const char*, ConditionKind>, 4> conditions { {
        { "if-domain", ConditionKind::IfDomain },
        { "unless-domain", ConditionKind::UnlessDomain },
        { "if-top-url", ConditionKind::IfTopURL },
        { "unless-top-url", ConditionKind::UnlessTopURL },
    } };
    for (auto& [key, kind] : conditions) {
        auto list = trigger.find(key);
        if (list == trigger.end())
            continue;
        // The kind doubles as the mark that a condition was already read, so a second key from the
        // table is an error even if its list would be valid.
        if (rule->m_conditionKind != ConditionKind::None)
            return ruleError("A trigger cannot have more than one condition (if-domain, unless-domain, if-top-url, or unless-top-url)");
        // An empty list is refused here, unlike the arrays above, so a rule with a condition has
        // at least one entry to compare.
        if (!list->is_array() || list->empty())
            return ruleError("Invalid list for if-domain, unless-domain, if-top-url, or unless-top-url.");
        rule->m_conditionKind = kind;
        bool isDomainList = kind == ConditionKind::IfDomain || kind == ConditionKind::UnlessDomain;
        for (auto& entry : *list) {
            if (!entry.is_string())
                return ruleError("Invalid list for if-domain, unless-domain, if-top-url, or unless-top-url.");
            auto& text = entry.get_ref<const std::string&>();
            if (isDomainList) {
                if (!isLowerCaseASCIIDomain(text))
                    return ruleError("Domains must be lower case ASCII. Use punycode to encode non-ASCII characters.");
                rule->m_domains.push_back(text);
                continue;
            }
            auto topURLFilter = URLFilter::create(text, isCaseSensitive);
            if (!topURLFilter)
                return topURLFilter.error();
            rule->m_topURLFilters.push_back(std::move(*topURLFilter));
        }
    }
    return std::nullopt;
}

// Sets the action of a rule whose trigger is already read. The selector is stored only for
// "css-display-none"; with another type, a "selector" key is ignored.
std::optional<Error> ContentRule::parseAction(const json& action)
{
    auto type = action.find("type");
    if (type == action.end() || !type->is_string())
        return ruleError("Invalid action type.");
    auto& name = type->get_ref<const std::string&>();
    if (name == "block")
        m_actionType = ActionType::Block;
    else if (name == "block-cookies")
        m_actionType = ActionType::BlockCookies;
    else if (name == "ignore-previous-rules")
        m_actionType = ActionType::IgnorePreviousRules;
    else if (name == "make-https")
        m_actionType = ActionType::MakeHTTPS;
    else if (name == "css-display-none") {
        auto selector = action.find("selector");
        // Only presence and type are checked, so text that is not valid CSS still gets through
        // here.
        if (selector == action.end() || !selector->is_string() || selector->get_ref<const std::string&>().empty())
            return ruleError("Invalid css-display-none action type. Requires a selector.");
        m_actionType = ActionType::CSSDisplayNone;
        m_selector = selector->get<std::string>();
    } else
        return ruleError("Invalid action type.");
    return std::nullopt;
}

// One matching entry is enough for an "if" condition, while an "unless" condition needs that none
// match.
bool ContentRule::conditionHolds(const URL& mainDocumentURL) const
{
    switch (m_conditionKind) {
    case ConditionKind::None:
        return true;
    case ConditionKind::IfDomain:
    case ConditionKind::UnlessDomain: {
        // A main document without a host is compared as an empty string, so an ordinary
        // "if-domain" entry fails for it and an ordinary "unless-domain" entry lets the rule
        // apply.
        auto host = asciiLowercased(mainDocumentURL.host().value_or(""));
        bool found = std::ranges::any_of(m_domains, [&](auto& entry) { return domainMatches(host, entry); });
        // Comparing the two booleans flips the result for the "unless" kind: a domain that was
        // found gives true for IfDomain and false for UnlessDomain.
        return found == (m_conditionKind == ConditionKind::IfDomain);
    }
    case ConditionKind::IfTopURL:
    case ConditionKind::UnlessTopURL: {
        auto& text = mainDocumentURL.absoluteString();
        bool found = std::ranges::any_of(m_topURLFilters, [&](auto& filter) { return filter.matches(text); });
        return found == (m_conditionKind == ConditionKind::IfTopURL);
    }
    }
    return true;
}

// All parts of the trigger must hold. The mask and site tests come before the URL filter, so the
// pattern is run only for loads that pass them.
bool ContentRule::matches(const ContentRuleRequest& request) const
{
    // For image and script the mask is 2 | 8 = 10. A font load has bit 16, the two share no bit,
    // and the rule does not match.
    if (m_resourceTypes && !(m_resourceTypes & static_cast<std::uint16_t>(request.resourceType)))
        return false;
    if (m_loadContexts && !(m_loadContexts & (request.isTopFrame ? kTopFrame : kChildFrame)))
        return false;
    if (m_loadType != LoadType::Any) {
        // Party is judged by the request's host against the main document's, also for loads in
        // child frames. If neither URL has a host, both sides are empty and the load counts as
        // first-party.
        bool isThirdParty = !isSameSiteForContentRules(request.url.host().value_or(""), request.mainDocumentURL.host().value_or(""));
        if (isThirdParty != (m_loadType == LoadType::ThirdParty))
            return false;
    }
    if (!m_urlFilter.matches(request.url.absoluteString()))
        return false;
    return conditionHolds(request.mainDocumentURL);
}

} // namespace platform
