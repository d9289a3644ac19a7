#include "platform/services/SearchableIndex.h"

namespace platform {

namespace {

    class NoSearchableIndex final : public SearchableIndex {
    public:
        bool isIndexingAvailable() const override { return false; }
        void indexItems(std::vector<SearchableItem>) override { }
        void deleteItems(std::vector<std::string>) override { }
        void deleteAllItems() override { }
    };

    SearchableIndex* s_installedSearchableIndex = nullptr;

} // namespace

SearchableIndex& SearchableIndex::shared()
{
    static NoSearchableIndex none;
    return s_installedSearchableIndex ? *s_installedSearchableIndex : none;
}

void SearchableIndex::setShared(SearchableIndex* index) { s_installedSearchableIndex = index; }

} // namespace platform
