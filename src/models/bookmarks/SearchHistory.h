#pragma once

#include "users/collections/ItemsHistory.h"
#include "users/UserOwnedStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The texts the user searched for in "searchHistory.plist", oldest first: {"term"}, each term once,
// at most "searchHistorySize" of them (none without the setting).
class SearchHistory final : public ItemsHistory, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "searchHistory.plist";
    static constexpr std::string_view kLegacyFileName = "searches.plist";

    using ItemsHistory::ItemsHistory;

    // Records a term, moving it to the end when it is there already.
    void addTerm(std::string_view term);
    std::optional<std::string> term(int position) const;
    std::optional<std::string> lastTerm() const { return term(count() - 1); }

    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    // The legacy file is a list of texts.
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    int historyLimit() const override;
    std::string uniqueKey() const override { return "term"; }
    std::string suggestionTitleKey() const override { return "term"; }
    bool suggestionsNewestFirst() const override { return true; }

    void flushStore() override { flush(); }
};

} // namespace vu
