#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <string_view>

namespace vu {

// Walks of the bookmark tree in pre-order (a folder before its children). None of them enters
// the children of a smart folder: those are copies of nodes found elsewhere in the tree.

struct TreeLocation {
    platform::Dictionary* node { nullptr };
    // The folder that holds the node; nullptr for the start.
    platform::Dictionary* parent { nullptr };
};
struct ConstTreeLocation {
    const platform::Dictionary* node { nullptr };
    const platform::Dictionary* parent { nullptr };
};

// The first node at or below the start whose "id" is the id.
TreeLocation locateNode(platform::Dictionary& start, std::string_view id);
ConstTreeLocation locateNode(const platform::Dictionary& start, std::string_view id);

// Visits every node at or below the start; a visitor that answers true stops the walk.
void visitMutableNodes(platform::Dictionary& start, const std::function<bool(platform::Dictionary&)>& visitor);

} // namespace vu
