#pragma once

#include "users/UserOwnedStore.h"
#include "users/collections/ItemsCollection.h"

namespace platform {
class URL;
}

namespace vu {

// Buttons the browser presses by itself when a page loads: one record {"filter": site-wide
// or page pattern (see urlRulePattern), "value": element paths} per rule, kept in
// "autoclickelements.plist". Element paths come from the page script; their last
// "§§§"-separated part is the button's caption.
class AutoClickManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "autoclickelements.plist";

    AutoClickManager(User*, std::optional<std::filesystem::path> userFolder);

    // Adds the element path to the site-wide rule that matches the address, or to the page's
    // own rule, creating the rule when there is none; a path already there is kept once.
    void addElement(const platform::URL* address, std::optional<std::string_view> elementPath, bool siteWide);
    // The paths of the first matching site-wide rule together with those of the page's own
    // rule, each once and sorted; nothing when none applies.
    std::optional<std::vector<std::string>> elements(const platform::URL* address) const;

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    // The button that is clicked over the pattern of its pages.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    bool containsItem(const platform::Dictionary&) const override;

    // UserOwnedStore
    void flushStore() override { flush(); }

private:
    std::optional<int> indexOfSiteRule(std::string_view address) const;
};

} // namespace vu
