/*
 * Mounts a file provider as a FUSE file system, so that programs can reach its items through
 * ordinary paths. FileProviderMount owns a Session, whose mount() registers the callbacks with
 * libfuse and whose run() serves them until the loop ends. A callback turns its path into an item
 * identifier, asks the extension about it and answers 0, a byte count or a negative errno.
 * Existing files are read straight from the provider's own file through a kept descriptor. New
 * files are written in a staging folder and handed to the extension when they are closed; the
 * table of open files links these steps.
 */
#include "platform/fileprovider/FileProviderMount.h"

#include "platform/fileprovider/FileProviderExtension.h"
#include "platform/foundation/FileHandle.h"

// Has to stand before fuse.h: the header picks the callback signatures by it, here those of the
// 3.1 interface that makeOperations() is written for.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <map>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The one extended attribute the mount offers. getxattr() answers it and listxattr() announces it,
// so both go by this constant.
constexpr std::string_view kMIMETypeAttribute = "user.mime_type";

// The constant is a string_view, while the extension takes and the path helpers return strings,
// hence the copy.
std::string rootIdentifier()
{
    return std::string(kFileProviderRootContainerItemIdentifier);
}

// An empty name is not hidden. Paths with a dotted component are refused by identifierForPath(),
// and new dotted names by targetForPath().
bool isHiddenName(std::string_view name)
{
    return name.starts_with('.');
}

// The identifier of a path inside the mount; nothing for a path through a hidden name.
std::optional<std::string> identifierForPath(std::string_view path)
{
    // The root has the platform's own identifier, since stripping its slash would leave an empty
    // string.
    if (path == "/")
        return rootIdentifier();
    // Other identifiers are the path without its leading slash: "/Docs/a.txt" gives "Docs/a.txt".
    // This expects an absolute path, as libfuse passes it.
    path.remove_prefix(1);
    // Looks at one component per round, because a hidden folder anywhere on the way hides what
    // lies below it: "/Docs/.meta/x" passes "Docs" and stops at ".meta".
    for (std::string_view rest = path; !rest.empty();) {
        auto slash = rest.find('/');
        if (isHiddenName(rest.substr(0, slash)))
            return std::nullopt;
        // Without a further slash this was the last component, and the empty rest ends the loop.
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
    }
    return std::string(path);
}

// A path where something new is to be made: its folder's identifier and its own name.
struct Target {
    std::string parentIdentifier;
    std::string name;
};

// Refuses a hidden name (EPERM) and a folder path through one (ENOENT) before anything is made.
std::expected<Target, int> targetForPath(std::string_view path)
{
    // For "/Docs/a.txt" the last slash is at 5, which gives the name "a.txt" and the folder
    // "/Docs". For "/a.txt" it is at 0, where cutting before it would leave nothing, so the root
    // is named outright.
    auto slash = path.rfind('/');
    auto name = path.substr(slash + 1);
    if (isHiddenName(name))
        return std::unexpected(EPERM);
    auto parent = identifierForPath(slash == 0 ? "/" : path.substr(0, slash));
    if (!parent)
        return std::unexpected(ENOENT);
    return Target { *parent, std::string(name) };
}

// Turns the extension's errors into what a FUSE callback returns: 0 for none, otherwise a negative
// errno. A code of 2 becomes -2, and a code of 0 becomes -EIO, as returning it unchanged would
// report success.
int errorNumber(const std::optional<Error>& error)
{
    if (!error)
        return 0;
    // The provider could not tell where the item lies.
    return error->code > 0 ? -error->code : -EIO;
}

// Splits seconds since 1970 into whole seconds and nanoseconds: 12.25 becomes 12 and 250000000. A
// missing date gives zero for both, which programs show as the start of 1970.
timespec timespecFor(std::optional<Date> date)
{
    if (!date)
        return {};
    double seconds = date->timeIntervalSince1970();
    auto whole = static_cast<time_t>(seconds);
    return { whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9) };
}

// Both the type identifier and the MIME type have to equal those of kContentTypeDirectory; an item
// of another type is treated as a file.
bool isFolder(const FileProviderItem& item)
{
    return item.contentType() == kContentTypeDirectory;
}

} // namespace

