/*
 * Keeps a user's bookmarks as one tree under a single root record and carries out its edits. An
 * edit looks up its folder through the folder index, changes the child list in place, drops what
 * the change made stale and requests a save. Two caches describe the favourites folder: a copy of
 * it, dropped by noteFolderChanged, and its id, dropped by foldersChanged. The public edits
 * therefore call noteFolderChanged around the change, which also schedules the delayed
 * notification to the favourites bar.
 */
#include "models/bookmarks/Bookmarks.h"

#include "models/bookmarks/BookmarkFavorites.h"
#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/BookmarkTree.h"
#include "models/bookmarks/SpotlightIndexManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

namespace vu {

namespace {

    constexpr std::string_view kDefaultFolderKey = "defaultBookmarksFolder";
    constexpr std::string_view kFavoritesKey = "favorites";

    bool isFlaggedFavorites(const platform::Dictionary& node)
    {
        auto* flag = platform::find(node, kFavoritesKey);
        return flag && flag->isBoolean() && flag->boolValue();
    }

    // Gives every node of the list and below (smart folders included) an id where it has none.
    void giveMissingIds(platform::Array& nodes)
    {
        for (auto& element : nodes) {
            auto* node = element.dictionary();
            if (!node)
                continue;
            if (!platform::find(*node, "id"))
                node->insert_or_assign("id", platform::Value(makeNodeId()));
            if (auto childs = node->find("childs"); childs != node->end() && childs->second.array())
                giveMissingIds(*childs->second.array());
        }
    }

    // Makes folder ids unique and fills in empty ids of other nodes. Two bookmarks may share an
    // id, but of two folders with the same id the later in pre-order gets a new one. The list of
    // seen ids is shared by the whole recursion, so folders in different branches are compared
    // too.
    template<typename Nodes> void repairIds(Nodes& nodes, std::vector<std::string>& seenFolderIds)
    {
        for (auto& element : nodes) {
            auto* node = element.dictionary();
            if (!node)
                continue;
            auto id = std::string(nodeText(*node, "id"));
            // A node whose "childs" is no list of records is treated like a bookmark here.
            auto* childs = mutableChildsOf(*node);
            if (!childs) {
                if (id.empty())
                    node->insert_or_assign("id", platform::Value(makeNodeId()));
                continue;
            }
            if (id.empty() || std::ranges::find(seenFolderIds, id) != seenFolderIds.end()) {
                id = makeNodeId();
                node->insert_or_assign("id", platform::Value(id));
            }
            seenFolderIds.push_back(std::move(id));
            // Children of a smart folder are copies that carry the ids of their originals, so new
            // ids here would break that tie.
            if (!isSmartFolder(*node))
                repairIds(*mutableChildsOf(*node), seenFolderIds);
        }
    }

