#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Placeholder ("[0]" for a protected region, "<1>" for a tag) to the HTML it stands for.
using PlaceholderTable = std::map<std::string, std::string, std::less<>>;

struct HTMLTranslationSplit {
    std::string text;
    PlaceholderTable placeholders;
};

// Prepares an HTML document for translation: every region between "<!--[-->" and
// "<!--]-->" and then every tag is replaced by a numbered placeholder, so that only the
// readable text goes to the translator. A run of white space after a tag shrinks to one
// space, kept with the tag; other white space after a tag or a region marker is dropped.
HTMLTranslationSplit splitHTMLForTranslation(std::string_view html);

// Puts the HTML back in place of every placeholder of the table; nothing for no text.
std::optional<std::string> restoreTranslationPlaceholders(
    const std::optional<std::string>& text, const PlaceholderTable&);

} // namespace vu
