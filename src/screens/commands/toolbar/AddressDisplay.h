#pragma once

#include "platform/ui/AttributedText.h"

#include <string_view>

namespace platform {
class URL;
}

namespace vu {

class User;

// How the address field shows a page address: in the user's mode ("displayFullURL": 0 the full
// address, 1 without the scheme, 2 host and path, 3 the host), with international host names as
// "displayIDN2" says, coloured part by part so that a look-alike host or a user name in front of
// it stands out. Without a user the host alone is shown, decoded unless a letter can pass for
// another.

// The full address coloured: scheme and "://" grey, user name and password red, host in the label
// colour, ":" and port grey, path in the path colour, query purple, fragment green. A text
// without "://" stays plain; a bare host ("https://example.org") is host and port to its end.
platform::AttributedText attributedAddress(std::string_view text, bool isDark);

// Host in the label colour, path in the path colour.
platform::AttributedText attributedHostAndPath(std::string_view host, std::string_view path, bool isDark);

// The text the address field shows for a page address.
platform::AttributedText addressFieldText(const platform::URL&, User*, bool isDark);

} // namespace vu
