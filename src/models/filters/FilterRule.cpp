/*
 * Turns filter rules between three forms: the dictionary records of property lists, the compact
 * FilterRule with optional fields and two bit masks, and the member lists that a property-list
 * writer or a digest goes through. Reading is either lenient, dropping the values it can't use, or
 * exact, refusing the whole record. In every form an absent field differs from one that is false
 * or empty, and absent fields produce no key. FilterRuleRecords::members() feeds both the file
 * writer and the digest, so both see the same keys in the same order.
 */
#include "models/filters/FilterRule.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListRecords.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace vu {

// The place of the key in kFilterParamKeys becomes the shift: "script" stands at position 2, so
// its bit is 1 << 2 = 4. Reordering that array changes the meaning of every mask.
std::optional<std::uint16_t> resourceTypeBit(std::string_view key)
{
    auto found = std::ranges::find(kFilterParamKeys, key);
    if (found == kFilterParamKeys.end())
        return std::nullopt;
    return static_cast<std::uint16_t>(1u << (found - kFilterParamKeys.begin()));
}

// Marks the type as present whether it is on or off, so an explicit false survives into record().
// A bit set in resourceTypes is thereby also set in resourceTypesPresent, and the defaulted
// comparison of rules relies on both masks. `position` must be an index into kFilterParamKeys; it
// isn't checked here.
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

    // Clamps rather than refuses: 3000000000 becomes 2147483647. fromExactRecord() can't use this,
    // as the number would not come back the same.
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

    // One element that is no text makes the whole array count as absent, rather than shortening
    // it. An empty array gives an empty vector, which is still present.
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

// The lenient reader: unknown keys are ignored and a value of the wrong type leaves its field
// absent, so it always returns a rule, even one with no fields set. What it dropped can't be had
// back from record().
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
    // Only a Boolean sets the present bit; a type whose key is missing or holds something else
    // stays clear in both masks.
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
        if (auto on = recordBool(record, kFilterParamKeys[position]))
            rule.setResourceType(position, *on);
    }
    return rule;
}

// Walks the record's own entries instead of looking up known keys, since that is how an unknown
// key comes to light. The first entry that can't be kept exactly drops the partly filled rule. An
// empty record passes and gives a rule with no fields, whose record() is empty again.
std::optional<FilterRule> FilterRule::fromExactRecord(const platform::Dictionary& record)
{
    FilterRule rule;
    for (auto& [key, value] : record) {
        auto flag = [&](std::optional<bool>& member) {
            if (!value.isBoolean())
                return false;
            member = value.boolValue();
            return true;
        };
        auto text = [&](std::optional<std::string>& member) {
            if (!value.string())
                return false;
            member = *value.string();
            return true;
        };
        // The range is tested on the 64-bit value before the cast, which would otherwise change a
        // larger number unnoticed.
        auto integer = [&](std::optional<std::int32_t>& member) {
            if (!value.isInteger() || value.integerValue() < std::numeric_limits<std::int32_t>::min()
                || value.integerValue() > std::numeric_limits<std::int32_t>::max())
                return false;
            member = static_cast<std::int32_t>(value.integerValue());
            return true;
        };
        // Stays false for an unknown key as well as for a known key with a value of another type,
        // so both end in the same refusal below.
        bool isExact = false;
        if (key == FilterKey::enabled)
            isExact = flag(rule.enabled);
        else if (key == FilterKey::filter)
            isExact = text(rule.filter);
        else if (key == FilterKey::caseSensitive)
            isExact = flag(rule.caseSensitive);
        else if (key == FilterKey::action)
            isExact = integer(rule.action);
        else if (key == FilterKey::cssSelector)
            isExact = text(rule.cssSelector);
        else if (key == FilterKey::loadType)
            isExact = integer(rule.loadType);
        else if (key == FilterKey::loadContext)
            isExact = integer(rule.loadContext);
        else if (key == FilterKey::domainType)
            isExact = integer(rule.domainType);
        else if (key == FilterKey::domains) {
            auto* elements = value.array();
            // All elements are checked before any is copied, so the dereference in the loop below
            // has a text each time.
            isExact = elements && std::ranges::all_of(*elements, [](auto& domain) { return domain.isString(); });
            if (isExact) {
                rule.domains.emplace();
                rule.domains->reserve(elements->size());
                for (auto& domain : *elements)
                    rule.domains->push_back(*domain.string());
            }
        } else if (auto bit = resourceTypeBit(key); bit && value.isBoolean()) {
            // Turns the bit back into its position: "image" gives bit 8, which has three trailing
            // zeros, so position 3.
            rule.setResourceType(static_cast<std::size_t>(std::countr_zero(*bit)), value.boolValue());
            isExact = true;
        }
        if (!isExact)
            return std::nullopt;
    }
    return rule;
}

