#pragma once

#include <string>
#include <string_view>

namespace vu {

// Internationalised host names: their "xn--" (Punycode) form and back, and the test for
// letters that can pass for others. A host is handled as labels separated by "."; empty
// labels are dropped when a host is rebuilt.

// Every label that needsHostEncoding(), brought into canonically composed form (NFC), as
// "xn--" and its Punycode; a label that cannot be encoded stays as it is.
std::string encodeIDNHost(std::string_view host);

// Every label that begins with "xn--" decoded to Unicode; a label that does not decode,
// or holds a character outside ASCII, stays as it is.
std::string decodeIDNHost(std::string_view host);

// Whether the text holds a character other than the printable ASCII "!" to "~" (a space
// or a control character counts too).
bool needsHostEncoding(std::string_view text);

// Whether a character of the text, in canonically composed form, can imitate a Latin letter
// or punctuation (Greek, Cyrillic and Cherokee look-alikes, small capitals, combining marks,
// symbols and wide forms). Nothing below U+0100 counts.
bool containsLookalikeCharacter(std::string_view text);

} // namespace vu
