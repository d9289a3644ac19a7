#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/settings/SettingsValueEnums.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// A user's own certificates (CertificateType: a client PKCS#12 archive that answers
// client-certificate challenges, or a server certificate trusted as an extra anchor for one host), kept in the user's keychain dictionary under "certificates":
// items {"name", "type", "data", "domain" (server certificates, set in the item editor),
// "id"}. Certificates come in from files: the editor's add action, the downloads and the
// app's file-opening path.
class CertificateManager final : public ItemsCollection {
public:
    static constexpr std::string_view kKeychainKey = "certificates";
    static constexpr std::string_view kLegacyServerKey = "serverCertificates";
    static constexpr std::string_view kLegacyClientKey = "p12Certificates";

    CertificateManager(User*, std::optional<std::filesystem::path> userFolder);

    // The first item whose "domain" is exactly the host.
    std::optional<platform::Dictionary> certificateForDomain(std::string_view host) const;
    // The client items whose archive opens with the passphrase; nothing when none does.
    std::optional<std::vector<platform::Dictionary>> clientCertificates(std::string_view passphrase) const;
    // Adds an item for a file: ".p12" and ".pfx" as client certificates, any other extension
    // as a server certificate, which must then be a certificate (DER or PEM). False when
    // nothing was added.
    bool importCertificate(const std::optional<platform::Data>& bytes, const std::optional<std::string>& fileName);
    // Whether the file's extension is one of a certificate file: "p12", "pfx", "der", "cer".
    static bool isCertificateFile(const std::filesystem::path&);

    std::optional<std::string> keychainKey() const override { return std::string(kKeychainKey); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    // An item is its "id"'s.
    static std::optional<platform::Value> identityOf(const platform::Dictionary&);
    std::optional<platform::Value> recordIdentity(const platform::Dictionary& item) const override { return identityOf(item); }
    bool allowsDeleting() const override { return true; }
    std::optional<std::string> itemsDescription() const override;
    // The name over "Server" or "Client".
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Opens the document picker for PKCS#12 and X.509 files; each picked file is imported.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;

private:
    // Expires with the collection; the picker's answer holds it weakly.
    std::shared_ptr<CertificateManager*> m_weakSelf;
};

} // namespace vu
