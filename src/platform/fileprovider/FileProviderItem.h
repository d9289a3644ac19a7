#pragma once

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a file provider answers for one of its files or folders, asked by whoever shows them (the
// FUSE mount, FileProviderMount). Items are identified by text the provider chooses; two
// identifiers are the platform's own.
inline constexpr std::string_view kFileProviderRootContainerItemIdentifier = "NSFileProviderRootContainerItemIdentifier";
inline constexpr std::string_view kFileProviderWorkingSetContainerItemIdentifier
    = "NSFileProviderWorkingSetContainerItemIdentifier";

// What may be done with an item; a folder that allows writing takes new items.
enum FileProviderItemCapability : unsigned {
    kFileProviderAllowsReading = 1,
    kFileProviderAllowsWriting = 2,
    kFileProviderAllowsReparenting = 4,
    kFileProviderAllowsRenaming = 8,
    kFileProviderAllowsTrashing = 16,
    kFileProviderAllowsDeleting = 32,
};

// A content type: its uniform type identifier, and the MIME type desktop programs know it by.
struct ContentType {
    std::string_view identifier;
    std::string_view mimeType;

    bool operator==(const ContentType&) const = default;
};
inline constexpr ContentType kContentTypeDirectory { "public.directory", "inode/directory" };
inline constexpr ContentType kContentTypeData { "public.data", "application/octet-stream" };

class FileProviderItem {
public:
    virtual ~FileProviderItem() = default;

    virtual std::string itemIdentifier() const = 0;
    virtual std::string parentItemIdentifier() const = 0;
    virtual unsigned capabilities() const = 0;
    virtual std::string filename() const = 0;
    virtual ContentType contentType() const = 0;
    virtual std::optional<std::int64_t> documentSize() const = 0;
    virtual std::optional<Date> creationDate() const = 0;
    virtual std::optional<Date> contentModificationDate() const = 0;
    virtual std::int64_t childItemCount() const = 0;
    virtual bool isTrashed() const = 0;
    virtual bool isDownloaded() const = 0;
    virtual bool isDownloading() const = 0;
    virtual bool isUploaded() const = 0;
    virtual bool isUploading() const = 0;
    virtual bool isMostRecentVersionDownloaded() const = 0;
};

} // namespace platform
