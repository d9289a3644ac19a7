/*
 * Writes filter records as the JSON text the web engine loads as a content blocker.
 * contentBlockerJSON walks the records once and hands the growing text to appendRule, which writes
 * one rule directly into it or refuses the record; a refusal may come halfway, so the caller cuts
 * the text back to where it stood. Patterns stay in their stored, already escaped form from record
 * to output and are decoded only to be checked. Domains and selectors are plain text and get
 * escaped on the way out.
 */
#include "models/filters/ContentBlockerRules.h"

#include "foundation/url/IDNHost.h"
#include "models/filters/ProceduralFilters.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/web/URLFilter.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace vu {

namespace {

    // A rule that names more types than this, or none, is written without "resource-type" and so
    // applies to all of them.
    constexpr std::size_t kMaximumTypesOfARestrictedRule = 8;

    // The prefix and suffix that make a domain an address pattern of its pages, in their stored
    // form: the engine reads https?://(.+\.)* with an escaped full stop.
    constexpr std::string_view kTopURLPrefix = "https?://(.+\\\\.)*";
    // The slash ends the host, so that "example.com" does not match at the front of
    // "example.com.org".
    constexpr std::string_view kTopURLSuffix = "/.*";

    // A record without an action blocks. An unknown number gives nothing, which appendRule counts
    // as a skipped record.
    std::optional<std::string_view> actionType(const std::optional<std::int32_t>& action)
    {
        if (!action)
            return "block";
        switch (*action) {
        case static_cast<std::int32_t>(FilterAction::block):
            return "block";
        case static_cast<std::int32_t>(FilterAction::blockCookies):
            return "block-cookies";
        case static_cast<std::int32_t>(FilterAction::hidePageElement):
            return "css-display-none";
        case static_cast<std::int32_t>(FilterAction::ignorePrevious):
            return "ignore-previous-rules";
        case static_cast<std::int32_t>(FilterAction::makeHTTPS):
            return "make-https";
        default:
            return std::nullopt;
        }
    }

    // Whether the engine takes the stored pattern: valid JSON string text whose expression
    // lies in the engine's subset.
    bool isAcceptedPattern(std::string_view stored)
    {
        if (stored.empty())
            return false;
        // Most patterns hold nothing JSON escapes: they are their own expression.
        bool isPlain = std::ranges::none_of(stored, [](char character) {
            // Control characters count as not plain so that they reach decodedJSONString, which
            // refuses them.
            return character == '\\' || character == '"' || static_cast<unsigned char>(character) < 0x20;
        });
        if (isPlain)
            return platform::URLFilter::isSupported(stored);
        auto expression = decodedJSONString(stored);
        return expression && platform::URLFilter::isSupported(*expression);
    }

    // The stored pattern as the list writes it: quotes and apostrophes become "." (which still
    // matches them).
    std::string writtenPattern(std::string pattern)
    {
        std::ranges::replace(pattern, '\'', '.');
        std::ranges::replace(pattern, '"', '.');
        return pattern;
    }

    // A domain as the engine wants it: lower case, international names in their "xn--" form.
    std::string engineDomain(std::string_view domain)
    {
        if (platform::isASCII(domain))
            return platform::asciiLowercased(domain);
        // Lowercasing comes before the encoding, because the "xn--" form hides the letters that
        // have a case: "BÜCHER.de" becomes "bücher.de", then "xn--bcher-kva.de".
        return platform::asciiLowercased(encodeIDNHost(platform::lowercased(domain)));
    }

    // The trigger key for a rule's domains, and whether its values are address expressions instead
    // of bare domains.
    struct Domains {
        std::string_view key;
        bool asTopURL { false };
    };

    // A missing type reads as 0, "if-domain". Any number other than 0, 1 and 2 ends up as
    // "unless-top-url".
    Domains domainsKey(const std::optional<std::int32_t>& domainType)
    {
        switch (domainType.value_or(0)) {
        case 0:
            return { "if-domain", false };
        case 1:
            return { "unless-domain", false };
        case 2:
            return { "if-top-url", true };
        default:
            return { "unless-top-url", true };
        }
    }

