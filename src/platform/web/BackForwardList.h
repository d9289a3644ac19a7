#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/BackForwardListItem.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The pages a web view went through, with the current one. Read by the app; changed by the
// backends as loads commit.
class BackForwardList {
public:
    std::shared_ptr<BackForwardListItem> currentItem() const;
    std::shared_ptr<BackForwardListItem> backItem() const { return itemAtIndex(-1); }
    std::shared_ptr<BackForwardListItem> forwardItem() const { return itemAtIndex(1); }
    // Relative to the current item: -1 is the back item, 1 the forward item.
    std::shared_ptr<BackForwardListItem> itemAtIndex(int index) const;
    // Both lists run from the oldest page to the newest.
    std::vector<std::shared_ptr<BackForwardListItem>> backList() const;
    std::vector<std::shared_ptr<BackForwardListItem>> forwardList() const;

    // For the backends.
    // A new page: it becomes current and the forward pages are dropped.
    void addItem(std::shared_ptr<BackForwardListItem>);
    // Makes an item of the list current; false when it is not in the list.
    bool goToItem(const BackForwardListItem&);
    void clear();
    // Leaves the items before the current one, the last of them current (none when it was the
    // first), and gives back the item that was current.
    std::shared_ptr<BackForwardListItem> removeCurrentAndForwardItems();

    // Changes with every change of the list or of one of its items' titles, and is never the
    // revision of another list: what the state dictionary holds is the same while it stays.
    std::uint64_t revision() const;

    // The list as a property-list dictionary, and back; for a web view's session state.
    Dictionary stateDictionary() const;
    // False, changing nothing, for a dictionary that is not such a state.
    bool restoreFromStateDictionary(const Dictionary&);

private:
    std::vector<std::shared_ptr<BackForwardListItem>> m_items;
    std::optional<std::size_t> m_currentIndex;
    std::uint64_t m_revision { nextHistoryRevision() };
};

} // namespace platform
