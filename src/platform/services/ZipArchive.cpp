/*
 * Packs files into a new ZIP archive and unpacks archives into a folder, with libzip doing the
 * compression and the reading. Packing goes through create, addFile for each file and then finish,
 * which does the actual reading and writing. Unpacking first turns the whole directory of the
 * archive into a checked plan, and touches the disk only once that plan has passed; it then makes
 * folders and files in archive order and links at the end. Both directions report bytes to a
 * Progress and poll it for cancellation, and both return failures as text under one error domain.
 */
#include "platform/services/ZipArchive.h"

#include "platform/foundation/Progress.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace platform {

namespace {

    // One buffer of this size serves all files of an extraction. It also bounds how much is
    // unpacked between two looks at the cancel flag.
    constexpr std::size_t kZipCopyBufferSize = 256 * 1024;
    constexpr zip_uint32_t kZipDeflateLevel = 6;

    // The code is 0 for every failure made here, so only the message tells one from another.
    std::unexpected<Error> zipError(std::string message)
    {
        return unexpectedError(std::string(ZipArchiveWriter::kErrorDomain), 0, std::move(message));
    }

    // Turns the code that zip_open leaves when it returns no archive into a reason. There is no
    // archive to ask for its error text then, so a temporary error object is built from the code.
    std::string archiveOpenError(int code)
    {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text of zip_error_strerror belongs to the error object, so it is copied into a
        // string before zip_error_fini frees it.
        std::string reason = code == ZIP_ER_NOZIP                                 ? "it is not a ZIP archive"
            : code == ZIP_ER_INCONS || code == ZIP_ER_READ || code == ZIP_ER_SEEK ? "it is damaged or incomplete"
                                                                                  : zip_error_strerror(&error);
        zip_error_fini(&error);
        return reason;
    }

    // Closes an archive that was only read, or throws away one that was not finished.
    struct ZipDiscard {
        void operator()(zip_t* archive) const
        {
            if (archive)
                zip_discard(archive);
        }
    };
    using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

    struct ZipFileClose {
        void operator()(zip_file_t* file) const
        {
            if (file)
                zip_fclose(file);
        }
    };

    // Sole owner of a file descriptor; -1 means that nothing is held. Copying is ruled out because
    // two owners would close the same number twice, and the second close could hit a file opened
    // in between.
    class FileDescriptor {
    public:
        explicit FileDescriptor(int fd)
            : m_fd(fd)
        {
        }
        ~FileDescriptor()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        FileDescriptor(const FileDescriptor&) = delete;
        FileDescriptor& operator=(const FileDescriptor&) = delete;
        int get() const { return m_fd; }
        // Gives up ownership: the caller must close the result, and the destructor then does
        // nothing.
        int release() { return std::exchange(m_fd, -1); }
        void reset()
        {
            if (m_fd >= 0)
                ::close(std::exchange(m_fd, -1));
        }

    private:
        int m_fd;
    };

    // What extraction needs to know of one entry, gathered before anything is written. The path
    // has already been through safeZipEntryPath; the size is the declared one, or 0 when the
    // archive gives none, and extractFile holds the entry to it.
    struct ZipEntryPlan {
        zip_uint64_t index { 0 };
        std::string path;
        std::uint64_t size { 0 };
        bool isDirectory { false };
        bool isLink { false };
        std::string linkTarget;
        // Used when the archive carries no Unix permissions for the entry.
        unsigned mode { 0644 };
        std::optional<time_t> modified;
    };