    // Appends the rule of one record; false when the record makes no rule.
    bool appendRule(std::string& json, const FilterRule& rule, std::size_t& skipped)
    {
        // Leaves without counting: skipped is for enabled records that are refused.
        if (!rule.isEnabled())
            return false;
        auto type = actionType(rule.action);
        if (!type) {
            ++skipped;
            return false;
        }
        bool hidesElements = rule.action == static_cast<std::int32_t>(FilterAction::hidePageElement);
        std::string_view selector
            = hidesElements && rule.cssSelector ? std::string_view(*rule.cssSelector) : std::string_view();
        // Tested before the empty selector and not counted either, since a procedural rule is no
        // refused one.
        if (hidesElements && isProceduralSelector(selector))
            return false;
        if (hidesElements && selector.empty()) {
            ++skipped;
            return false;
        }
        // The replacement runs before the check, so the text that is checked is exactly the text
        // that is written.
        std::string pattern = writtenPattern(rule.filter.value_or(std::string()));
        bool caseSensitive = rule.caseSensitive == true;
        if (!isAcceptedPattern(pattern)) {
            ++skipped;
            return false;
        }

        json += R"({"trigger":{"url-filter": ")";
        // Goes in without appendJSONEscaped, which would double the backslashes of a text that is
        // escaped already.
        json += pattern;
        json += '"';
        if (caseSensitive)
            json += R"(, "url-filter-is-case-sensitive": true)";
        // A type counts only when its bit is set in both masks: types 0110 with present 0011 leave
        // 0010, one type.
        auto typeCount = std::popcount(static_cast<unsigned>(rule.resourceTypes & rule.resourceTypesPresent));
        if (typeCount >= 1 && static_cast<std::size_t>(typeCount) <= kMaximumTypesOfARestrictedRule) {
            json += R"(, "resource-type": [)";
            bool first = true;
            // The position is both the argument of hasResourceType and the index of the key, so
            // the two must keep the same order.
            for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
                if (!rule.hasResourceType(position))
                    continue;
                if (!first)
                    json += ',';
                first = false;
                json += '"';
                json += kFilterParamKeys[position];
                json += '"';
            }
            json += ']';
        }
        // Absent, 0 or negative writes no limit; 1 is first-party and anything higher is
        // third-party.
        if (rule.loadType.value_or(0) > 0)
            fmt::format_to(std::back_inserter(json), R"(, "load-type": ["{}"])",
                *rule.loadType == 1 ? "first-party" : "third-party");
        if (rule.loadContext.value_or(0) > 0)
            fmt::format_to(std::back_inserter(json), R"(, "load-context": ["{}"])",
                *rule.loadContext == 1 ? "top-frame" : "child-frame");
        // Empty domains mean nothing; a rule whose domains are all empty is not restricted (the
        // engine refuses an empty list).
        if (rule.domains && std::ranges::any_of(*rule.domains, [](auto& domain) { return !domain.empty(); })) {
            auto [key, asTopURL] = domainsKey(rule.domainType);
            json += R"(, ")";
            json += key;
            json += R"(":[)";
            bool first = true;
            for (auto& domain : *rule.domains) {
                if (domain.empty())
                    continue;
                auto host = engineDomain(domain);
                if (asTopURL) {
                    // The host goes into an expression as it is: one that breaks it would fail the list.
                    std::string stored = std::string(kTopURLPrefix);
                    // The prefix is in stored form, so the host is escaped to match it before the
                    // whole is checked as one stored pattern.
                    appendJSONEscaped(stored, host);
                    stored += kTopURLSuffix;
                    if (!isAcceptedPattern(stored)) {
                        // The text already holds half a rule here; contentBlockerJSON removes it
                        // when it sees false.
                        ++skipped;
                        return false;
                    }
                    host = std::move(stored);
                }
                if (!first)
                    json += ',';
                first = false;
                json += '"';
                // An address pattern was escaped while it was put together; a bare domain is
                // escaped only now.
                if (asTopURL)
                    json += host;
                else
                    appendJSONEscaped(json, host);
                json += '"';
            }
            json += ']';
        }
        json += R"(},"action":{"type": ")";
        json += *type;
        json += '"';
        if (hidesElements) {
            json += R"(, "selector": ")";
            appendJSONEscaped(json, selector);
            json += '"';
        }
        json += "}}";
        return true;
    }

} // namespace

// Adds no quotes itself: the caller writes them around the text.
void appendJSONEscaped(std::string& json, std::string_view text)
{
    for (char character : text) {
        switch (character) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(character) < 0x20)
                fmt::format_to(std::back_inserter(json), "\\u{:04x}", static_cast<unsigned>(character));
            else
                json += character;
        }
    }
}

std::optional<std::string> decodedJSONString(std::string_view literal)
{
    std::string text;
    text.reserve(literal.size());
    for (std::size_t index = 0; index < literal.size(); ++index) {
        char character = literal[index];
        if (character == '"' || static_cast<unsigned char>(character) < 0x20)
            return std::nullopt;
        if (character != '\\') {
            text += character;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end escapes
        // nothing and makes the text invalid.
        if (++index >= literal.size())
            return std::nullopt;
        switch (literal[index]) {
        case '"':
        case '\\':
        case '/':
            text += literal[index];
            break;
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            if (index + 4 >= literal.size())
                return std::nullopt;
            char32_t codePoint = 0;
            for (int digit = 1; digit <= 4; ++digit) {
                int value = platform::asciiHexDigitValue(literal[index + digit]);
                if (value < 0)
                    return std::nullopt;
                codePoint = codePoint * 16 + static_cast<char32_t>(value);
            }
            // Stops on the last digit; the loop's own step moves past it.
            index += 4;
            platform::appendUTF8(text, codePoint);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

// Applies the same quote replacement as appendRule, so the answer agrees with what the list will
// hold.
bool isAcceptedFilterPattern(std::string_view stored) { return isAcceptedPattern(writtenPattern(std::string(stored))); }

ContentBlockerRules contentBlockerJSON(std::span<const FilterRule> rules)
{
    ContentBlockerRules result;
    // Most rules take about a hundred characters.
    result.json.reserve(2 + rules.size() * 128);
    result.json += '[';
    for (auto& rule : rules) {
        // Taken before the comma, so that cutting back to it removes the comma together with the
        // unfinished rule.
        auto before = result.json.size();
        // Asks for rules written, not records seen: a refused first record must not leave a comma
        // after the bracket.
        if (result.ruleCount > 0)
            result.json += ',';
        if (appendRule(result.json, rule, result.skippedCount))
            ++result.ruleCount;
        else
            result.json.resize(before);
    }
    result.json += ']';
    return result;
}

} // namespace vu
