#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The readable name of a signature or key algorithm ("SHA256 with RSA Encryption"); nothing
// for an identifier the table does not know.
std::optional<std::string_view> algorithmName(std::string_view dottedIdentifier);
// The text key of a name attribute or extension ("CertCommonName"); "Identifier " and the
// dotted identifier for any other.
std::string attributeLabel(std::string_view dottedIdentifier);

} // namespace vu
