/*
 * Answers questions about one item of the shared storage by turning its identifier into a path and
 * asking the disk anew on each call. url() and identifier() map in opposite directions, and both
 * start from rootURL(). When the app group has no container, that root is missing, and the getters
 * fall back to absent attributes, no children and plain data as the type. Since nothing is cached,
 * two calls on the same item can disagree if the folder changes between them. The items share one
 * piece of state, the app group override, which has no lock and is read on each root lookup.
 */
#include "extensions/fileprovider/FileProviderItem.h"

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace vu {

namespace {

using platform::ContentType;

// A static inside a function is built on first use, so it is ready even for a caller that runs
// during static initialization. While it is empty, the bundle's own group applies.
std::optional<std::string>& appGroupIdentifierOverride()
{
    static std::optional<std::string> identifier;
    return identifier;
}

bool isRootIdentifier(std::string_view identifier)
{
    return identifier == platform::kFileProviderRootContainerItemIdentifier;
}

// The extensions are separated by one space and must be in lower case: the lookup lowers only the
// extension it is asked about and then compares exactly.
struct ContentTypeRow {
    std::string_view extensions;
    ContentType type;
};

// The types the Files app knows files by; the first row that names the extension wins.
constexpr std::array kContentTypeRows {
    ContentTypeRow { "pdf", { "com.adobe.pdf", "application/pdf" } },
    ContentTypeRow { "jpg jpeg", { "public.jpeg", "image/jpeg" } },
    ContentTypeRow { "tif tiff", { "public.tiff", "image/tiff" } },
    ContentTypeRow { "gif", { "com.compuserve.gif", "image/gif" } },
    ContentTypeRow { "png", { "public.png", "image/png" } },
    ContentTypeRow { "svg", { "public.svg-image", "image/svg+xml" } },
    ContentTypeRow { "mp4 m4v", { "public.mpeg-4", "video/mp4" } },
    ContentTypeRow { "m4a", { "public.mpeg-4-audio", "audio/mp4" } },
    ContentTypeRow { "mpg mpeg", { "public.mpeg", "video/mpeg" } },
    ContentTypeRow { "mov", { "com.apple.quicktime-movie", "video/quicktime" } },
    ContentTypeRow { "mp3", { "public.mp3", "audio/mpeg" } },
    ContentTypeRow { "avi", { "public.avi", "video/x-msvideo" } },
    ContentTypeRow { "aif aiff", { "public.aiff-audio", "audio/aiff" } },
    ContentTypeRow { "wav", { "com.microsoft.waveform-audio", "audio/wav" } },
    ContentTypeRow { "mid midi", { "public.midi-audio", "audio/midi" } },
    ContentTypeRow { "m3u8", { "public.m3u-playlist", "audio/x-mpegurl" } },
    ContentTypeRow { "gzip gz", { "org.gnu.gnu-zip-archive", "application/gzip" } },
    ContentTypeRow { "bz2", { "public.bzip2-archive", "application/x-bzip2" } },
    ContentTypeRow { "zip", { "public.zip-archive", "application/zip" } },
    ContentTypeRow { "txt text", { "public.text", "text/plain" } },
    ContentTypeRow { "htm html", { "public.html", "text/html" } },
    ContentTypeRow { "xml", { "public.xml", "application/xml" } },
    ContentTypeRow { "webarchive", { "com.apple.webarchive", "application/x-webarchive" } },
    ContentTypeRow { "plist", { "com.apple.property-list", "application/x-plist" } },
    ContentTypeRow { "c cc", { "public.c-source", "text/x-csrc" } },
    ContentTypeRow { "cp cpp", { "public.c-plus-plus-source", "text/x-c++src" } },
    ContentTypeRow { "h", { "public.c-header", "text/x-chdr" } },
    ContentTypeRow { "m mm", { "public.objective-c-source", "text/x-objcsrc" } },
    ContentTypeRow { "js javascript", { "com.netscape.javascript-source", "text/javascript" } },
    ContentTypeRow { "json", { "public.json", "application/json" } },
    ContentTypeRow { "swift", { "public.swift-source", "text/x-swift" } },
    ContentTypeRow { "java", { "public.source-code", "text/plain" } },
    ContentTypeRow { "weblocation webloc url", { "public.url", "text/x-uri" } },
};

// Compares whole words: "mp" does not match "mp4 m4v". For "jpeg" in "jpg jpeg" the first round
// compares "jpg", cuts the list to "jpeg", and the second round matches.
bool listsExtension(std::string_view extensions, std::string_view extension)
{
    while (!extensions.empty()) {
        auto space = extensions.find(' ');
        if (extensions.substr(0, space) == extension)
            return true;
        // After the last word the list becomes empty, which ends the loop.
        extensions = space == std::string_view::npos ? std::string_view {} : extensions.substr(space + 1);
    }
    return false;
}

// Gives a path whether or not anything lies there; it is absent only when there is no storage
// root.
std::optional<std::filesystem::path> pathOf(std::string_view identifier)
{
    auto url = FileProviderItem::url(identifier);
    if (!url)
        return std::nullopt;
    return std::filesystem::path(url->path());
}

// The attributes of whatever is at the path, a link itself rather than what it points to.
std::optional<platform::Dictionary> attributesOfItem(const std::filesystem::path& path)
{
    // statx() is used because plain stat() has no field for the creation time on Linux.
    struct statx status { };
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_BTIME | STATX_MTIME, &status) != 0)
        return std::nullopt;
    auto date = [](const statx_timestamp& stamp) {
        // Seconds and nanoseconds become one number: 10 s and 500000000 ns give 10.5. At
        // present-day times a double resolves about a quarter of a microsecond, so single
        // nanoseconds are lost.
        return platform::Date::fromTimeIntervalSince1970(static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9);
    };
    platform::Dictionary attributes;
    // The kernel sets a bit in stx_mask for each field it filled in. A file system that keeps no
    // creation time leaves its bit clear, and the key is then left out, so creationDate() returns
    // nothing instead of a date in 1970.
    if (status.stx_mask & STATX_SIZE)
        attributes.emplace(FileProviderItem::kFileSize, static_cast<long long>(status.stx_size));
    if (status.stx_mask & STATX_BTIME)
        attributes.emplace(FileProviderItem::kFileCreationDate, date(status.stx_btime));
    if (status.stx_mask & STATX_MTIME)
        attributes.emplace(FileProviderItem::kFileModificationDate, date(status.stx_mtime));
    return attributes;
}

} // namespace

