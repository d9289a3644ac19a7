#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vu {

// The script of a module as a tab runs it: on the hosts its patterns name, on every page without
// patterns.
struct AutorunScript {
    std::string source;
    std::optional<std::vector<std::string>> domains;
};

} // namespace vu
