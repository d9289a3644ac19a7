#pragma once

#include "platform/foundation/Error.h"
#include "platform/web/ContentRule.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A compiled list of content rules under an identifier, as a web view applies it to the
// loads of its pages. Immutable once compiled; shared by the store and the controllers that
// hold it.
class ContentRuleList {
public:
    // The most rules one list may hold.
    static constexpr std::size_t kMaximumRuleCount = 150000;

    // Compiles the engine's content-blocker JSON: a non-empty array of rule objects. A list
    // that does not compile fails as the engine fails it ("Rule list compilation failed: ..."),
    // naming the first bad rule by its 1-based position ("... (rule 3)").
    // A store passes its folder, where engines keep their own compiled form of its lists.
    static Expected<std::shared_ptr<const ContentRuleList>> compile(std::string identifier,
        std::string_view encodedContentRuleList, std::optional<std::filesystem::path> storeFolder = std::nullopt);
    // The same of a text the list keeps as it is, shared, rather than a copy of its own.
    static Expected<std::shared_ptr<const ContentRuleList>> compile(std::string identifier,
        std::shared_ptr<const std::string> encodedContentRuleList, std::optional<std::filesystem::path> storeFolder);
    // A list a store compiled and kept, read back in a later run: its rules are read on first
    // use, not now (a large list takes a good part of a second, and a view on another engine
    // never needs them). Text that has stopped compiling then holds no rule.
    static std::shared_ptr<const ContentRuleList> compiledBefore(
        std::string identifier, std::string encodedContentRuleList, std::filesystem::path storeFolder);

    const std::string& identifier() const { return m_identifier; }
    const std::optional<std::filesystem::path>& storeFolder() const { return m_storeFolder; }
    // The JSON the list was compiled from; the store keeps it.
    const std::string& encodedContentRuleList() const { return *m_source; }
    std::size_t ruleCount() const { return rules().size(); }

    // The rules are tried in order; "ignore-previous-rules" drops what matched before it.
    ContentRuleActions actionsForRequest(const ContentRuleRequest&) const;
    // Every list acts on its own; the load is blocked when one of them blocks it.
    static ContentRuleActions actionsForRequest(std::span<const std::shared_ptr<const ContentRuleList>>, const ContentRuleRequest&);

private:
    ContentRuleList(std::string identifier, std::shared_ptr<const std::string> source,
        std::optional<std::filesystem::path> storeFolder);
    static Expected<std::vector<ContentRule>> parseRules(std::string_view source);
    // The deleter of every list's last reference.
    static void letGo(const ContentRuleList*);
    static std::shared_ptr<const ContentRuleList> compiled(std::string identifier,
        std::shared_ptr<const std::string> source, std::optional<std::filesystem::path> storeFolder,
        std::vector<ContentRule>);
    const std::vector<ContentRule>& rules() const;

    std::string m_identifier;
    std::shared_ptr<const std::string> m_source;
    std::optional<std::filesystem::path> m_storeFolder;
    mutable std::once_flag m_rulesParsed;
    mutable std::vector<ContentRule> m_rules;
};

} // namespace platform
