#pragma once

#include <string>
#include <vector>

namespace vu::test {

// Files that must read as an error, never as a value, a crash or a hang: nesting far beyond any
// record (closed and unclosed), malformed XML property lists of every kind, integers just past
// both 64-bit ends, entity declarations, a binary list of shared references that expands beyond
// reason. Stores given one must keep it aside and start empty.
struct HostilePropertyList {
    std::string name;
    std::string bytes;
};

const std::vector<HostilePropertyList>& hostilePropertyLists();

} // namespace vu::test
