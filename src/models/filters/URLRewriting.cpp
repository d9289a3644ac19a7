/*
 * Applies rewrite rules one after another to an address held as separate parts. The constructor
 * splits the address, apply changes the parts in place and notes the change, and result puts them
 * together at the end. Order matters, because a rule works on what the earlier ones left. When a
 * replacement yields text that is no address, the parts are dropped for good: later rules do
 * nothing and result gives nothing.
 */
#include "models/filters/URLRewriting.h"

#include "models/filters/URLRewriteManager.h"
#include "foundation/text/WildcardMatch.h"
#include "users/DictionaryReaders.h"

#include <algorithm>

namespace vu {

namespace {

    platform::URL::Components componentsOf(const platform::URL& url)
    {
        return { .scheme = url.scheme(),
            .user = url.user(),
            .password = url.password(),
            .host = url.host(),
            .port = url.port(),
            .path = url.path(),
            .queryItems = url.queryItems(),
            .fragment = url.fragment() };
    }

    // Parameters a with value 1, b without a value and c with an empty one give "a=1&b&c=", so a
    // missing value stays distinct from an empty one.
    std::string queryText(const std::vector<platform::URLQueryItem>& items)
    {
        std::string text;
        for (auto& item : items) {
            if (!text.empty())
                text += '&';
            text += item.name;
            if (item.value)
                text += '=' + *item.value;
        }
        return text;
    }

} // namespace

URLRewriting::URLRewriting(const platform::URL& url)
    : m_components(componentsOf(url))
{
}

std::optional<platform::URL> URLRewriting::webAddress(std::string_view text)
{
    auto url = platform::URL::create(text, platform::URL::InvalidCharacters::Reject);
    if (!url || !url->scheme() || (*url->scheme() != "http" && *url->scheme() != "https") || !url->host())
        return std::nullopt;
    return url;
}

std::string URLRewriting::replaced(std::string_view target, std::string_view source, std::string_view destination)
{
    // An empty source would be found at the same place again and again, and the loop below would
    // not end.
    if (source.empty())
        return std::string(target);
    if (source.find_first_of("*?") == std::string_view::npos) {
        std::string result;
        std::size_t start = 0;
        for (auto found = target.find(source); found != std::string_view::npos; found = target.find(source, start)) {
            result.append(target.substr(start, found - start)).append(destination);
            start = found + source.size();
        }
        return result.append(target.substr(start));
    }
    // Must come before the next test: there the literal would be empty, and the destination would
    // be put in front of the target instead of replacing it.
    if (source == "*")
        return std::string(destination);
    if (source.starts_with('*')) {
        auto literal = source.substr(1);
        auto found = target.find(literal);
        if (found == std::string_view::npos)
            return std::string(target);
        return std::string(destination).append(target.substr(found + literal.size()));
    }
    if (source.ends_with('*')) {
        auto literal = source.substr(0, source.size() - 1);
        auto found = target.rfind(literal);
        if (found == std::string_view::npos)
            return std::string(target);
        return std::string(target.substr(0, found)).append(destination);
    }
    return std::string(target);
}

void URLRewriting::apply(const platform::Dictionary& rule)
{
    if (!m_components)
        return;
    auto action = urlRewriteActionFromRawValue(intValueForKey("action", rule, 0));
    if (!action)
        return;
    auto source = stringValueForKey("src", rule, "");
    auto destination = stringValueForKey("dest", rule, "");
    auto& components = *m_components;
    switch (*action) {
    case URLRewriteAction::replaceURL:
        return replaceURL(source, destination);
    case URLRewriteAction::replaceDomain: {
        if (!components.host)
            return;
        auto host = replaced(*components.host, source, destination);
        if (host != *components.host) {
            components.host = std::move(host);
            m_changed = true;
        }
        return;
    }
    case URLRewriteAction::replacePath: {
        auto path = replaced(components.path, source, destination);
        if (path != components.path) {
            components.path = std::move(path);
            m_changed = true;
        }
        return;
    }
    case URLRewriteAction::replaceQueryParam: {
        if (!components.queryItems)
            return;
        for (auto& item : *components.queryItems) {
            // Here the source is a pattern for the parameter's name, not text to replace. Each
            // match gets the destination as its value, even a parameter that had none.
            if (wildcardMatch(item.name, source)) {
                item.value = destination;
                m_changed = true;
            }
        }
        return;
    }
    case URLRewriteAction::removePath:
        // The replacement serves only as a test for a match; the whole path goes. "/a/b" with
        // source "/b" becomes "/", not "/a".
        if (replaced(components.path, source, "") != components.path) {
            components.path = "/";
            m_changed = true;
        }
        return;
    case URLRewriteAction::removeQuery: {
        if (!components.queryItems)
            return;
        auto query = queryText(*components.queryItems);
        // A match anywhere in the joined text drops the whole query: source "b=2" removes all of
        // "a=1&b=2".
        if (replaced(query, source, "") != query) {
            components.queryItems.reset();
            m_changed = true;
        }
        return;
    }
    case URLRewriteAction::removeQueryParam:
        if (components.queryItems
            && std::erase_if(*components.queryItems, [&](auto& item) { return wildcardMatch(item.name, source); }) > 0)
            m_changed = true;
        return;
    case URLRewriteAction::useQueryValue:
        return useQueryValue(source);
    }
}

// A replacement that gives no web address (a script, a file, the app's own schemes) is no
// rewriting: a page must not be able to turn a link into something other than a page.
void URLRewriting::replaceURL(std::string_view source, std::string_view destination)
{
    auto current = platform::URL::fromComponents(*m_components);
    if (!current)
        return;
    auto text = replaced(current->absoluteString(), source, destination);
    if (text == current->absoluteString())
        return;
    auto url = platform::URL::create(text, platform::URL::InvalidCharacters::Reject);
    if (!url) {
        m_components.reset();
        m_changed = true;
        return;
    }
    // Text that is an address but no web address costs only this rule; the parts stay as they were
    // for the next one.
    if (!webAddress(text))
        return;
    m_components = componentsOf(*url);
    m_changed = true;
}

void URLRewriting::useQueryValue(std::string_view source)
{
    if (!m_components->queryItems)
        return;
    // The pass goes through the parameters as they were when it began: the last usable wins.
    auto items = *m_components->queryItems;
    for (auto& item : items) {
        if (!item.value || !wildcardMatch(item.name, source))
            continue;
        if (auto target = webAddress(*item.value)) {
            // This replaces the list the parameters came from, so a loop over that list instead of
            // the copy would go on over destroyed elements.
            m_components = componentsOf(*target);
            m_changed = true;
        }
    }
}

std::optional<platform::URL> URLRewriting::result() const
{
    if (!m_changed || !m_components)
        return std::nullopt;
    return platform::URL::fromComponents(*m_components);
}

} // namespace vu
