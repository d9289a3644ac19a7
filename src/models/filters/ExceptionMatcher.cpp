#include "models/filters/ExceptionMatcher.h"

#include "foundation/storage/PropertyList.h"
#include "foundation/text/TextReplacement.h"
#include "foundation/text/WildcardMatch.h"

#include <memory>

namespace vu {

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
        if (!entries || !isRecords(*entries))
            continue;
        for (auto& entryValue : *entries->array()) {
            auto& entry = *entryValue.dictionary();
            auto* filter = platform::find(entry, "filter");
            auto* entryEnabled = platform::find(entry, "enabled");
            if (!filter || !filter->string() || !entryEnabled || !entryEnabled->isBoolean()
                || !entryEnabled->boolValue())
                continue;
            std::string pattern = *filter->string();
            replaceAll(pattern, "\\\\", "\\");
            bool isHit = false;
            if (auto& compiled = expression(pattern)) {
                if (!subject)
                    subject = std::make_unique<platform::RegularExpressionSubject>(address);
                isHit = compiled->hasMatch(*subject);
            } else
                isHit = wildcardMatch(address, pattern);
            if (!isHit)
                continue;
            auto* action = platform::find(entry, "action");
            bool blocks = !action || !action->isInteger() || action->integerValue() == 0;
            return blocks ? ExceptionDecision::blockPage : ExceptionDecision::ignoreFilters;
        }
    }
    return ExceptionDecision::none;
}

} // namespace vu
