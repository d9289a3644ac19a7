#pragma once

#include "commands/HiddenPageElements.h"
#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"
#include "users/settings/SettingsValueEnums.h"

namespace platform {
class URL;
}

namespace vu {

// The page elements the user hid, "hideelements.plist": rules {"filter": pattern, "value": the
// element paths hidden under it}. A site rule's pattern is "*://host/*", a page rule's
// "*://host/path". A page shows without the paths of the first site rule that matches it and of
// its own page rule. Paths are opaque texts of the page script; they are joined with ";" for it,
// so a path holding ";" is refused.
class HideElementsManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "hideelements.plist";
    static constexpr char kPathSeparator = ';';

    HideElementsManager(User*, std::optional<std::filesystem::path> userFolder);

    static std::string hidingPattern(const platform::URL&, HideElementType);
    // Adds the path to the page's rule of the scope, making the rule when there is none.
    void addHiddenElement(const std::optional<platform::URL>&, const std::optional<std::string>& path, HideElementType);
    // Removes the page's own rule, else the first site rule that matches it: one per call.
    void removeHiddenElements(const std::optional<platform::URL>&);
    // The paths hidden on the page, sorted; nothing when there are none.
    std::optional<std::vector<std::string>> hiddenElementPaths(const std::optional<platform::URL>&) const;

    // ItemsCollection
    std::optional<int> firstIndex(const Predicate& predicate) const override { return firstIndexOfItems(predicate); }
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    bool containsItem(const platform::Dictionary&) const override;
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

    // UserOwnedStore
    void flushStore() override { flush(); }

private:
    std::optional<int> indexOfSiteRule(const platform::URL&) const;
};

// The command set's question whether a page has hidden elements, answered from the user's rules.
class SiteRulesHiddenElements final : public HiddenPageElements {
public:
    bool hasHiddenElementPaths(User&, const platform::URL& page) const override;
};

} // namespace vu
