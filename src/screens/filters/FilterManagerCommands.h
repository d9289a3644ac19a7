#pragma once

#include "users/settings/NewInApp.h"
#include "ui/shell/CommandFilters.h"

namespace vu {

// The user's filter engine as the commands and the what's-new options reach it: a rule or an
// exception for the current page (its address made an expression that matches it literally),
// and the standard lists the user picked. Installed once at start.
class FilterManagerCommands final : public CommandFilters, public NewInAppFilters {
public:
    static FilterManagerCommands& shared();

    std::optional<int> addCustomFilter(User&, std::optional<std::string> pattern, int group) override;
    std::optional<platform::Dictionary> customFilter(User&, int index, int group) const override;
    void replaceCustomFilter(User&, const platform::Dictionary&, int index, int group) override;
    platform::Dictionary newExceptionFilter(User&, std::optional<std::string> address) const override;
    std::optional<int> addExceptionFilter(User&, const platform::Dictionary&, int group) override;
    std::optional<platform::Dictionary> exceptionFilter(User&, int group, int index) const override;
    void replaceExceptionFilter(User&, int group, int index, const platform::Dictionary&) override;
    // The views of a group's rules, for the item editor of a rule the commands add.
    std::shared_ptr<ItemsCollectionUIProtocol> customGroup(User&, int index) override;
    std::shared_ptr<ItemsCollectionUIProtocol> exceptionGroup(User&, int index) override;

    void addStandardList(User&, std::string_view key) override;

    // The expression, in its stored form (each backslash written twice), that matches the text
    // literally: "a.example/?q" gives "a\\.example/\\?q".
    static std::string literalExpression(std::string_view);
};

} // namespace vu
