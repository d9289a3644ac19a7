/*
 * Finds a folder of the bookmark tree by id through a map from ids to child positions. A lookup
 * follows the remembered positions and checks the folder it reaches; if the map is marked stale or
 * the check fails, the map is rebuilt from the root and followed once more. An id that no folder
 * has therefore costs a full rebuild on each lookup.
 */
#include "models/bookmarks/BookmarkFolderIndex.h"

#include "models/bookmarks/BookmarkItems.h"

namespace vu {

namespace {

    platform::Array* folderChildren(platform::Dictionary& node)
    {
        auto childs = node.find("childs");
        return childs == node.end() ? nullptr : childs->second.array();
    }

    // One shared position list serves as the stack of the walk. For a folder at child 2 of the
    // root's child 0 it holds {0, 2}, and the root itself gets an empty list.
    void indexFolders(const platform::Dictionary& folder, std::vector<std::uint32_t>& positions,
        std::unordered_map<std::string, std::vector<std::uint32_t>>& index)
    {
        // The first folder with an id keeps its entry, so duplicates further on can't be reached
        // through the index.
        index.try_emplace(std::string(nodeText(folder, "id")), positions);
        if (isSmartFolder(folder))
            return;
        auto childs = folder.find("childs");
        if (childs == folder.end() || !childs->second.array())
            return;
        const auto& children = *childs->second.array();
        for (std::uint32_t position = 0; position < children.size(); ++position) {
            auto* child = children[position].dictionary();
            if (!child || !hasChilds(*child))
                continue;
            positions.push_back(position);
            indexFolders(*child, positions, index);
            positions.pop_back();
        }
    }

} // namespace

std::vector<platform::Dictionary*> BookmarkFolderIndex::pathToFolder(platform::Dictionary& root, std::string_view id)
{
    std::vector<platform::Dictionary*> path;
    if (m_isValid && follow(root, id, path))
        return path;
    rebuild(root);
    // A failed follow leaves the folders it passed in the path.
    path.clear();
    if (!follow(root, id, path))
        path.clear();
    return path;
}

bool BookmarkFolderIndex::follow(
    platform::Dictionary& root, std::string_view id, std::vector<platform::Dictionary*>& path) const
{
    auto found = m_positions.find(std::string(id));
    if (found == m_positions.end())
        return false;
    auto* node = &root;
    path.push_back(node);
    for (auto position : found->second) {
        // Positions below a folder that has since become a smart one no longer count.
        auto* children = isSmartFolder(*node) ? nullptr : folderChildren(*node);
        if (!children || position >= children->size())
            return false;
        node = (*children)[position].dictionary();
        if (!node)
            return false;
        path.push_back(node);
    }
    // The positions may be out of date: only the folder with the id is the answer.
    return nodeText(*node, "id") == id && folderChildren(*node);
}

void BookmarkFolderIndex::rebuild(const platform::Dictionary& root)
{
    m_positions.clear();
    std::vector<std::uint32_t> positions;
    indexFolders(root, positions, m_positions);
    m_isValid = true;
}

} // namespace vu
