/*
 * Turns a text key into display text through one replaceable lookup shared by the whole program,
 * or returns the key while none is set.
 */
#include "users/UserTexts.h"

namespace vu {

namespace {

    LocalizedTextLookup& lookup()
    {
        static LocalizedTextLookup lookup;
        return lookup;
    }

} // namespace

std::string userText(std::string_view key)
{
    if (auto& text = lookup())
        return text(key);
    return std::string(key);
}

void setUserTextLookup(LocalizedTextLookup text) { lookup() = std::move(text); }

} // namespace vu