// Leaves out absent fields instead of writing defaults; fromExactRecord() depends on this for its
// round trip. A new field has to be added here, in both readers and in ruleFileKeys(), or the
// forms no longer agree.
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
    // The present mask decides whether a key is written and the other mask gives its value, so a
    // type set to false is written as false.
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
        if (resourceTypesPresent & (1u << position))
            record.emplace(std::string(kFilterParamKeys[position]), hasResourceType(position));
    }
    return record;
}

// Elements that are no dictionaries are skipped, so the result can be shorter than the input and
// positions in the two need not match.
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

namespace {

    enum class RuleFileField {
        enabled,
        filter,
        caseSensitive,
        action,
        cssSelector,
        loadType,
        loadContext,
        domains,
        domainType,
        resourceType,
    };

    // Pairs a key's text with the field that holds its value. The text is owned here because
    // members() hands out pointers to it.
    struct RuleFileKey {
        std::string name;
        RuleFileField field;
        // Has a meaning only when the field is resourceType; the other entries leave it 0.
        std::size_t resourcePosition { 0 };
    };

    // Every key a record may have, in the order a Dictionary keeps its keys.
    const std::vector<RuleFileKey>& ruleFileKeys()
    {
        // Built once, on the first call, and constant from then on, so pointers to the names stay
        // valid between calls.
        static const auto keys = [] {
            std::vector<RuleFileKey> keys { { std::string(FilterKey::enabled), RuleFileField::enabled },
                { std::string(FilterKey::filter), RuleFileField::filter },
                { std::string(FilterKey::caseSensitive), RuleFileField::caseSensitive },
                { std::string(FilterKey::action), RuleFileField::action },
                { std::string(FilterKey::cssSelector), RuleFileField::cssSelector },
                { std::string(FilterKey::loadType), RuleFileField::loadType },
                { std::string(FilterKey::loadContext), RuleFileField::loadContext },
                { std::string(FilterKey::domains), RuleFileField::domains },
                { std::string(FilterKey::domainType), RuleFileField::domainType } };
            for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position)
                keys.push_back({ std::string(kFilterParamKeys[position]), RuleFileField::resourceType, position });
            // Sorting mixes the resource types in among the other keys: "document" comes before
            // "domains", and "domains" before "domaintype". Each entry carries its own position,
            // so the bit is still found after the move.
            std::ranges::sort(keys, {}, &RuleFileKey::name);
            return keys;
        }();
        return keys;
    }

} // namespace

