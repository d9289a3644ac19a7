#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/Certificate.h"

#include <memory>

namespace platform {

// A certificate together with its private key, as a PKCS#12 archive yields it: what a
// client presents when a server asks for a client certificate.
class Identity {
public:
    Identity(Certificate, Data privateKeyDER);

    const Certificate& certificate() const { return m_certificate; }
    // The private key as unencrypted PKCS#8 DER, for the TLS layer of this process only;
    // never written anywhere by this class.
    const Data& privateKeyDER() const { return *m_privateKey; }

    bool operator==(const Identity& other) const
    {
        return m_certificate == other.m_certificate && *m_privateKey == *other.m_privateKey;
    }

private:
    Certificate m_certificate;
    std::shared_ptr<const Data> m_privateKey;
};

} // namespace platform
