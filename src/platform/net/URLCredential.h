#pragma once

#include "platform/security/Certificate.h"
#include "platform/security/Identity.h"
#include "platform/security/Trust.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How long a stored credential is kept; numbered as the system numbers it.
enum class URLCredentialPersistence {
    None = 0,
    ForSession = 1, // until the process ends
    Permanent = 2, // in the storage's file
    Synchronizable = 3, // kept like Permanent here
};

// An answer to an authentication challenge: a user name and password, a client identity
// with its certificates, or a server trust to accept.
class URLCredential {
public:
    URLCredential(std::string user, std::string password, URLCredentialPersistence);
    URLCredential(Identity, std::vector<Certificate> certificates, URLCredentialPersistence);
    explicit URLCredential(std::shared_ptr<Trust>);

    const std::optional<std::string>& user() const { return m_user; }
    const std::optional<std::string>& password() const { return m_password; }
    bool hasPassword() const { return m_password.has_value(); }
    URLCredentialPersistence persistence() const { return m_persistence; }
    const std::optional<Identity>& identity() const { return m_identity; }
    const std::vector<Certificate>& certificates() const { return m_certificates; }
    const std::shared_ptr<Trust>& trust() const { return m_trust; }

    bool operator==(const URLCredential&) const = default;

private:
    std::optional<std::string> m_user;
    std::optional<std::string> m_password;
    URLCredentialPersistence m_persistence { URLCredentialPersistence::ForSession };
    std::optional<Identity> m_identity;
    std::vector<Certificate> m_certificates;
    std::shared_ptr<Trust> m_trust;
};

} // namespace platform