    // Whether putting `node` into the folder at the end of `path` would put it into itself.
    bool wouldNestInItself(const platform::Dictionary& node, const std::vector<const platform::Dictionary*>& path)
    {
        if (!hasChilds(node))
            return false;
        // The path runs from the root to the target. Moving folder A into its own subfolder B
        // gives root, A, B, which contains A, so the move is refused; otherwise A would come to
        // hold a copy of itself.
        auto id = nodeText(node, "id");
        if (id.empty())
            return false;
        return std::ranges::any_of(path, [&](const auto* folder) { return nodeText(*folder, "id") == id; });
    }

} // namespace

Bookmarks::Bookmarks(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
    , m_favoriteBookmarks(std::make_unique<BookmarkFavorites>(*this))
{
}

Bookmarks::~Bookmarks() = default;

// MARK: Loading and saving

std::optional<platform::Array> Bookmarks::convertStoredValue(const platform::Value& value) const
{
    auto nodes = ItemsCollection::convertStoredValue(value);
    if (!nodes)
        return std::nullopt;
    giveMissingIds(*nodes);
    // The stored value is a plain list of nodes. It becomes the children of a new root, so the
    // collection holds exactly one item after loading.
    platform::Dictionary root { { "id", platform::Value(kRootId) }, { "title", platform::Value("Bookmarks") },
        { "childs", platform::Value(std::move(*nodes)) } };
    return platform::Array { platform::Value(std::move(root)) };
}

void Bookmarks::didLoad()
{
    // Ids are repaired before any lookup, since the index and the edits tell folders apart by id
    // alone.
    ensureUniqueIds(mutableItems());
    foldersChanged();
}

void Bookmarks::didReplaceItems() { foldersChanged(); }

// To be called whenever a folder is added, removed, replaced or shifted among its siblings, or the
// favourites flag moves. It does not drop the cached copy of the favourites folder;
// noteFolderChanged does.
void Bookmarks::foldersChanged()
{
    m_folderIndex.invalidate();
    m_favoritesFolderId.reset();
}

void Bookmarks::didSave()
{
    if (auto* owner = user())
        UserServices::current().scheduleWidgetUpdate(*owner);
}

bool Bookmarks::keepsUserBackups() const
{
    auto* owner = user();
    return owner && owner->settings().boolForKey("keepBookmarkBackups");
}

std::optional<std::string> Bookmarks::title() const { return localizedString("Bookmarks"); }

void Bookmarks::ensureUniqueIds(platform::Array& nodes)
{
    std::vector<std::string> seenFolderIds;
    repairIds(nodes, seenFolderIds);
}

void Bookmarks::ensureUniqueIds(RecordList& nodes)
{
    std::vector<std::string> seenFolderIds;
    repairIds(nodes, seenFolderIds);
}

const platform::Dictionary* Bookmarks::root() const
{
    if (items().empty())
        return nullptr;
    return items().front().dictionary();
}

platform::Dictionary* Bookmarks::mutableRoot()
{
    // Checked through the const accessor first, so the mutable one is used only when there is a
    // root to return.
    if (items().empty() || !items().front().dictionary())
        return nullptr;
    return mutableItems().front().dictionary();
}

std::string Bookmarks::rootId() const
{
    auto* node = root();
    return node ? std::string(nodeText(*node, "id")) : std::string();
}

// Gives the folders from the root down to the one asked for, or nothing if it can't be edited. No
// id means the root. The pointers lead into the live tree, so they hold only until the next change
// to it.
std::vector<platform::Dictionary*> Bookmarks::pathToFolder(const std::optional<std::string>& folderId)
{
    auto* start = mutableRoot();
    if (!start)
        return {};
    auto path = m_folderIndex.pathToFolder(*start, folderId ? *folderId : rootId());
    // The index accepts any list under "childs", but an edit needs one made of records. Callers
    // rely on this check when they dereference mutableChildsOf of the last folder.
    if (!path.empty() && !mutableChildsOf(*path.back()))
        path.clear();
    return path;
}

platform::Dictionary* Bookmarks::mutableFolder(const std::optional<std::string>& folderId)
{
    auto path = pathToFolder(folderId);
    return path.empty() ? nullptr : path.back();
}

void Bookmarks::requestSave(bool backup) { setNeedsSave(backup, false); }

void Bookmarks::replaceRoot(platform::Dictionary newRoot, bool backup)
{
    if (items().empty())
        return;
    // Replaces the only item of the collection; an empty collection is left alone above.
    replaceItem(0, newRoot, true, backup);
    foldersChanged();
}

// MARK: Finding

std::optional<Bookmarks::FoundNode> Bookmarks::findItem(const std::optional<std::string>& id) const
{
    auto* start = root();
    if (!start)
        return std::nullopt;
    // No id stands for the root, which has no parent.
    if (!id)
        return FoundNode { *start, std::nullopt };
    auto found = locateNode(*start, *id);
    if (!found.node)
        return std::nullopt;
    // The answer holds copies, so it stays valid after later edits but doesn't reflect them.
    FoundNode answer { *found.node, std::nullopt };
    if (found.parent)
        answer.parent = *found.parent;
    return answer;
}

const platform::Dictionary* Bookmarks::nodeWithId(const std::optional<std::string>& id) const
{
    auto* start = root();
    if (!start || !id)
        return start;
    return locateNode(*start, *id).node;
}

std::optional<platform::Dictionary> Bookmarks::childAt(int index, const std::optional<std::string>& folderId) const
{
    auto* start = root();
    if (!start)
        return std::nullopt;
    // Looks the folder up by walking the tree, as the index works only on a mutable root.
    auto found = locateNode(*start, folderId ? *folderId : rootId());
    auto* childs = found.node ? childsOf(*found.node) : nullptr;
    // An index outside the list, negative ones included, gives nothing.
    if (!childs || index < 0 || index >= static_cast<int>(childs->size()))
        return std::nullopt;
    return *(*childs)[static_cast<std::size_t>(index)].dictionary();
}

std::optional<std::string> Bookmarks::defaultFolder() const
{
    auto* owner = user();
    auto* start = root();
    if (!owner || !start)
        return std::nullopt;
    auto folder = owner->settings().stringForKey(kDefaultFolderKey);
    // The setting can outlive the folder it names, so an id no longer in the tree counts as no
    // default.
    if (!folder || !locateNode(*start, *folder).node)
        return std::nullopt;
    return folder;
}

// MARK: Tree edits

bool Bookmarks::insertItem(
    const std::optional<std::string>& folderId, bool backup, std::optional<int> index, platform::Dictionary node)
{
    auto path = pathToFolder(folderId);
    std::vector<const platform::Dictionary*> folders(path.begin(), path.end());
    if (path.empty() || wouldNestInItself(node, folders))
        return false;
    auto& childs = *mutableChildsOf(*path.back());
    // A missing, negative or too large index means the end. With three children, index 3 appends
    // while index 2 inserts before the last one.
    bool isAppended = !index || *index < 0 || *index >= static_cast<int>(childs.size());
    // A bookmark added at the end shifts no sibling, so the folder index stays valid and this
    // common case avoids a rebuild. A folder, or an insertion further up, makes the remembered
    // positions stale.
    if (hasChilds(node) || !isAppended)
        foldersChanged();
    auto prepared = prepareItem(node);
    if (isAppended)
        childs.emplace_back(std::move(prepared));
    else
        childs.insert(childs.begin() + *index, platform::Value(std::move(prepared)));
    requestSave(backup);
    return true;
}

// Answers whether the folder was found, not whether anything was removed: an id not in it changes
// nothing, saves nothing and still gives true.
bool Bookmarks::removeFromFolder(const std::optional<std::string>& folderId, bool backup, std::string_view id)
{
    auto* folder = mutableFolder(folderId);
    if (!folder)
        return false;
    auto& childs = *mutableChildsOf(*folder);
    if (auto position = indexOfItemWithId(childs, id)) {
        childs.erase(childs.begin() + *position);
        // Needed even when a bookmark was removed, because the folders after it move up by one.
        foldersChanged();
        requestSave(backup);
    }
    return true;
}

Bookmarks::Replacement Bookmarks::replaceInFolder(
    const std::optional<std::string>& folderId, bool backup, std::string_view id, platform::Dictionary node)
{
    auto* folder = mutableFolder(folderId);
    if (!folder)
        return {};
    auto& childs = *mutableChildsOf(*folder);
    // The first field is set as soon as the folder is found, even if no child has the id.
    Replacement replacement { true, false };
    if (auto position = indexOfItemWithId(childs, id)) {
        auto& old = childs[static_cast<std::size_t>(*position)];
        // Must be worked out before the next statement overwrites the old node.
        replacement.replacedSmartFolder = isSmartFolder(*old.dictionary()) && isSmartFolder(node);
        old = platform::Value(prepareItem(node));
        // The new node may differ in kind, id, children or favourites flag, so neither the index
        // nor the cached favourites id can be kept.
        foldersChanged();
        requestSave(backup);
    }
    return replacement;
}

// MARK: Adding, updating and removing

std::optional<platform::Dictionary> Bookmarks::addItems(
    platform::Dictionary node, const std::optional<std::string>& folderId, std::optional<int> index, bool backup)
{
    // An id already present is kept, so a node can be added again under the same identity.
    if (nodeText(node, "id").empty())
        node.insert_or_assign("id", platform::Value(makeNodeId()));
    indexInSpotlight(node);
    node.insert_or_assign("date", platform::Value(platform::Date::now().timeIntervalSinceReferenceDate()));
    noteFolderChanged(folderId);
    if (!insertItem(folderId, backup, index, node))
        return std::nullopt;
    // Only a successful addition is remembered, as the folder that defaultFolder later reports.
    if (auto* owner = user())
        owner->settings().setValue(folderId ? platform::Value(*folderId) : platform::Value(), kDefaultFolderKey);
    return prepareItem(node);
}

std::optional<platform::Dictionary> Bookmarks::addBookmarkForURL(
    const platform::URL& url, std::optional<std::string> title, const std::optional<std::string>& folderId)
{
    auto address = url.absoluteString();
    // Without a title the host is used, or the full address when there is no host.
    if (!title) {
        auto host = url.host();
        title = host && !host->empty() ? *host : address;
    }
    platform::Dictionary node { { "url", platform::Value(address) }, { "title", platform::Value(std::move(*title)) } };
    return addItems(std::move(node), folderId, std::nullopt, true);
}

// Without a new folder the node is replaced where it stands; with one it is moved to the end of
// that folder. The answer is false when the target folder can't be found or refuses the node.
bool Bookmarks::updateItem(const platform::Dictionary& node, const std::optional<std::string>& folderId,
    const std::optional<std::string>& newFolderId)
{
    auto id = std::string(nodeText(node, "id"));
    if (!newFolderId) {
        auto replacement = replaceInFolder(folderId, true, id, node);
        // Replacing one smart folder by another is announced without a folder id, which always
        // concerns the favourites, whatever folder holds it.
        noteFolderChanged(replacement.replacedSmartFolder ? std::nullopt : folderId);
        return replacement.isDone;
    }
    // A move within one folder is announced the same way. With children A, B, C, moving A gives A,
    // B, C, A and then, once the first match is removed, B, C, A.
    noteFolderChanged(folderId && *folderId == *newFolderId ? std::nullopt : newFolderId);
    // The node goes into its new folder first, so that a refused move loses nothing.
    if (!insertItem(newFolderId, true, std::nullopt, node))
        return false;
    removeFromSpotlight(node);
    noteFolderChanged(folderId);
    // The old folder's first child with the id is the one that moved: the copy went to the end.
    removeFromFolder(folderId, true, id);
    noteFolderChanged(newFolderId);
    return true;
}

bool Bookmarks::removeItem(const platform::Dictionary& node, const std::optional<std::string>& folderId)
{
    noteFolderChanged(folderId);
    removeFromSpotlight(node);
    return removeFromFolder(folderId, true, nodeText(node, "id"));
}

void Bookmarks::indexInSpotlight(const platform::Dictionary& node)
{
    auto* spotlight = SpotlightIndexManager::shared();
    if (spotlight && user())
        spotlight->indexPage(*user(), nodeText(node, "url"), nodeText(node, "title"));
}

void Bookmarks::removeFromSpotlight(const platform::Dictionary& node)
{
    auto* spotlight = SpotlightIndexManager::shared();
    if (spotlight && user())
        spotlight->removePages(*user(), { std::string(nodeText(node, "url")) });
}

// MARK: The favourites folder

const platform::Dictionary* Bookmarks::locateFavorites(std::optional<std::string>& parentId) const
{
    auto* start = root();
    parentId.reset();
    if (!start)
        return nullptr;
    const platform::Dictionary* favorites = start;
    std::vector<const platform::Dictionary*> folders;
    // Pre-order with the folder that holds each node: the first flagged folder wins.
    std::function<bool(const platform::Dictionary&, const platform::Dictionary*)> walk
        = [&](const platform::Dictionary& node, const platform::Dictionary* parent) {
              if (isFlaggedFavorites(node)) {
                  favorites = &node;
                  if (parent && parent != start)
                      parentId = std::string(nodeText(*parent, "id"));
                  return true;
              }
              auto* childs = childsOf(node);
              if (!childs || isSmartFolder(node))
                  return false;
              for (const auto& child : *childs) {
                  // Only folders are entered, so a flag on a bookmark is ignored.
                  if (hasChilds(*child.dictionary()) && walk(*child.dictionary(), &node))
                      return true;
              }
              return false;
          };
    walk(*start, nullptr);
    return favorites;
}

std::optional<platform::Dictionary> Bookmarks::favoritesFolder()
{
    // The copy is made once and reused until noteFolderChanged drops it, so an edit that skips
    // that call would leave an outdated folder here.
    if (!m_favoritesFolder) {
        auto* folder = locateFavorites(m_favoritesParentFolderId);
        if (!folder)
            return std::nullopt;
        m_favoritesFolder = *folder;
        m_favoritesFolderId = std::string(nodeText(*folder, "id"));
    }
    return m_favoritesFolder;
}

std::optional<std::string> Bookmarks::favoritesFolderId()
{
    // Kept apart from the copy: edits inside the folder drop the copy but not the id, so most
    // changes need no new walk of the tree.
    if (!m_favoritesFolderId) {
        auto* folder = locateFavorites(m_favoritesParentFolderId);
        if (!folder)
            return std::nullopt;
        m_favoritesFolderId = std::string(nodeText(*folder, "id"));
    }
    return m_favoritesFolderId;
}

// Drops the cached copy of the favourites folder and, if the change concerns that folder,
// schedules a notification. No id means the change may concern any folder.
void Bookmarks::noteFolderChanged(const std::optional<std::string>& folderId)
{
    // Even with nothing cached, a change of the favourites folder is announced: the bar shows it.
    bool concernsFavorites = !folderId || favoritesFolderId() == *folderId;
    // A pending timer covers further changes, so a burst of edits leads to one notification.
    if (concernsFavorites && !m_favoritesFolderUpdateTimer) {
        // The timer can fire after the bookmarks are gone; the weak anchor then no longer locks
        // and nothing is posted.
        std::weak_ptr<ItemsCollection*> anchor = weakAnchor();
        m_favoritesFolderUpdateTimer
            = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kFavoritesNoticeDelay), [anchor] {
                  auto collection = anchor.lock();
                  if (!collection)
                      return;
                  auto& bookmarks = static_cast<Bookmarks&>(**collection);
                  // The member is emptied before posting, so an observer that changes bookmarks in
                  // response can schedule a new notification.
                  auto timer = std::move(bookmarks.m_favoritesFolderUpdateTimer);
                  platform::NotificationCenter::defaultCenter().post(
                      std::string(kFavoritesHaveChanged), bookmarks.user());
              });
    }
    // Happens for every folder, even when no notification was scheduled.
    m_favoritesFolder.reset();
}

