/*
 * Searches and visits the bookmark tree by recursion, parents before children. Both walks stop as
 * soon as a match or the visitor says so, and that answer is passed up through every level.
 * Children are dereferenced unchecked because the child lists come only from the accessors that
 * refuse lists with other values in them.
 */
#include "models/bookmarks/BookmarkTree.h"

#include "models/bookmarks/BookmarkItems.h"

namespace vu {

namespace {

    template <typename Node, typename Location> bool locateIn(Node& node, std::string_view id, Location& found)
    {
        auto* childs = const_cast<platform::Array*>(childsOf(node));
        if (!childs || isSmartFolder(node))
            return false;
        for (auto& element : *childs) {
            auto* child = element.dictionary();
            if (nodeText(*child, "id") == id) {
                found = { child, &node };
                return true;
            }
            if (locateIn(*child, id, found))
                return true;
        }
        return false;
    }

    bool visitMutable(platform::Dictionary& node, const std::function<bool(platform::Dictionary&)>& visitor)
    {
        if (visitor(node))
            return true;
        // The children are fetched after the visitor has run, so the walk sees what it did to this
        // node. A visitor must not add or remove entries in the list that holds the node, as that
        // list is being iterated.
        auto* childs = mutableChildsOf(node);
        if (!childs || isSmartFolder(node))
            return false;
        for (auto& child : *childs) {
            if (visitMutable(*child.dictionary(), visitor))
                return true;
        }
        return false;
    }

} // namespace

TreeLocation locateNode(platform::Dictionary& start, std::string_view id)
{
    // The start has no holder within the walk, so its parent stays empty.
    if (nodeText(start, "id") == id)
        return { &start, nullptr };
    TreeLocation found;
    locateIn(start, id, found);
    return found;
}

ConstTreeLocation locateNode(const platform::Dictionary& start, std::string_view id)
{
    // The cast picks the other overload, which only reads the tree; the result is const again
    // before it leaves.
    auto found = locateNode(const_cast<platform::Dictionary&>(start), id);
    return { found.node, found.parent };
}

void visitMutableNodes(platform::Dictionary& start, const std::function<bool(platform::Dictionary&)>& visitor)
{
    visitMutable(start, visitor);
}

} // namespace vu
