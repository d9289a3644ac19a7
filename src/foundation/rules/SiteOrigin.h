#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URL;
}

namespace vu {

// The origin a page asks from: scheme, host and port. Site permissions are kept per origin,
// so a grant for https://host applies neither to http://host nor to another port of the
// host. Scheme and host are kept in lower case and a scheme's default port is left out, so
// two spellings of one origin compare equal.
class SiteOrigin {
public:
    // Nothing without a scheme or a host. A port of 0 means the scheme's default, as web
    // views report it.
    static std::optional<SiteOrigin> create(std::string_view scheme, std::string_view host, std::optional<int> port);
    static std::optional<SiteOrigin> fromURL(const platform::URL&);
    // Reads what a permission record holds: "scheme://host[:port]", or a host name alone
    // (records typed in by the user), which stands for that host's secure origin.
    static std::optional<SiteOrigin> fromText(std::string_view);

    const std::string& scheme() const { return m_scheme; }
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    // "scheme://host", with ":port" when the port is not the scheme's default.
    std::string text() const;

    bool operator==(const SiteOrigin&) const = default;

private:
    SiteOrigin() = default;

    std::string m_scheme;
    std::string m_host;
    std::optional<int> m_port;
};

} // namespace vu
