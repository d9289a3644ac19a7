/*
 * Moves the private key into a shared constant buffer, so copies of an Identity share one key.
 */
#include "platform/security/Identity.h"

namespace platform {

Identity::Identity(Certificate certificate, Data privateKeyDER)
    : m_certificate(std::move(certificate))
    , m_privateKey(std::make_shared<const Data>(std::move(privateKeyDER)))
{
}

} // namespace platform
