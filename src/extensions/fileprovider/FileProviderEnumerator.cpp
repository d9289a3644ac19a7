/*
 * Lists a folder for the system's file provider. The identifier given at construction is resolved
 * to a folder address on each listing, and the visible entries go to the observer in a single
 * page. Changes are not tracked: the sync anchor is a constant, and a request for changes reports
 * just the enumerated item itself.
 */
#include "extensions/fileprovider/FileProviderEnumerator.h"

#include "extensions/fileprovider/FileProviderItem.h"

#include <filesystem>

namespace vu {

namespace {

constexpr std::string_view kAnchor = "an anchor";

std::optional<platform::URL> folderURL(const std::string& identifier)
{
    // The working set has no folder of its own, so it lists the root folder.
    if (identifier == platform::kFileProviderWorkingSetContainerItemIdentifier)
        return FileProviderItem::rootURL();
    return FileProviderItem::url(identifier);
}

} // namespace

FileProviderEnumerator::FileProviderEnumerator(std::string enumeratedItemIdentifier)
    : m_enumeratedItemIdentifier(std::move(enumeratedItemIdentifier))
    , m_anchor(kAnchor.begin(), kAnchor.end())
{
}

void FileProviderEnumerator::enumerateItems(
    platform::FileProviderEnumerationObserver& observer, const platform::FileProviderPage&)
{
    platform::FileProviderItems items;
    if (auto folder = folderURL(m_enumeratedItemIdentifier)) {
        std::error_code error;
        // The error code overloads do not throw on a file system error; the loop ends and the
        // items found so far are still reported.
        for (std::filesystem::directory_iterator entries(folder->path(), error), end; !error && entries != end;
             entries.increment(error)) {
            auto name = entries->path().filename().string();
            // Names starting with a dot are left out, as hidden files.
            if (name.starts_with('.'))
                continue;
            if (auto item = FileProviderItem::forURL(folder->appendingPathComponent(name)))
                items.push_back(std::move(item));
        }
    }
    // Reached even when no folder was resolved, so the observer gets an empty list and a finish
    // instead of waiting. No next page is given, which ends the enumeration.
    observer.didEnumerateItems(std::move(items));
    observer.finishEnumeratingUpToPage(std::nullopt);
}

void FileProviderEnumerator::enumerateChanges(
    platform::FileProviderChangeObserver& observer, const platform::FileProviderSyncAnchor& anchor)
{
    platform::FileProviderItems items;
    items.push_back(std::make_unique<FileProviderItem>(m_enumeratedItemIdentifier));
    observer.didUpdateItems(std::move(items));
    // Returns the caller's own anchor and says that no more changes are coming.
    observer.finishEnumeratingChangesUpToSyncAnchor(anchor, false);
}

void FileProviderEnumerator::currentSyncAnchor(const std::function<void(platform::FileProviderSyncAnchor)>& completion)
{
    completion(m_anchor);
}

} // namespace vu
