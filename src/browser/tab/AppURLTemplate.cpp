/*
 * Fills the placeholders of an app address template with a page's address parts, title and
 * selection, encoded or raw.
 */
#include "browser/tab/AppURLTemplate.h"

#include "foundation/url/QueryValue.h"
#include "foundation/text/TextReplacement.h"

#include <array>
#include <utility>

namespace vu {

namespace {

} // namespace

std::string expandAppURLTemplate(
    std::string_view pattern, const std::optional<platform::URL>& page, std::string_view title, std::string_view selection)
{
    std::array<std::pair<std::string_view, std::string>, 7> values { {
        { "host", page ? page->host().value_or("") : "" },
        { "path", page ? page->path() : "" },
        { "query", page ? page->query().value_or("") : "" },
        { "specifier", page ? page->resourceSpecifier() : "" },
        { "url", page ? page->absoluteString() : "" },
        { "title", std::string(title) },
        { "selection", std::string(selection) },
    } };
    std::string text(pattern);
    // The braced form has to go first, because it contains the plain one: replacing "%host%" first
    // would turn "{%host%}" into "{example.org}", leaving the braces in the address and the value
    // unencoded.
    for (const auto& [name, value] : values)
        replaceAll(text, "{%" + std::string(name) + "%}", encodedQueryValue(value));
    for (const auto& [name, value] : values)
        replaceAll(text, "%" + std::string(name) + "%", value);
    return text;
}

} // namespace vu