// Describes one rule without copying its texts: the members point into the key table and into the
// rule itself, so the rules must outlive them and stay unchanged while they are used. `index` must
// be below count(). Clearing first lets a caller pass the same vector for rule after rule.
void FilterRuleRecords::members(std::size_t index, std::vector<Member>& members) const
{
    members.clear();
    auto& rule = m_rules[index];
    auto putFlag = [&](const RuleFileKey& key, const std::optional<bool>& flag) {
        if (flag)
            members.push_back({ &key.name, *flag });
    };
    auto putText = [&](const RuleFileKey& key, const std::optional<std::string>& text) {
        if (text)
            members.push_back({ &key.name, &*text });
    };
    // Widened to 64 bits, the one integer type that filterRulesDigest() looks for in a member.
    auto putInteger = [&](const RuleFileKey& key, const std::optional<std::int32_t>& integer) {
        if (integer)
            members.push_back({ &key.name, std::int64_t { *integer } });
    };
    for (auto& key : ruleFileKeys()) {
        switch (key.field) {
        case RuleFileField::enabled:
            putFlag(key, rule.enabled);
            break;
        case RuleFileField::filter:
            putText(key, rule.filter);
            break;
        case RuleFileField::caseSensitive:
            putFlag(key, rule.caseSensitive);
            break;
        case RuleFileField::action:
            putInteger(key, rule.action);
            break;
        case RuleFileField::cssSelector:
            putText(key, rule.cssSelector);
            break;
        case RuleFileField::loadType:
            putInteger(key, rule.loadType);
            break;
        case RuleFileField::loadContext:
            putInteger(key, rule.loadContext);
            break;
        case RuleFileField::domains:
            if (rule.domains)
                members.push_back({ &key.name, std::span<const std::string>(*rule.domains) });
            break;
        case RuleFileField::domainType:
            putInteger(key, rule.domainType);
            break;
        case RuleFileField::resourceType:
            if (rule.resourceTypesPresent & (1u << key.resourcePosition))
                members.push_back({ &key.name, rule.hasResourceType(key.resourcePosition) });
            break;
        }
    }
}

platform::Expected<void> writeFilterRuleFile(
    const std::filesystem::path& file, std::span<const FilterRule> rules, const std::function<bool()>& shouldStop)
{
    return platform::writePropertyListFile(file, FilterRuleRecords(rules, shouldStop));
}

// Takes the rules in order, so the same rules in another order give another digest. Changing a
// mark, the number format or the chunk size changes the digests, and ones kept from before would
// no longer match.
std::string filterRulesDigest(std::span<const FilterRule> rules)
{
    // The records' keys and values, each marked with its type and each text with its length, so
    // that no two sets of rules read alike; digested a chunk at a time and the chunks' digests once
    // more, so that the rules of a large list never stand as one text.
    constexpr std::size_t kChunkBytes = 1 << 20;
    std::string chunk;
    std::string digests;
    auto addNumber = [&](std::uint64_t number) { chunk.append(reinterpret_cast<const char*>(&number), sizeof number); };
    // The length goes first, so "ab" followed by "c" can't be taken for "a" followed by "bc".
    auto addText = [&](std::string_view text) {
        addNumber(text.size());
        chunk.append(text);
    };
    // Adds 32 bytes to `digests` for each chunk and empties the chunk for the rules that follow.
    auto endChunk = [&] {
        auto digest = platform::sha256(platform::bytesOf(chunk));
        digests.append(digest.begin(), digest.end());
        chunk.clear();
    };
    FilterRuleRecords records(rules);
    std::vector<platform::PropertyListRecords::Member> members;
    for (std::size_t index = 0; index < rules.size(); ++index) {
        records.members(index, members);
        // Marks where a rule starts, so that moving a member from one rule to its neighbour
        // changes the digest.
        chunk += 'R';
        for (auto& member : members) {
            addText(*member.key);
            if (auto* text = std::get_if<const std::string*>(&member.value)) {
                chunk += 'S';
                addText(**text);
            } else if (auto* flag = std::get_if<bool>(&member.value)) {
                chunk += *flag ? 'T' : 'F';
            } else if (auto* integer = std::get_if<std::int64_t>(&member.value)) {
                chunk += 'I';
                addNumber(static_cast<std::uint64_t>(*integer));
            } else {
                // The remaining kind of value; std::get throws if Member gains another kind that
                // has no branch here.
                auto texts = std::get<std::span<const std::string>>(member.value);
                chunk += 'A';
                addNumber(texts.size());
                for (auto& text : texts)
                    addText(text);
            }
        }
        // Tested between rules only, so a chunk may pass 1 MiB by part of its last rule. The split
        // depends on content alone, hence equal rules are cut at equal places.
        if (chunk.size() >= kChunkBytes)
            endChunk();
    }
    // Closes the last chunk, even an empty one, so an empty list has a digest too.
    endChunk();
    return platform::hexString(platform::sha256(platform::bytesOf(digests)));
}

} // namespace vu
