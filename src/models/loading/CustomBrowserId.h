#pragma once

#include "users/collections/ItemsCollection.h"

namespace vu {

// The browser identities the user defines, one record {"id": UUID, "title", "userAgent"}
// per identity, kept in "customuseragents.plist". Site rules and the default-identity
// setting refer to an identity by its "id".
class CustomBrowserId final : public ItemsCollection {
public:
    static constexpr std::string_view kFileName = "customuseragents.plist";
    static constexpr std::string_view kNewUserAgent = "Mozilla/5.0";

    CustomBrowserId(User*, std::optional<std::filesystem::path> userFolder);

    void addBrowserId(std::string_view browserId, std::string_view title, std::string_view userAgent);

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> itemsDescription() const override;
    bool allowsDeleting() const override { return true; }
    bool isSingleChoice() const override { return true; }
    // The title over the user-agent text.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Adds an identity and reports its position, which the editor opens in the item editor.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
};

} // namespace vu
