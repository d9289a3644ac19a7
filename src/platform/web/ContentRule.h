#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/web/URLFilter.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The kinds of load a rule's "resource-type" names.
enum class ContentResourceType : std::uint16_t {
    Document = 1 << 0,
    Image = 1 << 1,
    StyleSheet = 1 << 2,
    Script = 1 << 3,
    Font = 1 << 4,
    Raw = 1 << 5,
    SVGDocument = 1 << 6,
    Media = 1 << 7,
    Popup = 1 << 8,
    Ping = 1 << 9,
    Fetch = 1 << 10,
    WebSocket = 1 << 11,
    Other = 1 << 12,
};

// One load put to the rules: the address, the page it is for, its kind and whether it
// happens in the top frame.
struct ContentRuleRequest {
    URL url;
    URL mainDocumentURL;
    ContentResourceType resourceType { ContentResourceType::Document };
    bool isTopFrame { true };
};

// What the rules that remain after "ignore-previous-rules" ask for one load.
struct ContentRuleActions {
    bool isBlocked { false };
    bool blocksCookies { false };
    bool makesHTTPS { false };
    // The selectors of the "css-display-none" rules, in rule order.
    std::vector<std::string> hiddenSelectors;

    bool operator==(const ContentRuleActions&) const = default;
};

// One rule of the engine's content-blocker format: a trigger (which loads) and an action.
class ContentRule {
public:
    enum class ActionType { Block, BlockCookies, CSSDisplayNone, IgnorePreviousRules, MakeHTTPS };

    // Reads one element of the rule array. The error's message is the engine's text for
    // the first thing wrong with it ("Invalid action type.").
    static Expected<ContentRule> parse(const nlohmann::json&);

    ActionType actionType() const { return m_actionType; }
    const std::string& selector() const { return m_selector; }
    bool matches(const ContentRuleRequest&) const;

private:
    enum class LoadType { Any, FirstParty, ThirdParty };
    enum class ConditionKind { None, IfDomain, UnlessDomain, IfTopURL, UnlessTopURL };
    static constexpr unsigned kTopFrame = 1;
    static constexpr unsigned kChildFrame = 2;

    ContentRule(URLFilter filter)
        : m_urlFilter(std::move(filter))
    {
    }
    static std::optional<Error> parseTrigger(const nlohmann::json&, std::optional<ContentRule>&);
    std::optional<Error> parseAction(const nlohmann::json&);
    bool conditionHolds(const URL& mainDocumentURL) const;

    URLFilter m_urlFilter;
    std::uint16_t m_resourceTypes { 0 }; // 0: every kind
    LoadType m_loadType { LoadType::Any };
    unsigned m_loadContexts { 0 }; // 0: every frame
    ConditionKind m_conditionKind { ConditionKind::None };
    std::vector<std::string> m_domains;
    std::vector<URLFilter> m_topURLFilters;
    ActionType m_actionType { ActionType::Block };
    std::string m_selector;
};

// Whether two hosts belong to the same site (registrableDomain); loads from another site
// are "third-party".
bool isSameSiteForContentRules(std::string_view host, std::string_view otherHost);

} // namespace platform
