#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <string>

namespace platform {

// The lengths a locale's date and time formats come in; none leaves that part out.
enum class DateFormatterStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

// The date as the locale writes it, in the time zone ("5/1/24, 2:05 PM" in English short styles,
// "01.05.24, 14:05" in German).
std::string localizedString(Date, DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, const Locale&,
    const TimeZone& = TimeZone::current());

} // namespace platform
