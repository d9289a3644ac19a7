#pragma once

#include "platform/foundation/Error.h"
#include "platform/security/Certificate.h"
#include "platform/security/Identity.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kPKCS12ErrorDomain = "PKCS12";
// Error codes of importPKCS12, numbered as the system's security errors.
inline constexpr int kPKCS12AuthenticationFailed = -25293; // wrong passphrase
inline constexpr int kPKCS12DecodeFailed = -26275; // not a PKCS#12 archive

// One identity of an archive with the chain that came with it (its own certificate first).
struct PKCS12ImportItem {
    std::optional<Identity> identity;
    std::vector<Certificate> certificateChain;
    std::optional<std::string> label;
};

// Opens a PKCS#12 (".p12", ".pfx") archive with its passphrase. A wrong passphrase and
// bytes that are no archive are told apart by the error code.
Expected<std::vector<PKCS12ImportItem>> importPKCS12(std::span<const std::uint8_t> archive, std::string_view passphrase);

} // namespace platform