// The state behind one mount. fuse_loop() runs the callbacks one after another on the thread that
// called run(), so the table of open files and the counters are used without a lock. Extension
// calls complete before they return, which is why the callbacks given to them may write into local
// variables.
class FileProviderMount::Session {
public:
    // The extension is kept by reference and must outlive the session, whose destructor still goes
    // through libfuse.
    Session(FileProviderExtension& extension, std::filesystem::path stagingFolder)
        : m_extension(extension)
        , m_stagingFolder(std::move(stagingFolder))
    {
    }

    // Undoes mount() in reverse, as far as the flags say it came, so it also cleans up after a
    // mount that failed halfway. The signal handlers and the mount need the fuse object and
    // therefore go before fuse_destroy().
    ~Session()
    {
        if (m_fuse) {
            if (m_hasSignalHandlers)
                fuse_remove_signal_handlers(fuse_get_session(m_fuse));
            if (m_isMounted)
                fuse_unmount(m_fuse);
            fuse_destroy(m_fuse);
        }
        // Closes the descriptors of files that were still open when the loop ended, before their
        // staging folders are cleared.
        m_openFiles.clear();
        // Staging folders of files that were imported are empty; those of failed imports keep the file.
        std::error_code error;
        // remove() deletes a folder only when it is empty; the error it gives for a folder that
        // still holds a file is ignored on purpose. Replacing it with remove_all() would delete
        // files that could not be imported.
        for (auto& entry : std::filesystem::directory_iterator(m_stagingFolder, error))
            std::filesystem::remove(entry.path(), error);
        // For the same reason the staging folder itself goes only when nothing was left in it.
        std::filesystem::remove(m_stagingFolder, error);
    }

    // Sets up the file system, attaches it to the mount point and installs the signal handlers,
    // noting each success for the destructor. Callbacks are not served until run() is called.
    Expected<void> mount(const std::filesystem::path& mountPoint)
    {
        // The table holds no session of its own, so one copy serves every session; the session is
        // passed to fuse_new() as private data and found again by current().
        static const fuse_operations operations = makeOperations();
        fuse_args arguments = FUSE_ARGS_INIT(0, nullptr);
        // The first argument stands for the program name, as in argv; the options follow from the
        // second.
        for (const char* argument : { "viduv-fileprovider", "-o", "fsname=viduv-fileprovider,subtype=viduv" })
            fuse_opt_add_arg(&arguments, argument);
        m_fuse = fuse_new(&arguments, &operations, sizeof operations, this);
        fuse_opt_free_args(&arguments);
        if (!m_fuse)
            return unexpectedError("FileProvider", EIO, "Cannot set up the FUSE file system");
        if (fuse_mount(m_fuse, mountPoint.c_str()) != 0)
            return unexpectedError("FileProvider", EPERM, fmt::format("Cannot mount on \"{}\"", mountPoint.string()));
        m_isMounted = true;
        // From here on SIGTERM ends the loop, which then unmounts, also when it comes before the loop
        // has begun: whoever started the program may end it as soon as it says it is mounted.
        if (fuse_set_signal_handlers(fuse_get_session(m_fuse)) != 0)
            return unexpectedError("FileProvider", EIO, "Cannot handle the signals that end the mount");
        m_hasSignalHandlers = true;
        return {};
    }

    // Blocks until the loop ends and needs a mount() that succeeded. Unmounting is left to the
    // destructor.
    Expected<void> run()
    {
        int result = fuse_loop(m_fuse);
        // A positive result is the signal that ended the loop: a normal end.
        if (result < 0)
            return unexpectedError("FileProvider", -result, "The mount ended with an error");
        return {};
    }

private:
    // An open handle of one of two kinds. A file of the provider has a url and no stagingFile, and
    // is only read; a file made through the mount has a stagingFile and no url, and can be written
    // and changed.
    struct OpenFile {
        FileHandle handle;
        std::string path;
        std::optional<URL> url;
        // A new file: written in the staging folder, imported when it is closed.
        std::optional<std::filesystem::path> stagingFile;
        // Kept from create(), because the import happens later and needs to know the folder.
        std::string parentIdentifier;
        // Set when the import is tried, whether or not it succeeds, so that a file is handed over
        // once.
        bool isImported { false };
    };

