#pragma once

#include <string>
#include <string_view>

namespace platform {

// A namespace for scripts and message handlers: the page's own world, the app's default
// client world, or a named world of the app. Worlds compare by kind and name.
class ContentWorld {
public:
    static ContentWorld page() { return ContentWorld(Kind::Page, {}); }
    static ContentWorld defaultClient() { return ContentWorld(Kind::DefaultClient, {}); }
    static ContentWorld world(std::string_view name) { return ContentWorld(Kind::Named, std::string(name)); }

    // Empty for the page and the default client world.
    const std::string& name() const { return m_name; }
    bool isPage() const { return m_kind == Kind::Page; }
    bool isDefaultClient() const { return m_kind == Kind::DefaultClient; }

    bool operator==(const ContentWorld&) const = default;

private:
    enum class Kind { Page, DefaultClient, Named };
    ContentWorld(Kind kind, std::string name)
        : m_kind(kind)
        , m_name(std::move(name))
    {
    }

    Kind m_kind;
    std::string m_name;
};

} // namespace platform
