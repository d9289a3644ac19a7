/*
 * Builds the three forms of a credential; each constructor leaves the other forms' fields empty,
 * which is how they are told apart.
 */
#include "platform/net/URLCredential.h"

namespace platform {

URLCredential::URLCredential(std::string user, std::string password, URLCredentialPersistence persistence)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_persistence(persistence)
{
}

URLCredential::URLCredential(Identity identity, std::vector<Certificate> certificates, URLCredentialPersistence persistence)
    : m_persistence(persistence)
    , m_identity(std::move(identity))
    , m_certificates(std::move(certificates))
{
}

// With persistence None, URLCredentialStorage ignores a trust given to it.
URLCredential::URLCredential(std::shared_ptr<Trust> trust)
    : m_persistence(URLCredentialPersistence::None)
    , m_trust(std::move(trust))
{
}

} // namespace platform
