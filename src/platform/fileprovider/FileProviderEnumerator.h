#pragma once

#include "platform/fileprovider/FileProviderItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Opaque byte strings of the provider: where a listing goes on, and how far changes were reported.
using FileProviderPage = std::vector<std::uint8_t>;
using FileProviderSyncAnchor = std::vector<std::uint8_t>;
using FileProviderItems = std::vector<std::unique_ptr<FileProviderItem>>;

class FileProviderEnumerationObserver {
public:
    virtual ~FileProviderEnumerationObserver() = default;
    virtual void didEnumerateItems(FileProviderItems) = 0;
    // Nothing when the listing is complete.
    virtual void finishEnumeratingUpToPage(std::optional<FileProviderPage> nextPage) = 0;
};

class FileProviderChangeObserver {
public:
    virtual ~FileProviderChangeObserver() = default;
    virtual void didUpdateItems(FileProviderItems) = 0;
    virtual void finishEnumeratingChangesUpToSyncAnchor(const FileProviderSyncAnchor&, bool moreComing) = 0;
};

// Lists the contents of one container of a file provider and reports its changes.
class FileProviderEnumerator {
public:
    virtual ~FileProviderEnumerator() = default;
    virtual void invalidate() = 0;
    virtual void enumerateItems(FileProviderEnumerationObserver&, const FileProviderPage& startingPage) = 0;
    virtual void enumerateChanges(FileProviderChangeObserver&, const FileProviderSyncAnchor&) = 0;
    virtual void currentSyncAnchor(const std::function<void(FileProviderSyncAnchor)>& completion) = 0;
};

} // namespace platform
