#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Between the text a person types or reads and the URL value.

// The URL of an address text: a "javascript:" body is percent-encoded for a path (after
// decoding, so nothing is encoded twice), a host outside ASCII gets its "xn--" form, and a
// "data:" body the parser refuses is percent-encoded (its "#" fragment kept). Nothing when
// the text is no URL.
std::optional<platform::URL> makeURLFromText(std::string_view text);

// How internationalised host names are shown (the setting "displayIDN2").
enum class IDNDisplayMode : int {
    asEncoded = 0, // "xn--" labels as they are
    decoded = 1, // in Unicode
    decodedUnlessLookalike = 2, // in Unicode, unless a letter can pass for another
};
// The setting's stored value as a mode: larger values read as the last mode, smaller ones as
// the first.
IDNDisplayMode idnDisplayModeFromSetting(int value);

// The text an address is shown as: the app's wrapper schemes unwrapped, the "#" of a
// "data:" address shown as "#", and "xn--" hosts shown as the mode says, without user name
// and password.
std::string urlDisplayString(const platform::URL&, IDNDisplayMode);

// The page pattern that per-site rules store: "*://" + host + path, a trailing "/" of a
// longer path removed.
std::string urlPagePattern(const platform::URL&);

} // namespace vu