    // Valid only inside a callback, where libfuse provides the context with the pointer given to
    // fuse_new().
    static Session& current() { return *static_cast<Session*>(fuse_get_context()->private_data); }

    // Builds the table of callbacks. They are plain function pointers, so the lambdas capture
    // nothing and reach the session through current().
    static fuse_operations makeOperations()
    {
        fuse_operations operations {};
        operations.init = [](fuse_conn_info* connection, fuse_config* config) -> void* {
            // With zero timeouts the kernel asks again for names and attributes instead of reusing
            // old answers, so what the app adds, changes or deletes behind the mount shows at the
            // next lookup. That includes names that were just found missing.
            config->entry_timeout = 0;
            config->attr_timeout = 0;
            config->negative_timeout = 0;
            // libfuse assigns the inode numbers itself: getattr() sets none for provider items,
            // and the one fstat() reports for a staged file is ignored.
            config->use_ino = 0;
            // A file's pages stay in the kernel's cache while its size and modification time stay
            // the same; a file the app replaced or changed is read anew at its next opening.
            config->auto_cache = 1;
            // Reads are spliced straight from the backing file, in pieces of up to 1 MiB.
            if (connection->capable & FUSE_CAP_SPLICE_WRITE)
                connection->want |= FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE;
            // Whether a file changed is asked at its opening (above), not again before each read.
            connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
            connection->max_write = 1 << 20;
            connection->max_readahead = 1 << 20;
            // What init returns becomes the private data of later callbacks, so the session has to
            // be passed on here or current() would lose it.
            return fuse_get_context()->private_data;
        };
        operations.getattr = [](const char* path, struct stat* status, fuse_file_info* info) {
            return current().getattr(path, *status, info);
        };
        operations.readdir = [](const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                                 fuse_readdir_flags) { return current().readdir(path, buffer, fill); };
        operations.open = [](const char* path, fuse_file_info* info) { return current().open(path, *info); };
        operations.create = [](const char* path, mode_t mode, fuse_file_info* info) {
            return current().create(path, mode, *info);
        };
        operations.read_buf = [](const char*, fuse_bufvec** buffer, size_t size, off_t offset, fuse_file_info* info) {
            return current().readBuffer(buffer, size, offset, *info);
        };
        operations.write = [](const char*, const char* bytes, size_t size, off_t offset, fuse_file_info* info) {
            return current().write(bytes, size, offset, *info);
        };
        // Flush comes at each close of a descriptor, and its result reaches the program's close().
        // Importing here lets the program learn of a failure, which release can no longer tell it.
        operations.flush = [](const char*, fuse_file_info* info) { return current().importIfNew(info->fh); };
        operations.release = [](const char*, fuse_file_info* info) { return current().release(info->fh); };
        operations.truncate = [](const char* path, off_t size, fuse_file_info* info) {
            // Size, times and mode can be changed only on files made through the mount;
            // withNewFile() finds the descriptor and refuses the rest.
            return current().withNewFile(path, info, [&](int descriptor) { return ::ftruncate(descriptor, size); });
        };
        operations.utimens = [](const char* path, const timespec times[2], fuse_file_info* info) {
            return current().withNewFile(path, info, [&](int descriptor) { return ::futimens(descriptor, times); });
        };
        operations.chmod = [](const char* path, mode_t mode, fuse_file_info* info) {
            return current().withNewFile(path, info, [&](int descriptor) { return ::fchmod(descriptor, mode & 07777); });
        };
        operations.mkdir = [](const char* path, mode_t) { return current().mkdir(path); };
        operations.unlink = [](const char* path) { return current().remove(path, false); };
        operations.rmdir = [](const char* path) { return current().remove(path, true); };
        operations.rename = [](const char* from, const char* to, unsigned flags) {
            return current().rename(from, to, flags);
        };
        operations.getxattr = [](const char* path, const char* name, char* value, size_t size) {
            return current().getxattr(path, name, value, size);
        };
        operations.listxattr = [](const char* path, char* list, size_t size) {
            return current().listxattr(path, list, size);
        };
        operations.statfs = [](const char*, struct statvfs* status) { return current().statfs(*status); };
        return operations;
    }

