#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyListRecords.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// Keys of a filter record.
namespace FilterKey {
    inline constexpr std::string_view enabled = "enabled";
    inline constexpr std::string_view filter = "filter";
    inline constexpr std::string_view caseSensitive = "casesensitive";
    inline constexpr std::string_view action = "action";
    inline constexpr std::string_view cssSelector = "cssselector";
    inline constexpr std::string_view loadType = "loadtype";
    inline constexpr std::string_view loadContext = "loadcontext";
    inline constexpr std::string_view domains = "domains";
    inline constexpr std::string_view domainType = "domaintype";
}

// The resource types a filter record names, one Bool key each, in the order the engine's rules
// list them (filterParamKeys).
inline constexpr std::array<std::string_view, 13> kFilterParamKeys { "document", "style-sheet", "script", "image",
    "svg-document", "font", "popup", "media", "raw", "websocket", "other", "fetch", "ping" };
inline constexpr std::uint16_t kAllResourceTypes = (1u << kFilterParamKeys.size()) - 1;

// The resource type of a key, as a bit in the order of kFilterParamKeys; nothing for another key.
std::optional<std::uint16_t> resourceTypeBit(std::string_view key);

// What a filter record's "action" does.
enum class FilterAction : std::int32_t {
    block = 0,
    blockCookies = 1,
    hidePageElement = 2,
    ignorePrevious = 3,
    makeHTTPS = 4,
};

// One filter record in the form that the list reader, the list rule files, their cache and the
// rule generator share: the record's keys as fields. A subscribed list holds tens of thousands
// of records, which as dictionaries would take gigabytes; records are dictionaries only in files
// and in the user's own groups. A key that is missing, or holds a value of another type, is
// absent here too.
struct FilterRule {
    std::optional<std::string> filter;
    std::optional<std::string> cssSelector;
    // Only an array whose every element is a text.
    std::optional<std::vector<std::string>> domains;
    // Numbers beyond 32 bits are kept at the nearest 32-bit value, which means the same here.
    std::optional<std::int32_t> action;
    std::optional<std::int32_t> loadType;
    std::optional<std::int32_t> loadContext;
    std::optional<std::int32_t> domainType;
    std::optional<bool> enabled;
    std::optional<bool> caseSensitive;
    // Which resource-type keys hold a Bool, and which of them are true.
    std::uint16_t resourceTypesPresent { 0 };
    std::uint16_t resourceTypes { 0 };

    bool isEnabled() const { return enabled == true; }
    bool hasResourceType(std::size_t position) const { return resourceTypes & (1u << position); }
    void setResourceType(std::size_t position, bool on);

    static FilterRule fromRecord(const platform::Dictionary&);
    // The rule of a record that record() makes again exactly: every key one of a filter record,
    // with a value of its type (an integer within 32 bits, texts in "domains"); nothing for any
    // other record.
    static std::optional<FilterRule> fromExactRecord(const platform::Dictionary&);
    platform::Dictionary record() const;

    bool operator==(const FilterRule&) const = default;
};

using FilterRules = std::vector<FilterRule>;

FilterRules filterRulesFromRecords(const platform::Array&);
// Elements that are no dictionaries are left out.
platform::Array recordsFromFilterRules(std::span<const FilterRule>);

// The rules as the records that FilterRule::record() makes, given one at a time to the property-list
// writer: byte for byte the array of recordsFromFilterRules(), without a dictionary for each record
// on the way, which for a large list would take several times the memory of its rules.
class FilterRuleRecords final : public platform::PropertyListRecords {
public:
    // `shouldStop`, when given, gives the write up once it answers true.
    explicit FilterRuleRecords(std::span<const FilterRule> rules, std::function<bool()> shouldStop = {})
        : m_rules(rules)
        , m_shouldStop(std::move(shouldStop))
    {
    }

    std::size_t count() const override { return m_rules.size(); }
    void members(std::size_t index, std::vector<Member>& members) const override;
    bool isGivenUp() const override { return m_shouldStop && m_shouldStop(); }

private:
    std::span<const FilterRule> m_rules;
    std::function<bool()> m_shouldStop;
};

// Writes the rules as a binary property list of their records, atomically; a write that
// `shouldStop` gives up fails and leaves the file as it was.
platform::Expected<void> writeFilterRuleFile(
    const std::filesystem::path&, std::span<const FilterRule>, const std::function<bool()>& shouldStop = {});
// A digest of the rules (hexadecimal SHA-256 of their records' keys and values): equal for the
// same rules in the same order, whatever file they came from. Any thread.
std::string filterRulesDigest(std::span<const FilterRule>);

} // namespace vu