void Bookmarks::setFavoritesFolder(const std::optional<platform::Dictionary>& folder)
{
    noteFolderChanged(std::nullopt);
    auto* start = mutableRoot();
    if (!start)
        return;
    bool isChanged = false;
    // Without a folder the first flag in pre-order is kept and later ones are cleared; if there is
    // none, the root gets it. Flags on folders A and B leave A alone.
    if (!folder) {
        bool isFlagSeen = false;
        visitMutableNodes(*start, [&](platform::Dictionary& node) {
            if (!hasChilds(node) || !isFlaggedFavorites(node))
                return false;
            if (isFlagSeen) {
                setFlagOfItem(false, kFavoritesKey, node);
                isChanged = true;
            }
            isFlagSeen = true;
            // False keeps the walk going, as later flags must be found too.
            return false;
        });
        if (!isFlagSeen) {
            setFlagOfItem(true, kFavoritesKey, *start);
            isChanged = true;
        }
    } else if (isFlaggedFavorites(*folder)) {
        auto keptId = nodeText(*folder, "id");
        visitMutableNodes(*start, [&](platform::Dictionary& node) {
            // Tests for the key rather than its value, so a flag stored in another form is removed
            // as well. The folder that keeps its flag is not written to.
            if (hasChilds(node) && platform::find(node, kFavoritesKey) && nodeText(node, "id") != keptId) {
                setFlagOfItem(false, kFavoritesKey, node);
                isChanged = true;
            }
            return false;
        });
    } else {
        setFlagOfItem(true, kFavoritesKey, *start);
        isChanged = true;
    }
    if (isChanged) {
        // The cached id may now name the wrong folder. When no flag changed, there is nothing to
        // drop or save.
        foldersChanged();
        requestSave(true);
    }
}

} // namespace vu