FileProviderItem::FileProviderItem(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

std::unique_ptr<FileProviderItem> FileProviderItem::forURL(const platform::URL& url)
{
    auto identifier = FileProviderItem::identifier(url);
    if (!identifier)
        return nullptr;
    return std::make_unique<FileProviderItem>(std::move(*identifier));
}

void FileProviderItem::setAppGroupIdentifier(std::optional<std::string> identifier)
{
    // Passing nothing brings back the bundle's own group. Items that already exist are affected
    // too, as they look up the root on each call.
    appGroupIdentifierOverride() = std::move(identifier);
}

std::optional<platform::URL> FileProviderItem::rootURL()
{
    auto group = appGroupIdentifierOverride().value_or(platform::Bundle::appGroupIdentifier());
    auto container = platform::AppContainer::appGroupContainer(group);
    if (!container)
        return std::nullopt;
    // The flag marks a folder, which puts the final "/" on the URL's text. identifier() depends on
    // it when it matches prefixes.
    return platform::URL::fileURLWithPath((*container / StorageManager::kFileProviderFolderName).string(), true);
}

std::optional<platform::URL> FileProviderItem::url(std::string_view identifier)
{
    auto root = rootURL();
    // One return serves two cases: without a root the result is empty for any identifier, and with
    // one the root container's identifier gives the root.
    if (!root || isRootIdentifier(identifier))
        return root;
    // The identifier is joined on as it stands. The extension's calls that change the disk run
    // checkIdentifier() on it beforehand.
    return root->appendingPathComponent(identifier);
}

std::optional<std::string> FileProviderItem::identifier(const platform::URL& url)
{
    auto root = rootURL();
    if (!root)
        return std::nullopt;
    const auto& prefix = root->absoluteString();
    std::string_view text = url.absoluteString();
    // The root's URL without its final "/" is the root too.
    if (text.size() + 1 == prefix.size() && prefix.starts_with(text))
        return std::string(platform::kFileProviderRootContainerItemIdentifier);
    if (!text.starts_with(prefix))
        return std::nullopt;
    auto remainder = text.substr(prefix.size());
    // A folder's URL may come with or without the final "/"; dropping it gives both forms the same
    // identifier.
    if (remainder.ends_with('/'))
        remainder.remove_suffix(1);
    if (remainder.empty())
        return std::string(platform::kFileProviderRootContainerItemIdentifier);
    return platform::percentDecode(remainder);
}

ContentType FileProviderItem::contentTypeForPathExtension(std::string_view extension)
{
    // "JPEG" becomes "jpeg" and is found in the row "jpg jpeg". A name without an extension leaves
    // the text empty and skips the table.
    auto lowered = platform::asciiLowercased(extension);
    if (lowered.empty())
        return platform::kContentTypeData;
    for (const auto& row : kContentTypeRows) {
        if (listsExtension(row.extensions, lowered))
            return row.type;
    }
    return platform::kContentTypeData;
}

bool FileProviderItem::isRoot() const
{
    return isRootIdentifier(m_identifier);
}

bool FileProviderItem::isExistingFolder() const
{
    auto path = pathOf(m_identifier);
    std::error_code error;
    // is_directory() follows links, so a link to a folder counts as a folder here, while the
    // attributes and isTrashed() look at the link itself. A missing item or a failed lookup gives
    // false.
    return path && std::filesystem::is_directory(*path, error);
}

std::string FileProviderItem::parentItemIdentifier() const
{
    // "a/b/c" has the parent "a/b"; "a" has no "/" and belongs to the root container, which is
    // also its own parent.
    auto slash = m_identifier.rfind('/');
    if (isRoot() || slash == std::string::npos)
        return std::string(platform::kFileProviderRootContainerItemIdentifier);
    return m_identifier.substr(0, slash);
}

unsigned FileProviderItem::capabilities() const
{
    constexpr unsigned file = platform::kFileProviderAllowsReading | platform::kFileProviderAllowsReparenting
        | platform::kFileProviderAllowsRenaming | platform::kFileProviderAllowsTrashing
        | platform::kFileProviderAllowsDeleting;
    // The root counts as a folder even while its folder is missing from the disk. It carries the
    // renaming, moving and deleting bits as well, but the extension refuses those calls for it
    // through checkIdentifier().
    if (isRoot() || isExistingFolder())
        return file | platform::kFileProviderAllowsWriting;
    return file;
}

std::string FileProviderItem::filename() const
{
    if (isRoot())
        return "Downloads";
    // Without a "/" rfind() returns npos, and adding 1 wraps it to 0, so the whole identifier is
    // the name. "a/b.txt" gives "b.txt"; an empty identifier or one ending in "/" gives "Unnamed".
    auto name = m_identifier.substr(m_identifier.rfind('/') + 1);
    return name.empty() ? "Unnamed" : name;
}

ContentType FileProviderItem::contentType() const
{
    // Asked before the extension is looked at, so a folder called "x.zip" is a folder and not an
    // archive.
    if (isExistingFolder())
        return platform::kContentTypeDirectory;
    auto url = FileProviderItem::url(m_identifier);
    if (!url)
        return platform::kContentTypeData;
    return contentTypeForPathExtension(url->pathExtension());
}

std::optional<platform::Value> FileProviderItem::fileAttribute(std::string_view key) const
{
    auto path = pathOf(m_identifier);
    if (!path)
        return std::nullopt;
    // Each call reads all attributes again, even for one key, so a size and a date fetched one
    // after the other may describe different states of the file.
    auto attributes = attributesOfItem(*path);
    if (!attributes)
        return std::nullopt;
    auto found = attributes->find(key);
    if (found == attributes->end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> FileProviderItem::documentSize() const
{
    auto size = fileAttribute(kFileSize);
    return size ? std::optional(size->integerValue()) : std::nullopt;
}

std::optional<platform::Date> FileProviderItem::creationDate() const
{
    auto date = fileAttribute(kFileCreationDate);
    return date ? std::optional(date->dateValue()) : std::nullopt;
}

std::optional<platform::Date> FileProviderItem::contentModificationDate() const
{
    auto date = fileAttribute(kFileModificationDate);
    return date ? std::optional(date->dateValue()) : std::nullopt;
}

std::int64_t FileProviderItem::childItemCount() const
{
    auto path = pathOf(m_identifier);
    if (!path)
        return 0;
    std::error_code error;
    std::int64_t count = 0;
    // Counts direct children only. If the folder cannot be opened, or the path is a file, the loop
    // does not start and the count is 0; an error on the way ends it with the count so far.
    for (std::filesystem::directory_iterator entries(*path, error), end; !error && entries != end;
         entries.increment(error)) {
        if (!entries->path().filename().string().starts_with('.'))
            ++count;
    }
    return count;
}

bool FileProviderItem::isTrashed() const
{
    auto path = pathOf(m_identifier);
    if (!path)
        return false;
    std::error_code error;
    // There is no trash mark to read: an item counts as trashed when its path is vacant. Not
    // following links keeps a link with a missing target from being taken for a removed item.
    return !std::filesystem::exists(std::filesystem::symlink_status(*path, error));
}

} // namespace vu
