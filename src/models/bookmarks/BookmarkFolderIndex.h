#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vu {

// Where each folder of the bookmark tree sits: the child positions from the root down to it, so
// that an edit finds its folder without walking the whole tree. Kept until the tree's folders
// move; a lookup checks the folder it lands on, and a position an edit shifted is looked up anew
// rather than trusted. Smart folders' computed children are not indexed.
class BookmarkFolderIndex {
public:
    void invalidate() { m_isValid = false; }

    // The folders from the root down to the first folder in pre-order with the id, both
    // included; empty when no folder has it.
    std::vector<platform::Dictionary*> pathToFolder(platform::Dictionary& root, std::string_view id);

private:
    bool follow(platform::Dictionary& root, std::string_view id, std::vector<platform::Dictionary*>& path) const;
    void rebuild(const platform::Dictionary& root);

    std::unordered_map<std::string, std::vector<std::uint32_t>> m_positions;
    bool m_isValid { false };
};

} // namespace vu