    // Repeats write until all bytes are out, since one call may take only part: if 60 of 100 bytes
    // are taken, the next round writes 40 from offset 60. On failure errno is left for the
    // caller's message.
    bool writeAll(int fd, const char* bytes, std::size_t length)
    {
        while (length > 0) {
            auto written = ::write(fd, bytes, length);
            if (written < 0) {
                // A signal came before anything was written, so the same bytes are tried again.
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // A link's target is stored as the content of its entry, so it is unpacked like a file, but
    // into memory.
    Expected<std::string> readLinkTarget(zip_t* archive, zip_uint64_t index)
    {
        std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
        if (!file)
            return zipError(zip_strerror(archive));
        std::string target;
        std::array<char, 4096> buffer {};
        while (true) {
            auto count = zip_fread(file.get(), buffer.data(), buffer.size());
            if (count < 0)
                return zipError(zip_file_strerror(file.get()));
            if (count == 0)
                break;
            target.append(buffer.data(), static_cast<std::size_t>(count));
            // Bounds the memory that an entry can claim, whatever size it declares: a target of
            // 4096 bytes passes, one of 4097 is refused.
            if (target.size() > 4096)
                return zipError("a link entry is too long");
        }
        return target;
    }

    // Whether a link at `linkPath` (inside the destination) pointing at `target` stays inside it: the
    // target, taken from the link's folder, must not leave the destination, must not be the
    // destination itself, and must not pass through another link of the archive (whose own ".."
    // would be taken from where that link points).
    bool linkStaysInside(const std::string& linkPath, const std::string& target, const std::set<std::string>& links)
    {
        // An absolute target ignores the link's folder, and an empty one names nothing.
        if (target.empty() || target.front() == '/' || target.front() == '\\')
            return false;
        auto slash = linkPath.rfind('/');
        // For the link "a/b" and the target "../c" this gives "a/../c", which resolves to "c" and
        // is inside. The target "../../c" gives "a/../../c", which climbs above the destination
        // and is refused.
        auto joined = (slash == std::string::npos ? std::string() : linkPath.substr(0, slash + 1)) + target;
        auto resolved = safeZipEntryPath(joined);
        if (!resolved || resolved->empty())
            return false;
        // The joined path is checked prefix by prefix, because resolving it as a whole hides the
        // folders that ".." cancels. For "a/../c" the steps resolve to "a", the destination and
        // "c", so a link named "a" is noticed although the result does not contain it. The last
        // step is the target itself, so a link to another link is refused too.
        std::string walked;
        std::size_t start = 0;
        while (start < joined.size()) {
            auto end = joined.find('/', start);
            if (end == std::string::npos)
                end = joined.size();
            walked += (walked.empty() ? "" : "/") + joined.substr(start, end - start);
            start = end + 1;
            auto step = safeZipEntryPath(walked);
            if (step && links.contains(*step))
                return false;
        }
        return true;
    }

    // Checks that each lead byte is followed by as many continuation bytes as it announces. Plain
    // ASCII passes as one-byte sequences, and empty text is valid.
    bool isValidUTF8(std::string_view text)
    {
        std::size_t index = 0;
        while (index < text.size()) {
            auto lead = static_cast<unsigned char>(text[index]);
            std::size_t length = lead < 0x80 ? 1
                : (lead >> 5) == 0x6         ? 2
                : (lead >> 4) == 0xE         ? 3
                : (lead >> 3) == 0x1E        ? 4
                                             : 0;
            // Refuses a stray continuation byte, a sequence cut off by the end of the text, and
            // the leads 0xC0 and 0xC1, which could only encode ASCII in two bytes.
            if (!length || index + length > text.size() || (length == 2 && lead < 0xC2))
                return false;
            for (std::size_t next = 1; next < length; ++next) {
                if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
                    return false;
            }
            index += length;
        }
        return true;
    }

    // The entry's name in UTF-8: as stored when those bytes are valid UTF-8 (marked or not, as
    // archivers of many systems write UTF-8 without the mark), else read as code page 437.
    const char* entryName(zip_t* archive, zip_uint64_t index)
    {
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (raw && isValidUTF8(raw))
            return raw;
        return zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    }

    // Reads the whole directory of the archive and checks every name and link, so that one bad
    // entry refuses the archive while the disk is still untouched. The declared sizes are added to
    // declaredTotal, which the caller sets to zero first.
    Expected<std::vector<ZipEntryPlan>> planExtraction(zip_t* archive, std::uint64_t& declaredTotal)
    {
        std::vector<ZipEntryPlan> plan;
        auto count = zip_get_num_entries(archive, 0);
        for (zip_int64_t entry = 0; entry < count; ++entry) {
            auto index = static_cast<zip_uint64_t>(entry);
            const char* rawName = entryName(archive, index);
            zip_stat_t stat;
            if (!rawName || zip_stat_index(archive, index, 0, &stat) != 0)
                return zipError(fmt::format("entry {} cannot be read: {}", entry, zip_strerror(archive)));
            // Copied because the archive owns the bytes behind the pointer.
            std::string name(rawName);
            auto path = safeZipEntryPath(name);
            if (!path)
                return zipError(fmt::format("the entry \"{}\" would be written outside the folder", name));
            ZipEntryPlan item { .index = index, .path = *path };
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            // The upper 16 bits hold a Unix mode only when the entry was made on Unix; for other
            // systems the defaults stay. Attributes of 0x81A40000 give 0x81A4, which is octal
            // 100644: a regular file with mode 0644.
            if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0
                && system == ZIP_OPSYS_UNIX) {
                auto mode = (attributes >> 16) & 0xFFFFu;
                item.isLink = S_ISLNK(mode);
                item.isDirectory = S_ISDIR(mode);
                // Write access for group and others and the set-user-ID, set-group-ID and sticky
                // bits are dropped, so 0777 becomes 0755. A mode without any permission bits keeps
                // the default, as the file would otherwise be unreadable.
                if (mode & 0777u)
                    item.mode = mode & 0755u;
            }
            // Asked of the stored name, because safeZipEntryPath has removed the trailing
            // separator from the path.
            item.isDirectory = item.isDirectory || name.ends_with('/') || name.ends_with('\\');
            if (stat.valid & ZIP_STAT_MTIME)
                item.modified = stat.mtime;
            // A name such as "./" resolves to the destination itself, which extraction makes
            // anyway. Only a folder may do so; a file or a link needs a name.
            if (item.path.empty()) {
                if (item.isDirectory)
                    continue;
                return zipError(fmt::format("the entry \"{}\" has no name", name));
            }
            if (item.isLink) {
                auto target = readLinkTarget(archive, index);
                if (!target)
                    return std::unexpected(target.error());
                item.linkTarget = std::move(*target);
            }
            if (stat.valid & ZIP_STAT_SIZE)
                item.size = stat.size;
            declaredTotal += item.size;
            plan.push_back(std::move(item));
        }
        // The links are collected before any is checked, since a target may pass through a link
        // that comes later in the archive.
        std::set<std::string> links;
        for (const auto& item : plan) {
            if (item.isLink)
                links.insert(item.path);
        }
        for (const auto& item : plan) {
            if (item.isLink && !linkStaysInside(item.path, item.linkTarget, links))
                return zipError(fmt::format("the link \"{}\" points outside the folder", item.path));
        }
        return plan;
    }

    // Unpacks one file and removes it again if anything goes wrong after it was created. The
    // buffer belongs to the caller and is reused from file to file; its content does not matter on
    // entry.
    Expected<void> extractFile(zip_t* archive, const ZipEntryPlan& item, const std::filesystem::path& target,
        Progress& progress, std::vector<char>& buffer)
    {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
            return zipError(fmt::format("the folder of \"{}\" cannot be made: {}", item.path, error.message()));
        // Never through a link, never over something already there.
        FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, item.mode));
        if (fd.get() < 0)
            return zipError(fmt::format("\"{}\" cannot be written: {}", item.path, std::strerror(errno)));
        // A file whose write stopped goes; the folder and the files before it stay.
        auto failed = [&](std::string reason) -> Expected<void> {
            fd.reset();
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
            return zipError(std::move(reason));
        };
        std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, item.index, 0));
        if (!file)
            return failed(fmt::format("\"{}\" cannot be read: {}", item.path, zip_strerror(archive)));
        // The free-space check trusted the declared sizes: an entry that holds more stops there.
        // One byte more than declared is read to tell such an entry.
        std::uint64_t written = 0;
        while (true) {
            if (progress.isCancelled())
                return failed("the extraction was aborted");
            // With 10 bytes declared, the first read asks for 11. An honest entry returns 10, then
            // the next read asks for 1 and gets 0, the end. An entry with 11 bytes or more is
            // caught before the surplus is written.
            auto wanted = std::min<std::uint64_t>(buffer.size(), item.size - written + 1);
            auto count = zip_fread(file.get(), buffer.data(), wanted);
            if (count < 0)
                return failed(fmt::format("\"{}\" is damaged: {}", item.path, zip_file_strerror(file.get())));
            // Reading on to the end matters: libzip compares the CRC-32 there and reports a
            // mismatch as a failed read.
            if (count == 0)
                break;
            if (written + static_cast<std::uint64_t>(count) > item.size)
                return failed(fmt::format("\"{}\" holds more than the {} bytes it declares", item.path, item.size));
            if (!writeAll(fd.get(), buffer.data(), static_cast<std::size_t>(count)))
                return failed(fmt::format("\"{}\" cannot be written: {}", item.path, std::strerror(errno)));
            written += static_cast<std::uint64_t>(count);
            progress.addCompletedUnits(count);
        }
        // Set after the last write, which would otherwise move the modification time to now. A
        // failure here is ignored, as the content is complete.
        if (item.modified) {
            std::array<timespec, 2> times { timespec { *item.modified, 0 }, timespec { *item.modified, 0 } };
            ::futimens(fd.get(), times.data());
        }
        // Closed by hand because some file systems report a failed write only at this point.
        // Releasing first keeps the destructor from closing the descriptor again.
        if (::close(fd.release()) != 0) {
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
            return zipError(fmt::format("\"{}\" cannot be written: {}", item.path, std::strerror(errno)));
        }
        return {};
    }

} // namespace

