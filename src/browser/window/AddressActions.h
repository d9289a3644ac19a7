#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

class Settings;

// What the window does with a postal address the page's data detection found. There is no
// geocoder, address book or map app here: the map and the directions open the map web address
// of the setting "mapWebAddress" with the address as query, and a new contact is a vCard file.

// The map's web address before the query; the setting overrides it.
inline constexpr std::string_view kDefaultMapWebAddress = "https://www.openstreetmap.org/search?query=";
inline constexpr std::string_view kMapWebAddressKey = "mapWebAddress";

// The map page of the address; nothing for an empty address or an unusable setting.
std::optional<platform::URL> mapURLForAddress(const Settings&, std::string_view address);

// A vCard 3.0 of a contact whose only field is the home address (also its name), its texts
// escaped as vCard requires.
std::string contactCardForAddress(std::string_view address);
inline constexpr std::string_view kContactCardFileName = "Contact.vcf";

} // namespace vu
