#include "models/filters/FilterRule.h"

#include <algorithm>
#include <limits>

namespace vu {

std::optional<std::uint16_t> resourceTypeBit(std::string_view key)
{
    auto found = std::ranges::find(kFilterParamKeys, key);
    if (found == kFilterParamKeys.end())
        return std::nullopt;
    return static_cast<std::uint16_t>(1u << (found - kFilterParamKeys.begin()));
}

void FilterRule::setResourceType(std::size_t position, bool on)
{
    auto bit = static_cast<std::uint16_t>(1u << position);
    resourceTypesPresent |= bit;
    if (on)
        resourceTypes |= bit;
    else
        resourceTypes &= static_cast<std::uint16_t>(~bit);
}

namespace {

    std::optional<bool> recordBool(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        if (!value || !value->isBoolean())
            return std::nullopt;
        return value->boolValue();
    }

    std::optional<std::int32_t> recordInteger(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        if (!value || !value->isInteger())
            return std::nullopt;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            value->integerValue(), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }

    std::optional<std::string> recordText(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        if (!value || !value->string())
            return std::nullopt;
        return *value->string();
    }

    std::optional<std::vector<std::string>> recordTexts(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        if (!value || !value->array())
            return std::nullopt;
        std::vector<std::string> texts;
        texts.reserve(value->array()->size());
        for (auto& element : *value->array()) {
            if (!element.string())
                return std::nullopt;
            texts.push_back(*element.string());
        }
        return texts;
    }

} // namespace

FilterRule FilterRule::fromRecord(const platform::Dictionary& record)
{
    FilterRule rule;
    rule.enabled = recordBool(record, FilterKey::enabled);
    rule.filter = recordText(record, FilterKey::filter);
    rule.caseSensitive = recordBool(record, FilterKey::caseSensitive);
    rule.action = recordInteger(record, FilterKey::action);
    rule.cssSelector = recordText(record, FilterKey::cssSelector);
    rule.loadType = recordInteger(record, FilterKey::loadType);
    rule.loadContext = recordInteger(record, FilterKey::loadContext);
    rule.domains = recordTexts(record, FilterKey::domains);
    rule.domainType = recordInteger(record, FilterKey::domainType);
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
        if (auto on = recordBool(record, kFilterParamKeys[position]))
            rule.setResourceType(position, *on);
    }
    return rule;
}

platform::Dictionary FilterRule::record() const
{
    platform::Dictionary record;
    auto put = [&](std::string_view key, const auto& member) {
        if (member)
            record.emplace(std::string(key), platform::Value(*member));
    };
    put(FilterKey::enabled, enabled);
    put(FilterKey::filter, filter);
    put(FilterKey::caseSensitive, caseSensitive);
    put(FilterKey::action, action);
    put(FilterKey::cssSelector, cssSelector);
    put(FilterKey::loadType, loadType);
    put(FilterKey::loadContext, loadContext);
    put(FilterKey::domainType, domainType);
    if (domains) {
        platform::Array texts;
        texts.reserve(domains->size());
        for (auto& domain : *domains)
            texts.emplace_back(domain);
        record.emplace(std::string(FilterKey::domains), std::move(texts));
    }
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
        if (resourceTypesPresent & (1u << position))
            record.emplace(std::string(kFilterParamKeys[position]), hasResourceType(position));
    }
    return record;
}

FilterRules filterRulesFromRecords(const platform::Array& records)
{
    FilterRules rules;
    rules.reserve(records.size());
    for (auto& element : records) {
        if (auto* record = element.dictionary())
            rules.push_back(FilterRule::fromRecord(*record));
    }
    return rules;
}

platform::Array recordsFromFilterRules(std::span<const FilterRule> rules)
{
    platform::Array records;
    records.reserve(rules.size());
    for (auto& rule : rules)
        records.emplace_back(rule.record());
    return records;
}

} // namespace vu
