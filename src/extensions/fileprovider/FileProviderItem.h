#pragma once

#include "platform/fileprovider/FileProviderItem.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// One file or folder of the app group's "File Provider Storage", the folder the app fills with
// the downloads it shares. The item holds only its identifier, the path below the storage root,
// and reads everything else from the disk whenever it is asked: the app may change the folder at
// any time, and the file system is the only channel between the two.
class FileProviderItem final : public platform::FileProviderItem {
public:
    // Keys of fileAttribute().
    static constexpr std::string_view kFileSize = "NSFileSize";
    static constexpr std::string_view kFileCreationDate = "NSFileCreationDate";
    static constexpr std::string_view kFileModificationDate = "NSFileModificationDate";

    explicit FileProviderItem(std::string identifier);
    // The item of a URL below the storage root; nothing for any other URL.
    static std::unique_ptr<FileProviderItem> forURL(const platform::URL&);

    // The storage root, as a folder URL: the app group's container with "File Provider Storage"
    // appended; nothing when there is no container. It is never created here: the app makes it.
    static std::optional<platform::URL> rootURL();
    // The root container's URL is the storage root; any other identifier is a path below it.
    static std::optional<platform::URL> url(std::string_view identifier);
    // The URL's path below the storage root, percent-decoded, without a trailing "/"; the root
    // container for the root itself. Nothing for a URL outside the root or without a root.
    static std::optional<std::string> identifier(const platform::URL&);
    // The app group whose container holds the storage: the bundle's own unless set (a test names
    // a group the container does not know, and so has no storage root).
    static void setAppGroupIdentifier(std::optional<std::string>);

    // By the last dot of the file name, case-insensitive; data for any other extension.
    static platform::ContentType contentTypeForPathExtension(std::string_view);

    // What the file system says of whatever is at the item's URL under the key; nothing without a
    // URL, without a file or without that attribute.
    std::optional<platform::Value> fileAttribute(std::string_view key) const;

    std::string itemIdentifier() const override { return m_identifier; }
    std::string parentItemIdentifier() const override;
    unsigned capabilities() const override;
    std::string filename() const override;
    platform::ContentType contentType() const override;
    std::optional<std::int64_t> documentSize() const override;
    std::optional<platform::Date> creationDate() const override;
    std::optional<platform::Date> contentModificationDate() const override;
    std::int64_t childItemCount() const override;
    bool isTrashed() const override;
    // Everything lies on the local disk: there is nothing to download or upload.
    bool isDownloaded() const override { return true; }
    bool isDownloading() const override { return false; }
    bool isUploaded() const override { return true; }
    bool isUploading() const override { return false; }
    bool isMostRecentVersionDownloaded() const override { return true; }

private:
    bool isRoot() const;
    bool isExistingFolder() const;

    std::string m_identifier;
};

} // namespace vu
