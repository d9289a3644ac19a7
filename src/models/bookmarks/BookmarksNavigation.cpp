// The chains of folders the bookmark browser restores, and the lists the watch shows.

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/BookmarkTree.h"
#include "models/bookmarks/Bookmarks.h"
#include "foundation/rules/DictionaryValues.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    // A vertical line, a degree sign and a vertical line: no folder title holds it.
    constexpr std::string_view kEntrySeparator = "|\u00B0|";

    std::string_view stackKey(bool favorites) { return favorites ? "favoritesNavStack" : "bookmarksNavStack"; }

    // Empty parts are kept, and text without a separator comes back as one part, which is how
    // resolveNavigationEntry recognizes a bare id. The parts are views into the entry and must not
    // outlive it.
    std::vector<std::string_view> splitEntry(std::string_view entry)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (true) {
            auto found = entry.find(kEntrySeparator, start);
            parts.push_back(
                entry.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
            if (found == std::string_view::npos)
                return parts;
            start = found + kEntrySeparator.size();
        }
    }

    // Joins id, title, the number of earlier siblings with that title, and the position, as in
    // "A7|°|News|°|1|°|4". resolveNavigationEntry reads the first three and requires exactly four
    // parts.
    std::string folderEntry(std::string_view id, std::string_view title, std::size_t before, std::size_t position)
    {
        return fmt::format(
            "{}{}{}{}{}{}{}", id, kEntrySeparator, title, kEntrySeparator, before, kEntrySeparator, position);
    }

    // The watch's copy of a folder's contents: titles, addresses and nested folders. Folder ids are
    // unique outside smart folders, so each folder is the one its id names.
    platform::Array watchContents(const platform::Dictionary& folder)
    {
        platform::Array entries;
        auto* childs = childsOf(folder);
        if (!childs)
            return entries;
        for (const auto& element : *childs) {
            const auto& child = *element.dictionary();
            if (isSeparator(child) || isSmartFolder(child))
                continue;
            platform::Dictionary entry { { "title", platform::Value(nodeText(child, "title")) } };
            // An empty folder still gets a "childs" list, so the entry remains a folder and does
            // not turn into a bookmark.
            if (hasChilds(child))
                entry.emplace("childs", platform::Value(watchContents(child)));
            else
                entry.emplace("url", platform::Value(nodeText(child, "url")));
            entries.emplace_back(std::move(entry));
        }
        return entries;
    }

    // The folders marked for the watch, inside entries for the unmarked folders that lead to them.
    platform::Array watchFolders(const platform::Dictionary& folder)
    {
        platform::Array entries;
        auto* childs = childsOf(folder);
        if (!childs)
            return entries;
        for (const auto& element : *childs) {
            const auto& child = *element.dictionary();
            // Bookmarks directly inside an unmarked folder are left out; they appear only through
            // a marked folder around them.
            if (!hasChilds(child) || isSmartFolder(child))
                continue;
            auto* watch = platform::find(child, "watch");
            // The flag has to be a real Boolean; a stored number does not mark a folder.
            bool isWatched = watch && watch->isBoolean() && watch->boolValue();
            // Below a marked folder everything is taken and further marks are not looked at. With
            // an unmarked "Work" holding a marked "Travel", the result is "Work" containing only
            // "Travel" and its contents.
            auto nested = isWatched ? watchContents(child) : watchFolders(child);
            // An unmarked folder leading to no marked one is dropped, while a marked folder stays
            // even when empty.
            if (nested.empty() && !isWatched)
                continue;
            entries.emplace_back(platform::Dictionary { { "title", platform::Value(nodeText(child, "title")) },
                { "childs", platform::Value(std::move(nested)) } });
        }
        return entries;
    }

} // namespace

std::optional<std::vector<std::string>> Bookmarks::storedNavigationStack(bool favorites) const
{
    auto* owner = user();
    if (!owner)
        return std::nullopt;
    auto value = owner->settings().valueForKey(stackKey(favorites));
    auto* list = value.array();
    if (!list)
        return std::nullopt;
    std::vector<std::string> stack;
    for (const auto& element : *list) {
        // One element that is not a string discards the whole stack, so callers never get a chain
        // with a folder missing from it.
        if (!element.isString())
            return std::nullopt;
        stack.emplace_back(*element.string());
    }
    return stack;
}

void Bookmarks::writeNavigationStack(bool favorites, std::vector<std::string> stack)
{
    auto* owner = user();
    if (!owner)
        return;
    platform::Array list;
    for (auto& entry : stack)
        list.emplace_back(std::move(entry));
    owner->settings().setValue(platform::Value(std::move(list)), stackKey(favorites));
}

