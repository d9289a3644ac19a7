#pragma once

#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vu {

// The outside services that complete a typed text, by the setting "searchSuggestions".
enum class SuggestionService : int {
    none = 0,
    duckDuckGo = 1,
    google = 2,
    bing = 3,
    baidu = 4,
};
// Any value but 0, 1, 3 and 4 asks Google.
SuggestionService suggestionServiceFromSetting(int value);

// The address that asks the service for completions of the text (encoded as a search term),
// always over https; nothing for no service.
std::optional<platform::URL> suggestionRequestURL(SuggestionService, std::string_view text);

// The suggestions of a reply body, each {"title": text}, in reply order, until `maximum` are
// there (at least one, when the reply has one). It reads the four reply forms: a JSON array
// whose first element is the query and whose second holds the suggestions, a call of
// "window.bdsug.sug" with such an array, an XML list with the suggestions in "data" attributes,
// and "<Result>" elements. Entities and "\u" escapes become their characters. The bytes are
// read in `encoding`, falling back on the usual ones; a body that reads in none, or in no form,
// has no suggestions.
std::vector<platform::Dictionary> parseSuggestionReply(
    std::span<const std::uint8_t> data, const platform::TextEncoding& encoding, int maximum);

} // namespace vu
