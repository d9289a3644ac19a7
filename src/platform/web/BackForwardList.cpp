/*
 * Keeps a web view's history as one vector, oldest page first, plus the index of the current page.
 * The index is empty exactly when the vector is, and otherwise lies inside it; the methods that
 * change the list keep to this, and the lookups rely on it. Every successful change also takes a
 * fresh number from a process-wide counter, which revision() combines with the numbers of the
 * items.
 */
#include "platform/web/BackForwardList.h"

#include <algorithm>
#include <atomic>

namespace platform {

std::uint64_t nextHistoryRevision()
{
    // Atomic, so two threads cannot get the same number. The first one handed out is 1.
    static std::atomic<std::uint64_t> revision { 0 };
    return ++revision;
}

std::uint64_t BackForwardList::revision() const
{
    // A title change marks only the item, so the items are asked too: a list at 7 with an item
    // retitled at 9 gives 9. Dropping that item cannot lower the result, as the drop itself takes
    // a higher number.
    auto newest = m_revision;
    for (const auto& item : m_items)
        newest = std::max(newest, item->revision());
    return newest;
}

std::shared_ptr<BackForwardListItem> BackForwardList::currentItem() const
{
    return itemAtIndex(0);
}

std::shared_ptr<BackForwardListItem> BackForwardList::itemAtIndex(int index) const
{
    if (!m_currentIndex)
        return nullptr;
    // Signed arithmetic lets a step before the first page become negative instead of wrapping.
    // With 4 items and current index 2, 1 gives position 3, while 2 gives 4 and so nullptr.
    auto position = static_cast<long>(*m_currentIndex) + index;
    if (position < 0 || position >= static_cast<long>(m_items.size()))
        return nullptr;
    return m_items[static_cast<std::size_t>(position)];
}

std::vector<std::shared_ptr<BackForwardListItem>> BackForwardList::backList() const
{
    if (!m_currentIndex)
        return {};
    return { m_items.begin(), m_items.begin() + static_cast<long>(*m_currentIndex) };
}

std::vector<std::shared_ptr<BackForwardListItem>> BackForwardList::forwardList() const
{
    if (!m_currentIndex)
        return {};
    // When the last page is current, the start equals end() and the list is empty.
    return { m_items.begin() + static_cast<long>(*m_currentIndex) + 1, m_items.end() };
}

void BackForwardList::addItem(std::shared_ptr<BackForwardListItem> item)
{
    // With pages A, B, C and B current, adding D cuts the list to A, B and leaves A, B, D with D
    // current.
    if (m_currentIndex)
        m_items.resize(*m_currentIndex + 1);
    m_items.push_back(std::move(item));
    m_currentIndex = m_items.size() - 1;
    m_revision = nextHistoryRevision();
}

bool BackForwardList::goToItem(const BackForwardListItem& item)
{
    // Compares addresses, so another item with the same URL does not count as found.
    auto found = std::ranges::find_if(m_items, [&](auto& candidate) { return candidate.get() == &item; });
    if (found == m_items.end())
        return false;
    m_currentIndex = static_cast<std::size_t>(found - m_items.begin());
    m_revision = nextHistoryRevision();
    return true;
}

void BackForwardList::clear()
{
    m_items.clear();
    m_currentIndex.reset();
    m_revision = nextHistoryRevision();
}

std::shared_ptr<BackForwardListItem> BackForwardList::removeCurrentAndForwardItems()
{
    auto current = currentItem();
    if (!current)
        return nullptr;
    // Cuts at the current index, which removes that page as well. Of A, B, C, D with C current, A
    // and B stay and B becomes current; the local pointer keeps C alive for the caller.
    m_items.resize(*m_currentIndex);
    m_currentIndex = m_items.empty() ? std::nullopt : std::optional(m_items.size() - 1);
    m_revision = nextHistoryRevision();
    return current;
}

Dictionary BackForwardList::stateDictionary() const
{
    Array items;
    for (auto& item : m_items)
        items.push_back(Value { { "url", item->url().absoluteString() }, { "initialURL", item->initialURL().absoluteString() },
            { "title", item->title() } });
    Dictionary state { { "items", std::move(items) } };
    // An empty list has no "index" entry, and restoring accepts that.
    if (m_currentIndex)
        state["index"] = static_cast<long long>(*m_currentIndex);
    return state;
}

bool BackForwardList::restoreFromStateDictionary(const Dictionary& state)
{
    auto* items = find(state, "items");
    if (!items || !items->array())
        return false;
    // Built aside and moved in only at the end, so a bad entry halfway leaves the present history
    // as it was.
    std::vector<std::shared_ptr<BackForwardListItem>> restored;
    for (auto& entry : *items->array()) {
        auto url = URL::create(entry["url"].stringValue());
        if (!url)
            return false;
        auto initialURL = URL::create(entry["initialURL"].stringValue());
        // A missing or unreadable initial URL is no failure: the page's own URL stands in for it.
        restored.push_back(std::make_shared<BackForwardListItem>(*url, initialURL.value_or(*url), std::string(entry["title"].stringValue())));
    }
    auto* index = find(state, "index");
    std::optional<std::size_t> currentIndex;
    // The sign is tested before the cast, as a negative number would become a huge index.
    if (index && index->isInteger() && index->integerValue() >= 0 && static_cast<std::size_t>(index->integerValue()) < restored.size())
        currentIndex = static_cast<std::size_t>(index->integerValue());
    // Items without a usable index are refused, since no page would be current. With no items, the
    // index is ignored.
    if (!restored.empty() && !currentIndex)
        return false;
    m_items = std::move(restored);
    m_currentIndex = currentIndex;
    m_revision = nextHistoryRevision();
    return true;
}

} // namespace platform
