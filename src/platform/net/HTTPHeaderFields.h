#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// HTTP header fields in the order they were given. Names compare without regard to case;
// a name may repeat (Set-Cookie does), and value() joins the repeats with ", " as HTTP
// allows for every field but Set-Cookie.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const;

    // Replaces every field of that name by one.
    void set(std::string_view name, std::string_view value);
    // Adds one more field of that name after the others.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }
    std::size_t size() const { return m_fields.size(); }

    bool operator==(const HTTPHeaderFields&) const = default;

private:
    std::vector<Field> m_fields;
};

bool equalsIgnoringASCIICase(std::string_view, std::string_view);

} // namespace platform
