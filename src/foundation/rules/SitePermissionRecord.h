#pragma once

#include "foundation/rules/PermissionDecision.h"
#include "platform/foundation/Value.h"

#include <string_view>

namespace vu {

class SiteOrigin;

// The parts of a site permission record that the motion and the media-capture lists share.
namespace SitePermissionRecord {

inline constexpr std::string_view kDomainKey = "domain";
inline constexpr std::string_view kPermissionKey = "permission";
// What the add action of both lists puts in a new record, for the user to overwrite.
inline constexpr std::string_view kPlaceholderDomain = "https://site.example";

// Whether the record's "domain" names the origin.
bool fits(const platform::Dictionary&, const SiteOrigin&);
// The record's "permission" when it is an integer, else prompt.
PermissionDecision decision(const platform::Dictionary&);

} // namespace SitePermissionRecord

} // namespace vu
