#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// What a property-list writer could not write, and where it sits ("items[1].children[0]"). The
// place is gathered from the value up as the writer unwinds, so that success costs nothing.
class UnwritableValue {
public:
    // A key or an index on the way from the root to the value.
    using PathComponent = std::variant<const std::string*, std::size_t>;

    void setProblem(std::string what) { m_what = std::move(what); }
    void addParent(PathComponent component) { m_path.push_back(component); }

    std::string message() const
    {
        std::string path;
        for (auto component = m_path.rbegin(); component != m_path.rend(); ++component) {
            if (auto* key = std::get_if<const std::string*>(&*component)) {
                if (!path.empty())
                    path += '.';
                path += **key;
            } else {
                path += '[' + std::to_string(std::get<std::size_t>(*component)) + ']';
            }
        }
        if (path.empty())
            return "Cannot write " + m_what + " as a property list";
        return "Cannot write " + m_what + " at \"" + path + "\" in a property list";
    }

private:
    std::string m_what;
    std::vector<PathComponent> m_path;
};

} // namespace platform
