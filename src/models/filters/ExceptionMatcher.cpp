/*
 * Decides from the user's exception groups whether an address blocks the page, lifts the filters
 * or changes nothing. Groups and entries are tried in stored order and the first hit wins.
 * Patterns run as regular expressions, or as wildcards when they do not compile. One that times
 * out joins a set of slow patterns that later decisions skip; that set can be written out and read
 * back, and it holds patterns in their unescaped form.
 */
#include "models/filters/ExceptionMatcher.h"

#include "foundation/storage/PropertyList.h"
#include "foundation/text/TextReplacement.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/TerminalText.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>

namespace vu {

namespace {

    // Halves doubled backslashes: a stored "a\\.b" becomes "a\.b". Cache and slow set are keyed by
    // this result, so stored text must pass through here before a lookup.
    std::string exceptionPattern(std::string_view storedPattern)
    {
        std::string pattern(storedPattern);
        replaceAll(pattern, "\\\\", "\\");
        return pattern;
    }

} // namespace

bool ExceptionMatcher::isTooSlow(std::string_view storedPattern) const
{
    return m_tooSlow.contains(exceptionPattern(storedPattern));
}

// Compiles a pattern once. A failed compilation is cached as nullopt too, so an invalid expression
// is not compiled again for each address.
const std::optional<platform::RegularExpression>& ExceptionMatcher::expression(const std::string& pattern)
{
    if (auto found = m_expressions.find(pattern); found != m_expressions.end())
        return found->second;
    auto compiled = platform::RegularExpression::create(pattern);
    auto [entry, inserted] = m_expressions.emplace(
        pattern, compiled ? std::optional<platform::RegularExpression>(std::move(*compiled)) : std::nullopt);
    return entry->second;
}

ExceptionDecision ExceptionMatcher::decisionForURL(const platform::Array& exceptionGroups, std::string_view address)
{
    // Made when the first expression needs it.
    std::unique_ptr<platform::RegularExpressionSubject> subject;
    for (auto& element : exceptionGroups) {
        auto* group = element.dictionary();
        auto* enabled = group ? platform::find(*group, "enabled") : nullptr;
        if (!enabled || !enabled->isBoolean() || !enabled->boolValue())
            continue;
        auto* entries = platform::find(*group, "filters");
        // The loop below dereferences array() and dictionary() without a check, so this test has
        // to come first.
        if (!entries || !isRecords(*entries))
            continue;
        for (auto& entryValue : *entries->array()) {
            auto& entry = *entryValue.dictionary();
            auto* filter = platform::find(entry, "filter");
            auto* entryEnabled = platform::find(entry, "enabled");
            if (!filter || !filter->string() || !entryEnabled || !entryEnabled->isBoolean()
                || !entryEnabled->boolValue())
                continue;
            auto pattern = exceptionPattern(*filter->string());
            if (m_tooSlow.contains(pattern))
                continue;
            bool isHit = false;
            if (auto& compiled = expression(pattern)) {
                if (!subject)
                    subject = std::make_unique<platform::RegularExpressionSubject>(address);
                ++m_searchCount;
                isHit = compiled->hasMatch(*subject);
                // The entry that timed out still counts by what hasMatch returned; the skip starts
                // with the next lookup of the same pattern, in this call or a later one.
                if (compiled->hasTimedOut()) {
                    m_tooSlow.insert(pattern);
                    ++m_markCount;
                    fmt::print(stderr,
                        "The exception pattern {} took too long and is switched off until it is edited\n",
                        platform::terminalSafe(pattern));
                }
            } else
                isHit = wildcardMatch(address, pattern);
            if (!isHit)
                continue;
            auto* action = platform::find(entry, "action");
            // A missing or non-integer action blocks just as 0 does; another integer, such as 1,
            // gives ignoreFilters.
            bool blocks = !action || !action->isInteger() || action->integerValue() == 0;
            return blocks ? ExceptionDecision::blockPage : ExceptionDecision::ignoreFilters;
        }
    }
    return ExceptionDecision::none;
}

// An unreadable file or one that holds no array gives an empty set, and elements that are not
// strings are dropped.
std::set<std::string, std::less<>> ExceptionMatcher::readSlowPatterns(const std::filesystem::path& file)
{
    std::set<std::string, std::less<>> patterns;
    auto value = PropertyList::read(file);
    auto* texts = value ? value->array() : nullptr;
    if (!texts)
        return patterns;
    for (auto& text : *texts) {
        if (auto* pattern = text.string())
            patterns.insert(*pattern);
    }
    return patterns;
}

// Adds to the patterns already marked, without unescaping, because slowPatternsFile writes them
// unescaped.
void ExceptionMatcher::addSlowPatterns(const std::set<std::string, std::less<>>& patterns)
{
    m_tooSlow.insert(patterns.begin(), patterns.end());
}

// Writes just the slow patterns that an entry still uses, so the mark of an edited or deleted
// pattern is not saved. Disabled groups and entries count as well, which keeps their marks for
// when they are switched on again. The set removes duplicates and sorts the result.
platform::Value ExceptionMatcher::slowPatternsFile(const platform::Array& exceptionGroups) const
{
    std::set<std::string, std::less<>> kept;
    for (auto& element : exceptionGroups) {
        auto* group = element.dictionary();
        auto* entries = group ? platform::find(*group, "filters") : nullptr;
        if (!entries || !entries->array())
            continue;
        for (auto& entryValue : *entries->array()) {
            auto* entry = entryValue.dictionary();
            auto* filter = entry ? platform::find(*entry, "filter") : nullptr;
            if (!filter || !filter->string())
                continue;
            if (auto pattern = exceptionPattern(*filter->string()); m_tooSlow.contains(pattern))
                kept.insert(std::move(pattern));
        }
    }
    return platform::Array(kept.begin(), kept.end());
}

} // namespace vu