    // The item at a path, while something is there.
    std::unique_ptr<FileProviderItem> existingItem(std::string_view path)
    {
        auto identifier = identifierForPath(path);
        if (!identifier)
            return nullptr;
        // The extension is asked for a URL first, and only an identifier that has one is looked up
        // as an item. The root is exempt, as its folder may not exist yet.
        if (*identifier != kFileProviderRootContainerItemIdentifier
            && !m_extension.urlForItemWithPersistentIdentifier(*identifier))
            return nullptr;
        auto item = m_extension.itemForIdentifier(*identifier);
        // An item in the trash counts as absent, so its path gives ENOENT.
        if (*identifier != kFileProviderRootContainerItemIdentifier && item->isTrashed())
            return nullptr;
        return item;
    }

    // A file made through the mount that is still open. It stays the writer's until its last
    // handle closes, also once it was taken in (a program may close a duplicate of its handle,
    // which imports it, and then set its times through the other).
    OpenFile* createdFileAt(std::string_view path)
    {
        // Searched by path, since calls without a handle bring nothing else. Files of the provider
        // that are open for reading are passed over.
        for (auto& [handle, file] : m_openFiles) {
            if (file.stagingFile && file.path == path)
                return &file;
        }
        return nullptr;
    }

    // True from create() until the import is tried. During that time the extension has not been
    // given the file, so open() and rename() answer EBUSY.
    bool isBeingWritten(std::string_view path)
    {
        auto* file = createdFileAt(path);
        return file && !file->isImported;
    }

    // The pointer stays good while other files are opened or closed, as a map does not move its
    // entries; it ends when release() erases this one.
    OpenFile* openFile(std::uint64_t handle)
    {
        auto found = m_openFiles.find(handle);
        return found == m_openFiles.end() ? nullptr : &found->second;
    }

    int getattr(const char* path, struct stat& status, fuse_file_info* info)
    {
        status = {};
        // A file made through the mount is answered from its descriptor, so its size follows the
        // writes even before the provider has it. Everything else goes through the item at the
        // path.
        auto* file = info ? openFile(info->fh) : createdFileAt(path);
        if (file && file->stagingFile)
            return ::fstat(file->handle.descriptor(), &status) == 0 ? 0 : -errno;
        auto item = existingItem(path);
        if (!item)
            return -ENOENT;
        // The root is a folder even before the app has made its storage folder.
        bool folder = std::string_view(path) == "/" || isFolder(*item);
        bool writable = item->capabilities() & kFileProviderAllowsWriting;
        // Everything is readable, and write permission for the owner follows the item's
        // capability: a writable folder shows 0755, a writable file 0644, a read-only file 0444.
        status.st_mode = (folder ? S_IFDIR | 0555 : S_IFREG | 0444) | (writable ? 0200 : 0);
        status.st_nlink = folder ? 2 : 1;
        status.st_uid = ::getuid();
        status.st_gid = ::getgid();
        status.st_size = item->documentSize().value_or(0);
        // Blocks count 512 bytes and are rounded up: 1000 bytes take 2. Programs such as du go by
        // this number, not by the size.
        status.st_blocks = (status.st_size + 511) / 512;
        status.st_mtim = timespecFor(item->contentModificationDate());
        status.st_ctim = status.st_mtim;
        status.st_atim = status.st_mtim;
        return 0;
    }