void Bookmarks::pushNavigationEntry(
    std::string_view folderId, const std::optional<std::string>& parentId, bool favorites)
{
    auto stack = storedNavigationStack(favorites).value_or(std::vector<std::string> {});
    // The bare id is the fallback, kept for an empty id, one starting with an underscore, a
    // missing root, or a parent that can't be found. Such an entry does not resolve later, as it
    // lacks the four parts.
    std::string entry(folderId);
    auto* start = root();
    if (!folderId.empty() && !folderId.starts_with('_') && start) {
        auto found = parentId ? locateNode(*start, *parentId) : ConstTreeLocation { start, nullptr };
        std::vector<platform::Dictionary> path;
        if (found.node) {
            // nodePath begins with a child of the start, so the start is put in front. The second
            // to last element is then the direct parent even for a folder immediately below the
            // start.
            path.push_back(*found.node);
            nodePath(*found.node, folderId, path);
        }
        if (path.size() >= 2) {
            const auto& parent = path[path.size() - 2];
            auto* childs = childsOf(parent);
            auto position = childs ? indexOfItemWithId(*childs, folderId) : std::nullopt;
            if (position) {
                auto title = nodeText(*(*childs)[static_cast<std::size_t>(*position)].dictionary(), "title");
                // Tells folders of equal title apart. For siblings "News", "Mail", "News", pushing
                // the last one records 1 earlier namesake and position 2.
                std::size_t before = 0;
                for (int index = 0; index < *position; ++index)
                    before += nodeText(*(*childs)[static_cast<std::size_t>(index)].dictionary(), "title") == title;
                // The title and count are stored beside the id so that the folder can still be
                // found if its id has changed, for instance after an import replaced the tree.
                entry = folderEntry(folderId, title, before, static_cast<std::size_t>(*position));
            } else
                entry = folderEntry(folderId, "", 0, 0);
        } else if (path.size() == 1 && !parentId)
            entry = folderEntry(nodeText(path.front(), "id"), nodeText(path.front(), "title"), 0, 0);
    }
    stack.push_back(std::move(entry));
    writeNavigationStack(favorites, std::move(stack));
}

std::optional<std::vector<std::string>> Bookmarks::navigationStack(bool favorites)
{
    auto stack = storedNavigationStack(favorites);
    if (!stack)
        return std::nullopt;
    // Reading can write: empty entries at the end are removed and the shortened stack is stored,
    // so ["a", "", ""] becomes ["a"]. Empty entries further down stay, and an untouched stack is
    // not written again.
    if (!stack->empty() && stack->back().empty()) {
        while (!stack->empty() && stack->back().empty())
            stack->pop_back();
        writeNavigationStack(favorites, *stack);
    }
    if (stack->empty())
        return std::nullopt;
    return stack;
}

void Bookmarks::popNavigationEntry(bool favorites)
{
    auto stack = storedNavigationStack(favorites);
    if (!stack || stack->empty())
        return;
    stack->pop_back();
    writeNavigationStack(favorites, std::move(*stack));
}

std::optional<std::string> Bookmarks::resolveNavigationEntry(
    std::string_view entry, const std::optional<std::string>& parentId) const
{
    auto parts = splitEntry(entry);
    if (parts.size() != 4)
        return std::nullopt;
    auto* start = root();
    if (!start)
        return std::nullopt;
    auto* parent = parentId ? locateNode(*start, *parentId).node : start;
    auto* childs = parent ? childsOf(*parent) : nullptr;
    if (!childs)
        return std::nullopt;
    // Without a parent the answer is the root's id, whatever the entry says; an entry naming the
    // parent itself gives the parent.
    if (!parentId || parts[0] == *parentId)
        return std::string(nodeText(*parent, "id"));
    // Text that is no number counts as 0, which selects the first folder with the title.
    auto remaining = integerFromText(parts[2]).value_or(0);
    std::optional<std::string> candidate;
    for (const auto& element : *childs) {
        const auto& child = *element.dictionary();
        // Only direct children are searched. A matching id wins even when an earlier sibling
        // already became the candidate by title, so the loop must not stop at the candidate.
        if (nodeText(child, "id") == parts[0])
            return std::string(parts[0]);
        if (hasChilds(child) && nodeText(child, "title") == parts[1]) {
            // With 1 remaining and two folders titled "News", the first lowers the count to 0 and
            // the second becomes the candidate. The count then turns negative, so a third can't
            // replace it; with too few namesakes the answer is nothing.
            if (remaining == 0)
                candidate = std::string(nodeText(child, "id"));
            --remaining;
        }
    }
    return candidate;
}

platform::Array Bookmarks::collectBookmarks(std::uint8_t mode)
{
    auto* start = root();
    if (!start)
        return {};
    switch (mode) {
    case 1:
        return watchFolders(*start);
    case 2:
        return watchContents(*start);
    default: {
        // Looks the folder up in the tree by id, without the copy that favoritesFolder returns; an
        // id that finds no node gives an empty list.
        auto favorites = locateNode(*start, favoritesFolderId().value_or(""));
        return favorites.node ? watchContents(*favorites.node) : platform::Array {};
    }
    }
}

} // namespace vu
