#pragma once

#include "foundation/text/LocalizedTextLookup.h"

#include <string>
#include <string_view>

namespace vu {

// The translated text in the web translation service's answer (already decoded to text):
// its array form ("[[[\"Eins. \",...],[\"Zwei.\",...]],...]"), its result box, or its plain
// result div. Answers of none of these shapes give the text of "NoTranslationFound".
std::string parseTranslationResult(std::string_view response, const LocalizedTextLookup& localizedText);

} // namespace vu
