// Sorting and reordering a folder, the list of folders a node may go to, and paths in the tree.

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/BookmarkTree.h"
#include "models/bookmarks/Bookmarks.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/Image.h"
#include "ui/controls/ImageRoutines.h"
#include "users/DictionaryReaders.h"

#include <algorithm>
#include <variant>

namespace vu {

namespace {

    using SortKey = std::variant<std::string, std::int64_t, double>;

    // Unicode scalar values one by one after canonical composition: UTF-8 bytes order the same way.
    std::string sortableText(std::string_view text)
    {
        // Plain ASCII is already composed and skips the conversion. The order is by byte and heeds
        // case: "Zoo" comes before "apple".
        return platform::isASCII(text) ? std::string(text) : platform::normalizedNFC(text);
    }

    // Every key of one sort must come from the same kind, since a variant compares the type it
    // holds before the value.
    SortKey sortKey(const platform::Dictionary& node, int kind)
    {
        switch (kind) {
        case 1:
            return sortableText(nodeText(node, "url"));
        case 2:
            // The prefix puts folders ahead of other nodes in ascending order, and behind them in
            // descending order.
            return (hasChilds(node) ? "0_" : "1_") + sortableText(nodeText(node, "title"));
        case 3:
            return bookmarkLabel(node);
        case 4:
            return dictionaryDouble("date", node, 0);
        default:
            return sortableText(nodeText(node, "title"));
        }
    }

    // Each key is computed once and travels with its node. Descending order swaps the operands
    // instead of reversing the result, so nodes with equal keys keep their earlier order in both
    // directions.
    void sortGroup(platform::Array& group, bool ascending, int kind)
    {
        std::vector<std::pair<SortKey, platform::Value>> keyed;
        keyed.reserve(group.size());
        for (auto& node : group)
            keyed.emplace_back(sortKey(*node.dictionary(), kind), std::move(node));
        std::ranges::stable_sort(keyed,
            [ascending](const auto& a, const auto& b) { return ascending ? a.first < b.first : b.first < a.first; });
        group.clear();
        for (auto& [key, node] : keyed)
            group.push_back(std::move(node));
    }

    // Lists a folder before its subfolders, with depth growing by one per level, so the entries
    // can be shown as an indented tree.
    void listFolders(const platform::Dictionary& node, int depth,
        const std::optional<std::vector<std::string>>& excluded, std::vector<Bookmarks::FolderListEntry>& entries)
    {
        auto id = nodeText(node, "id");
        // Leaving here drops the whole subtree too, which keeps the descendants of an excluded
        // folder out of the list.
        if (excluded && std::ranges::find(*excluded, id) != excluded->end())
            return;
        entries.push_back({ depth, std::string(nodeText(node, "title")), std::string(id), bookmarkIcon(0, node) });
        auto* childs = childsOf(node);
        if (!childs)
            return;
        for (const auto& child : *childs) {
            if (hasChilds(*child.dictionary()) && !isSmartFolder(*child.dictionary()))
                listFolders(*child.dictionary(), depth + 1, excluded, entries);
        }
    }

} // namespace

// Separators divide the children into groups that are sorted apart, so no node crosses one. By
// ascending title, c, a, separator, b becomes a, c, separator, b.
platform::Array Bookmarks::sortChildren(const platform::Array& children, bool ascending, int kind)
{
    std::vector<platform::Array> groups(1);
    for (const auto& child : children) {
        if (isSeparator(*child.dictionary()) && !hasChilds(*child.dictionary()))
            groups.emplace_back();
        else
            groups.back().push_back(child);
    }
    // An empty last group comes from a separator at the end, or from having no children at all.
    // Dropping it removes one closing separator: of two at the end, one remains. A leading
    // separator stays, as the empty first group is kept.
    if (groups.back().empty())
        groups.pop_back();
    platform::Array sorted;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (index > 0)
            sorted.emplace_back(makeSeparatorItem());
        sortGroup(groups[index], ascending, kind);
        for (auto& node : groups[index])
            sorted.push_back(std::move(node));
    }
    return sorted;
}

// False means only that there is no tree. A folder that is not found changes nothing, yet a save
// is still requested and true returned.
bool Bookmarks::sortFolder(const std::optional<std::string>& folderId, bool backup, bool ascending, int kind)
{
    if (!root())
        return false;
    if (auto* folder = mutableFolder(folderId)) {
        auto& childs = *mutableChildsOf(*folder);
        childs = sortChildren(childs, ascending, kind);
        foldersChanged();
    }
    requestSave(backup);
    return true;
}

// The positions count separators as well, since they are children like the rest.
bool Bookmarks::moveChild(const std::optional<std::string>& folderId, bool backup, int from, int to)
{
    if (!root())
        return false;
    if (auto* folder = mutableFolder(folderId)) {
        moveElement(*mutableChildsOf(*folder), from, to);
        foldersChanged();
    }
    requestSave(backup);
    return true;
}

std::vector<Bookmarks::FolderListEntry> Bookmarks::folderList(
    const std::optional<std::vector<std::string>>& excluded) const
{
    std::vector<FolderListEntry> entries;
    if (auto* start = root())
        listFolders(*start, 0, excluded, entries);
    // This happens without a tree or when the root itself is excluded. The substitute entry has no
    // id.
    if (entries.empty())
        entries.push_back({ 0, localizedString("Bookmarks"), std::nullopt, firstAvailableImage({ "folder.fill" }) });
    return entries;
}

// On success, path gains the nodes from just below start down to the match. If start itself
// matches, path stays as it was.
bool Bookmarks::nodePath(
    const platform::Dictionary& start, std::string_view id, std::vector<platform::Dictionary>& path)
{
    if (nodeText(start, "id") == id)
        return true;
    // A smart folder can be the match, but its contents are not searched: they carry the ids of
    // nodes that live elsewhere, and the path would lead through the wrong folder.
    if (isSmartFolder(start))
        return false;
    auto* childs = childsOf(start);
    if (!childs)
        return false;
    for (const auto& child : *childs) {
        auto position = path.size();
        if (nodePath(*child.dictionary(), id, path)) {
            // The deeper call has already added its nodes, so this child goes in front of them:
            // for A holding B, path becomes B and then A, B. Branches without a match add nothing,
            // so there is nothing to undo.
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(position), *child.dictionary());
            return true;
        }
    }
    return false;
}

} // namespace vu
