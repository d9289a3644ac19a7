#pragma once

#include "users/collections/ItemsCollection.h"
#include "models/loading/ServerTrustStore.h"
#include "users/UserOwnedStore.h"

namespace vu {

// The user's standing decisions about hosts whose server certificates do not pass, "trust.plist":
// one rule {"domain": host, "trust": 0 ask, 1 block, 2 allow} per host, compared exactly; an
// allow the warning gave also keeps the certificate's SHA-256 fingerprint under "fingerprint",
// as it holds for that certificate only. Without a rule the setting "untrustedCertificateAction"
// decides.
class ServerTrustManager final : public ItemsCollection, public UserOwnedStore, public ServerTrustStore {
public:
    static constexpr std::string_view kFileName = "trust.plist";

    ServerTrustManager(User*, std::optional<std::filesystem::path> userFolder);

    // Stores the decision (0 to 2) for the host, replacing the host's rule.
    void setTrust(int trust, std::string_view host);
    // The host's rule (2, 1, or 0 for anything else), else the user's setting.
    int trustForDomain(std::string_view host) const;

    // ServerTrustStore
    std::optional<StoredTrust> storedTrust(std::string_view host) const override;
    void setTrust(TrustDecision, std::string_view host, std::optional<std::string> certificateFingerprint) override;

    // ItemsCollection
    std::optional<int> firstIndex(const Predicate& predicate) const override { return firstIndexOfItems(predicate); }
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> title() const override;
    std::optional<std::string> itemsDescription() const override;
    bool allowsDeleting() const override { return true; }
    // The host over "Block", "Allow" or "Ask".
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // A new rule for a placeholder host that asks, opened for editing.
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

    // UserOwnedStore
    void flushStore() override { flush(); }
};

} // namespace vu