// Works on the text alone and never looks at the disk. "a/./b/../c" gives "a/c", "a/../../b" gives
// nothing, and "", "." and "a/.." give an empty path, which stands for the destination itself;
// callers must tell that from a refusal.
std::optional<std::string> safeZipEntryPath(std::string_view name)
{
    std::string text(name);
    // Backslashes count as separators, so "..\\x" is judged exactly like "../x".
    for (auto& character : text) {
        if (character == '\\')
            character = '/';
    }
    // "C:x" is refused as well as "C:/x", since a drive letter makes the path independent of the
    // destination.
    bool hasDrive = text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
    if (text.starts_with('/') || hasDrive)
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        auto part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Nothing is left to go up from, so the path leaves the destination here, even if
            // later parts would lead back in.
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string path;
    for (const auto& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

// The open archive with what finish needs. The handle is null once finish has succeeded or its
// writing has failed, which is how later calls find the archive closed.
struct ZipArchiveWriter::Archive {
    ZipHandle handle;
    std::filesystem::path path;
    std::uint64_t totalBytes { 0 };
};

ZipArchiveWriter::ZipArchiveWriter(std::unique_ptr<Archive> archive)
    : m_archive(std::move(archive))
{
}

// Defined here because Archive is complete only in this file. An archive still open is discarded,
// which writes nothing.
ZipArchiveWriter::~ZipArchiveWriter() = default;

Expected<std::unique_ptr<ZipArchiveWriter>> ZipArchiveWriter::create(const std::filesystem::path& path)
{
    int code = 0;
    // libzip creates the file only when the archive is closed, so discarding it before that leaves
    // nothing behind.
    ZipHandle handle(zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!handle)
        return zipError(fmt::format("the archive cannot be created: {}", archiveOpenError(code)));
    auto archive = std::make_unique<Archive>();
    archive->handle = std::move(handle);
    archive->path = path;
    return std::unique_ptr<ZipArchiveWriter>(new ZipArchiveWriter(std::move(archive)));
}

// Only registers the file; its content is read when finish closes the archive, so it must stay in
// place and unchanged until then.
Expected<void> ZipArchiveWriter::addFile(const std::string& entryPath, const std::filesystem::path& file)
{
    auto* archive = m_archive->handle.get();
    if (!archive)
        return zipError("the archive is closed");
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error)
        return zipError(fmt::format("\"{}\" cannot be read: {}", entryPath, error.message()));
    auto* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (!source)
        return zipError(fmt::format("\"{}\" cannot be read: {}", entryPath, zip_strerror(archive)));
    auto index = zip_file_add(archive, entryPath.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when adding succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        return zipError(fmt::format("\"{}\" cannot be added: {}", entryPath, zip_strerror(archive)));
    }
    // libzip's own default is the slowest level; 6 is what zlib and the zip tool use.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kZipDeflateLevel);
    m_archive->totalBytes += size;
    return {};
}

// Does the real work inside zip_close, which calls back for progress and cancellation. Once that
// has run, the writer is used up, whether it succeeded or not; the check for an empty archive
// returns earlier and leaves it open.
Expected<void> ZipArchiveWriter::finish(Progress& progress)
{
    auto* archive = m_archive->handle.get();
    if (!archive)
        return zipError("the archive is closed");
    if (zip_get_num_entries(archive, 0) == 0)
        return zipError("there is no file to pack");
    progress.setTotalUnitCount(static_cast<std::int64_t>(m_archive->totalBytes));
    // Lives on this stack frame, which is enough because zip_close makes its callbacks before it
    // returns.
    struct Report {
        Progress& progress;
        std::uint64_t total;
    } report { progress, m_archive->totalBytes };
    zip_register_progress_callback_with_state(
        archive, 0.001,
        [](zip_t*, double fraction, void* state) {
            // libzip reports a fraction from 0 to 1, which is scaled to source bytes: 0.25 of 4000
            // bytes counts as 1000.
            auto& report = *static_cast<Report*>(state);
            report.progress.setCompletedUnitCount(
                static_cast<std::int64_t>(fraction * static_cast<double>(report.total)));
        },
        nullptr, &report);
    zip_register_cancel_callback_with_state(
        archive, [](zip_t*, void* state) { return static_cast<Progress*>(state)->isCancelled() ? 1 : 0; }, nullptr,
        &progress);
    // A successful zip_close has freed the archive, so the handle is released rather than
    // discarded. After a failure the archive is still open and must be discarded.
    if (zip_close(archive) == 0) {
        (void)m_archive->handle.release();
        return {};
    }
    // The reason is copied before the reset, since its text belongs to the archive.
    auto reason = progress.isCancelled() ? std::string("the packing was aborted") : std::string(zip_strerror(archive));
    m_archive->handle.reset();
    std::error_code ignored;
    std::filesystem::remove(m_archive->path, ignored);
    return zipError(reason);
}

// Runs in the order plan, space check, files, links. A failure or cancellation during the last two
// leaves the files already completed in place.
Expected<void> extractZipArchive(
    const std::filesystem::path& archivePath, const std::filesystem::path& destination, Progress& progress)
{
    int code = 0;
    ZipHandle archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        return zipError(archiveOpenError(code));
    std::uint64_t declared = 0;
    auto plan = planExtraction(archive.get(), declared);
    if (!plan)
        return std::unexpected(plan.error());
    std::error_code error;
    // The parent is asked because the destination may not exist yet. If the free space cannot be
    // found out, the check is skipped and a full disk shows up as a failed write.
    auto space = std::filesystem::space(destination.parent_path(), error);
    if (!error && declared > space.available) {
        return zipError(fmt::format("it needs {} bytes and only {} are free", declared, space.available));
    }
    progress.setTotalUnitCount(static_cast<std::int64_t>(declared));
    progress.setCompletedUnitCount(0);
    std::filesystem::create_directories(destination, error);
    if (error)
        return zipError(fmt::format("the folder cannot be made: {}", error.message()));
    std::vector<char> buffer(kZipCopyBufferSize);
    for (const auto& item : *plan) {
        if (progress.isCancelled())
            return zipError("the extraction was aborted");
        auto target = destination / item.path;
        if (item.isLink)
            continue;
        // A folder that exists already is no error, so an archive may list it after files inside
        // it.
        if (item.isDirectory) {
            std::filesystem::create_directories(target, error);
            if (error)
                return zipError(fmt::format("the folder \"{}\" cannot be made: {}", item.path, error.message()));
            continue;
        }
        auto written = extractFile(archive.get(), item, target, progress, buffer);
        if (!written)
            return written;
    }
    // Links last, so that no file of the archive is written through one.
    for (const auto& item : *plan) {
        if (!item.isLink)
            continue;
        auto target = destination / item.path;
        std::filesystem::create_directories(target.parent_path(), error);
        // symlink never replaces anything, so a name already taken, by a file or by an earlier
        // link, ends the extraction with an error.
        if (error || ::symlink(item.linkTarget.c_str(), target.c_str()) != 0)
            return zipError(fmt::format("the link \"{}\" cannot be made", item.path));
    }
    return {};
}

} // namespace platform
