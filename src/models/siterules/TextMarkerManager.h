#pragma once

#include "users/UserOwnedStore.h"
#include "users/collections/ItemsCollection.h"

namespace platform {
class URL;
}

namespace vu {

// The text markers the user set on pages, one record {"filter": page pattern (see
// urlRulePattern), "value": the markers as the page script serialized them, "url": the
// page's address} per page, kept in "textmarkers.plist". The markers are an opaque text.
class TextMarkerManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "textmarkers.plist";
    // What the page script reports for a page without markers; never stored.
    static constexpr std::string_view kNoMarkers = "[]";

    TextMarkerManager(User*, std::optional<std::filesystem::path> userFolder);

    // Stores the page's markers, or forgets them when there are none.
    void setMarkers(std::string_view markers, const platform::URL* address);
    std::optional<std::string> markers(const platform::URL* address) const;

    // The call that hands stored markers back to the page script. The markers travel as a
    // JSON string literal, so no quote, backslash or line break in them can end the
    // argument or add code to the call.
    static std::string restoreScript(std::string_view markers);

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    // The host over the rest of the marked page's address.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    bool containsItem(const platform::Dictionary&) const override;

    // UserOwnedStore
    void flushStore() override { flush(); }
};

} // namespace vu
