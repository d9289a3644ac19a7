#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// One entry of the system's on-device search: a page under its address.
struct SearchableItem {
    // The entry's identifier, by which it is deleted.
    std::string uniqueIdentifier;
    // The app that owns the entry.
    std::string domainIdentifier;
    std::string title;
    std::string displayName;
    std::string contentDescription;
    // The kind of content ("public.internet-location" for a web page).
    std::string contentType;

    bool operator==(const SearchableItem&) const = default;
};

// The system's on-device search index. Without one installed the backend reports indexing as
// unavailable and keeps nothing; the app installs the desktop's (FileSearchableIndex, which the
// shell's search provider answers from); tests install a recorder. Requests are fire and forget.
class SearchableIndex {
public:
    virtual ~SearchableIndex() = default;

    // The backend in use: the one installed with setShared, else the one without indexing.
    static SearchableIndex& shared();
    // Installs a backend (borrowed); nullptr goes back to the one without indexing.
    static void setShared(SearchableIndex*);

    virtual bool isIndexingAvailable() const = 0;
    virtual void indexItems(std::vector<SearchableItem>) = 0;
    virtual void deleteItems(std::vector<std::string> identifiers) = 0;
    // Deletes every entry of the app.
    virtual void deleteAllItems() = 0;
};

// The index as a property list in the data folder (an array of the items as dictionaries under
// their field names), readable by the owner alone: the desktop's search provider, a program of its
// own, answers the shell's searches from it while no browser runs. The items are kept in memory
// from the first request on; the requests of one turn of the main loop are written together, whole
// and atomically, when it ends (an import of many bookmarks writes the file once). Main loop only.
class FileSearchableIndex final : public SearchableIndex {
public:
    static constexpr const char* kFileName = "SearchIndex.plist";

    explicit FileSearchableIndex(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    // The items of the file in the order they were indexed; none for a missing or unreadable file.
    static std::vector<SearchableItem> readItems(const std::filesystem::path&);

    bool isIndexingAvailable() const override { return true; }
    // An item replaces the one with its identifier, in its place; a new one goes last.
    void indexItems(std::vector<SearchableItem>) override;
    void deleteItems(std::vector<std::string> identifiers) override;
    void deleteAllItems() override;

private:
    std::vector<SearchableItem>& items();
    void scheduleWrite();
    void write();

    std::filesystem::path m_file;
    std::optional<std::vector<SearchableItem>> m_items;
    std::unordered_map<std::string, std::size_t> m_positions;
    bool m_writeScheduled { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

} // namespace platform
