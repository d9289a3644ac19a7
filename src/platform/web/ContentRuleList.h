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

    // Compiles the engine's content-blocker JSON: a non-empty array of rule objects. A list that
    // does not compile fails as the engine fails it ("Rule list compilation failed: ..."), naming
    // the first bad rule by its 1-based position ("... (rule 3)"). Such a list holds its text and
    // its rules; engines keep their compiled form of it in `storeFolder` when one is given.
    static Expected<std::shared_ptr<const ContentRuleList>> compile(std::string identifier,
        std::string_view encodedContentRuleList, std::optional<std::filesystem::path> storeFolder = std::nullopt);

    // Where a store keeps a list: the store's folder, where engines keep their own compiled forms of
    // its lists, and the list's file there, which holds its text.
    struct StoredText {
        std::filesystem::path storeFolder;
        std::filesystem::path file;
    };
    // A list that a store is about to keep: compiled from the text as above, but holding neither
    // the text (a large list's takes some MiB), which it reads from its file when asked for, nor,
    // unless `keepsRules`, its rules (which an engine that compiles the text itself never needs),
    // which it reads again on first use.
    static Expected<std::shared_ptr<const ContentRuleList>> compile(
        std::string identifier, const std::string& encodedContentRuleList, StoredText, bool keepsRules);
    // A list a store compiled and kept, read back in a later run, whose text has the digest: its
    // rules are read on first use, not now (a large list takes a good part of a second, and a view
    // on another engine never needs them). Text that has stopped compiling then holds no rule.
    static std::shared_ptr<const ContentRuleList> compiledBefore(std::string identifier, std::string digest, StoredText);
    // The SHA-256 of a list's text, in hex.
    static std::string digestOf(std::string_view encodedContentRuleList);

    const std::string& identifier() const { return m_identifier; }
    const std::optional<std::filesystem::path>& storeFolder() const { return m_storeFolder; }
    // The JSON the list was compiled from: its own, or read now from its file (off the main loop for
    // a large list); nothing once the file holds another text.
    std::shared_ptr<const std::string> encodedContentRuleList() const;
    // The digest of that text (digestOf): the same text has the same one in every run.
    const std::string& digest() const { return m_digest; }
    std::size_t ruleCount() const { return rules().size(); }

    // The rules are tried in order; "ignore-previous-rules" drops what matched before it.
    ContentRuleActions actionsForRequest(const ContentRuleRequest&) const;
    // Every list acts on its own; the load is blocked when one of them blocks it.
    static ContentRuleActions actionsForRequest(std::span<const std::shared_ptr<const ContentRuleList>>, const ContentRuleRequest&);

private:
    ContentRuleList(std::string identifier, std::string digest, std::shared_ptr<const std::string> source,
        std::optional<StoredText> stored);
    static Expected<std::vector<ContentRule>> parseRules(std::string_view source);
    // The deleter of every list's last reference.
    static void letGo(const ContentRuleList*);
    static std::shared_ptr<const ContentRuleList> made(std::string identifier, std::string digest,
        std::shared_ptr<const std::string> source, std::optional<StoredText>, std::optional<std::vector<ContentRule>>);
    const std::vector<ContentRule>& rules() const;

    std::string m_identifier;
    std::string m_digest;
    // Held only by a list made outside a store; a stored list reads its file.
    std::shared_ptr<const std::string> m_source;
    std::optional<std::filesystem::path> m_storeFolder;
    std::optional<std::filesystem::path> m_file;
    mutable std::once_flag m_rulesParsed;
    mutable std::vector<ContentRule> m_rules;
};

} // namespace platform