    int readdir(const char* path, void* buffer, fuse_fill_dir_t fill)
    {
        auto item = existingItem(path);
        if (!item)
            return -ENOENT;
        if (std::string_view(path) != "/" && !isFolder(*item))
            return -ENOTDIR;

        // Gathers the children first, so that the enumerator is finished and invalidated before
        // the buffer is filled.
        struct Collector final : FileProviderEnumerationObserver {
            void didEnumerateItems(FileProviderItems batch) override
            {
                for (auto& item : batch)
                    items.push_back(std::move(item));
            }
            void finishEnumeratingUpToPage(std::optional<FileProviderPage>) override { }
            FileProviderItems items;
        } collector;
        auto enumerator = m_extension.enumeratorForContainerItemIdentifier(item->itemIdentifier());
        enumerator->enumerateItems(collector, {});
        enumerator->invalidate();

        // Offset 0 tells libfuse that the whole listing comes in one call; it then deals it out to
        // the reader itself. No attributes are passed, so they are asked for through getattr().
        fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags {});
        fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags {});
        for (auto& child : collector.items) {
            if (fill(buffer, child->filename().c_str(), nullptr, 0, fuse_fill_dir_flags {}) != 0)
                break;
        }
        return 0;
    }

    int open(const char* path, fuse_file_info& info)
    {
        if (isBeingWritten(path))
            return -EBUSY;
        auto item = existingItem(path);
        if (!item)
            return -ENOENT;
        if (isFolder(*item))
            return -EISDIR;
        // O_TRUNC changes the file even when it comes with read-only access, so it needs the
        // writing capability too.
        bool writes = (info.flags & O_ACCMODE) != O_RDONLY || (info.flags & O_TRUNC);
        if (writes && !(item->capabilities() & kFileProviderAllowsWriting))
            return -EACCES;
        auto url = m_extension.urlForItemWithPersistentIdentifier(item->itemIdentifier());
        if (!url)
            return -ENOENT;
        // The provider is told before the file is opened, so that it can have the content in place
        // or refuse with an error of its own.
        std::optional<Error> providing;
        m_extension.startProvidingItemAtURL(*url, [&](std::optional<Error> error) { providing = std::move(error); });
        if (providing)
            return errorNumber(providing);
        // The provider's files are plain files: a link in their place is not followed out of the folder.
        FileHandle handle(::open(url->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!handle.isOpen())
            return -errno;
        // The URL is kept so that release() can tell the provider when reading has ended.
        info.fh = remember(OpenFile { std::move(handle), path, std::move(url), std::nullopt, {}, false });
        return 0;
    }

    // Makes the new file in the staging folder, not in the provider's: the extension hears of it
    // when it is closed and its content is complete.
    int create(const char* path, mode_t mode, fuse_file_info& info)
    {
        auto target = targetForPath(path);
        if (!target)
            return -target.error();
        // The length is at least 1 so that the root remains: "/a.txt" has its last slash at 0 and
        // gives "/", while "/Docs/a.txt" gives "/Docs".
        auto parentPath = std::string_view(path).substr(0, std::max<size_t>(1, std::string_view(path).rfind('/')));
        auto parent = existingItem(parentPath);
        if (!parent)
            return -ENOENT;
        if (!(parent->capabilities() & kFileProviderAllowsWriting))
            return -EACCES;

        std::error_code error;
        // Each new file gets a numbered folder to itself. The import keeps the file's name, so the
        // name cannot be altered to avoid a clash, and two files called "a.txt" in different
        // folders may be open at once.
        auto folder = m_stagingFolder / std::to_string(++m_stagedCount);
        // A false result without an error means the folder was there already; using it could mix
        // this file with one left from before.
        if (!std::filesystem::create_directories(folder, error))
            return error ? -error.value() : -EEXIST;
        auto stagingFile = folder / target->name;
        // Read and write permission for the owner is added whatever mode was asked for. O_EXCL
        // makes sure the file is new.
        FileHandle handle(::open(stagingFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, (mode & 0777) | 0600));
        if (!handle.isOpen()) {
            // Saved first, because removing the folder may overwrite errno.
            int failure = errno;
            std::filesystem::remove(folder, error);
            return -failure;
        }
        info.fh = remember(OpenFile { std::move(handle), path, std::nullopt, stagingFile, target->parentIdentifier, false });
        return 0;
    }

    // Counts up before use, so handles start at 1 and are not reused while the session lives.
    std::uint64_t remember(OpenFile file)
    {
        auto handle = ++m_lastHandle;
        m_openFiles.emplace(handle, std::move(file));
        return handle;
    }

    // Hands libfuse the descriptor and position instead of the bytes, which lets the data be
    // spliced to the kernel without a copy through this program. The descriptor still belongs to
    // the open file and is not closed with the vector.
    int readBuffer(fuse_bufvec** buffer, size_t size, off_t offset, fuse_file_info& info)
    {
        auto* file = openFile(info.fh);
        if (!file)
            return -EBADF;
        // libfuse frees the vector with free().
        auto* vector = static_cast<fuse_bufvec*>(std::malloc(sizeof(fuse_bufvec)));
        if (!vector)
            return -ENOMEM;
        *vector = FUSE_BUFVEC_INIT(size);
        // FUSE_BUF_FD_SEEK makes libfuse read at pos; without it the descriptor's own position
        // would be used, and reads at different offsets would return the wrong part.
        vector->buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
        vector->buf[0].fd = file->handle.descriptor();
        vector->buf[0].pos = offset;
        *buffer = vector;
        return 0;
    }

    int write(const char* bytes, size_t size, off_t offset, fuse_file_info& info)
    {
        // Handles from open() have no staging file and get EBADF here, so the provider's files are
        // not written through the mount.
        auto* file = openFile(info.fh);
        if (!file || !file->stagingFile)
            return -EBADF;
        auto written = ::pwrite(file->handle.descriptor(), bytes, size, offset);
        return written < 0 ? -errno : static_cast<int>(written);
    }

    // Applies a change to the descriptor of a file made through the mount, found by handle or,
    // without one, by path. The change returns 0 or sets errno. For other paths the answer is
    // EACCES if an item is there and ENOENT if not.
    template<typename Change> int withNewFile(const char* path, fuse_file_info* info, const Change& change)
    {
        auto* file = info ? openFile(info->fh) : createdFileAt(path);
        if (!file || !file->stagingFile)
            return existingItem(path) ? -EACCES : -ENOENT;
        return change(file->handle.descriptor()) == 0 ? 0 : -errno;
    }

    // Hands a staged file to the extension at its first close. Calls for unknown handles, provider
    // files and files already handed over do nothing and return 0, so flush and release may both
    // call it.
    int importIfNew(std::uint64_t handle)
    {
        auto* file = openFile(handle);
        if (!file || !file->stagingFile || file->isImported)
            return 0;
        // Set before the call, so later closes of duplicated descriptors do not import the file a
        // second time.
        file->isImported = true;
        std::optional<Error> failure;
        m_extension.importDocumentAtURL(URL::fileURLWithPath(file->stagingFile->string()), file->parentIdentifier,
            [&](std::unique_ptr<FileProviderItem>, std::optional<Error> error) { failure = std::move(error); });
        if (failure) {
            fmt::print(stderr, "viduv-fileprovider: {}; the file is kept at \"{}\"\n", failure->message,
                file->stagingFile->string());
            return errorNumber(failure);
        }
        return 0;
    }

    int release(std::uint64_t handle)
    {
        // Usually a flush has imported the file already; this covers a handle released without
        // one.
        int result = importIfNew(handle);
        auto found = m_openFiles.find(handle);
        if (found == m_openFiles.end())
            return result;
        // Moved out of the table first: the entry is gone at once, while the descriptor stays open
        // until this function returns.
        auto file = std::move(found->second);
        m_openFiles.erase(found);
        if (file.url)
            m_extension.stopProvidingItemAtURL(*file.url);
        if (file.stagingFile) {
            std::error_code error;
            // Deletes only an empty folder. After a failed import the file is still inside, and
            // the folder stays with it.
            std::filesystem::remove(file.stagingFile->parent_path(), error);
        }
        return result;
    }

    int mkdir(const char* path)
    {
        auto target = targetForPath(path);
        if (!target)
            return -target.error();
        std::optional<Error> failure;
        m_extension.createDirectoryWithName(target->name, target->parentIdentifier,
            [&](std::unique_ptr<FileProviderItem>, std::optional<Error> error) { failure = std::move(error); });
        return errorNumber(failure);
    }

    int remove(const char* path, bool isDirectoryCall)
    {
        auto item = existingItem(path);
        if (!item)
            return -ENOENT;
        // unlink on a folder gives EISDIR and rmdir on a file ENOTDIR, as programs expect from
        // these calls.
        if (isFolder(*item) != isDirectoryCall)
            return isDirectoryCall ? -ENOTDIR : -EISDIR;
        // Removing a folder takes its hidden bookkeeping with it, but never a file the person sees.
        if (isDirectoryCall && item->childItemCount() > 0)
            return -ENOTEMPTY;
        std::optional<Error> failure;
        m_extension.deleteItemWithIdentifier(
            item->itemIdentifier(), [&](std::optional<Error> error) { failure = std::move(error); });
        return errorNumber(failure);
    }

    int rename(const char* from, const char* to, unsigned flags)
    {
        // The extension can rename and move an item but has no way to swap two.
        if (flags & RENAME_EXCHANGE)
            return -EINVAL;
        if (isBeingWritten(from))
            return -EBUSY;
        auto item = existingItem(from);
        if (!item)
            return -ENOENT;
        auto target = targetForPath(to);
        if (!target)
            return -target.error();
        std::optional<Error> failure;
        auto done = [&](std::unique_ptr<FileProviderItem>, std::optional<Error> error) { failure = std::move(error); };
        // A new name in the same folder is a rename; another folder is a move, which carries a
        // name only if it changes. "/a/x.txt" to "/b/x.txt" passes none, "/a/x.txt" to "/b/y.txt"
        // passes "y.txt".
        if (target->parentIdentifier == item->parentItemIdentifier())
            m_extension.renameItemWithIdentifier(item->itemIdentifier(), target->name, done);
        else
            m_extension.reparentItemWithIdentifier(item->itemIdentifier(), target->parentIdentifier,
                target->name == item->filename() ? std::nullopt : std::optional(target->name), done);
        return errorNumber(failure);
    }

    int getxattr(const char* path, std::string_view name, char* value, size_t size)
    {
        auto item = existingItem(path);
        if (!item)
            return -ENOENT;
        if (name != kMIMETypeAttribute)
            return -ENODATA;
        auto mimeType = std::string_view(path) == "/" ? kContentTypeDirectory.mimeType : item->contentType().mimeType;
        // A size of 0 asks how much room the value needs. The value is returned without a
        // terminating zero, so its length is the result.
        if (size == 0)
            return static_cast<int>(mimeType.size());
        if (size < mimeType.size())
            return -ERANGE;
        std::memcpy(value, mimeType.data(), mimeType.size());
        return static_cast<int>(mimeType.size());
    }

    int listxattr(const char* path, char* list, size_t size)
    {
        if (!existingItem(path))
            return -ENOENT;
        // The list is made of zero-terminated names, so the terminator counts: 14 characters and 1
        // make 15.
        auto needed = kMIMETypeAttribute.size() + 1;
        if (size == 0)
            return static_cast<int>(needed);
        if (size < needed)
            return -ERANGE;
        std::memcpy(list, kMIMETypeAttribute.data(), kMIMETypeAttribute.size());
        list[kMIMETypeAttribute.size()] = '\0';
        return static_cast<int>(needed);
    }

    int statfs(struct statvfs& status)
    {
        // Free space is that of the file system holding the provider's root folder, or of the
        // staging folder's when the root has no URL.
        auto root = m_extension.urlForItemWithPersistentIdentifier(rootIdentifier());
        auto folder = root ? std::filesystem::path(root->path()) : m_stagingFolder;
        return ::statvfs(folder.c_str(), &status) == 0 ? 0 : -errno;
    }

    FileProviderExtension& m_extension;
    std::filesystem::path m_stagingFolder;
    fuse* m_fuse { nullptr };
    bool m_isMounted { false };
    bool m_hasSignalHandlers { false };
    std::map<std::uint64_t, OpenFile> m_openFiles;
    std::uint64_t m_lastHandle { 0 };
    std::uint64_t m_stagedCount { 0 };
};

Expected<std::unique_ptr<FileProviderMount>> FileProviderMount::create(
    FileProviderExtension& extension, const std::filesystem::path& mountPoint, const std::filesystem::path& stagingFolder)
{
    auto session = std::make_unique<Session>(extension, stagingFolder);
    // On failure the session is destroyed on return, which takes back whatever part of the mount
    // was already set up.
    if (auto mounted = session->mount(mountPoint); !mounted)
        return std::unexpected(mounted.error());
    return std::make_unique<FileProviderMount>(std::move(session));
}

FileProviderMount::FileProviderMount(std::unique_ptr<Session> session)
    : m_session(std::move(session))
{
}

// Defined here because Session is complete only in this file, and deleting it through the
// unique_ptr needs the full type.
FileProviderMount::~FileProviderMount() = default;

Expected<void> FileProviderMount::run()
{
    return m_session->run();
}

} // namespace platform
