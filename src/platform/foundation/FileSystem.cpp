#include "platform/foundation/FileSystem.h"

#include "platform/foundation/TerminalText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

    class FileDescriptor {
    public:
        explicit FileDescriptor(int descriptor)
            : m_descriptor(descriptor)
        {
        }
        ~FileDescriptor()
        {
            if (m_descriptor >= 0)
                ::close(m_descriptor);
        }
        FileDescriptor(const FileDescriptor&) = delete;
        FileDescriptor& operator=(const FileDescriptor&) = delete;

        int get() const { return m_descriptor; }
        bool isValid() const { return m_descriptor >= 0; }
        int release() { return std::exchange(m_descriptor, -1); }
        // Closes now so that a failing close (a late write error on some file systems) is seen.
        int close() { return ::close(std::exchange(m_descriptor, -1)); }

    private:
        int m_descriptor;
    };

    constexpr std::string_view kTemporaryMarker = ".tmp-";
    constexpr std::size_t kTemporarySuffixLength = 6;
    constexpr int kMaximumAttempts = 1000;

    // Six letters or digits, as mkostemp picks them.
    std::string randomSuffix()
    {
        static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        static std::atomic<std::uint32_t> s_counter { 0 };
        std::array<std::uint8_t, kTemporarySuffixLength> bytes {};
        if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
            // Unique within the process is enough: a name taken by another is simply tried again.
            auto seed = static_cast<std::uint64_t>(::getpid()) << 32 | s_counter.fetch_add(1);
            for (auto& byte : bytes) {
                byte = static_cast<std::uint8_t>(seed);
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                byte ^= static_cast<std::uint8_t>(seed >> 56);
            }
        }
        std::string suffix;
        for (auto byte : bytes)
            suffix.push_back(kLetters[byte % kLetters.size()]);
        return suffix;
    }

    // Hidden and in the same folder, so that the rename never crosses file systems.
    std::filesystem::path temporaryPath(const std::filesystem::path& folder, const std::filesystem::path& name,
        std::string_view suffix)
    {
        return folder / fmt::format(".{}{}{}", name.native(), kTemporaryMarker, suffix);
    }

    bool isTemporaryName(std::string_view name)
    {
        constexpr std::size_t kTail = kTemporaryMarker.size() + kTemporarySuffixLength;
        if (name.size() < 2 + kTail || name.front() != '.')
            return false;
        auto tail = name.substr(name.size() - kTail);
        return tail.starts_with(kTemporaryMarker)
            && std::ranges::all_of(tail.substr(kTemporaryMarker.size()), [](char letter) {
                   return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')
                       || (letter >= '0' && letter <= '9');
               });
    }

    // Linking an unnamed file goes through /proc; without it the temporary file has a name
    // from the start.
    bool canLinkUnnamedFiles()
    {
        static const bool s_hasProc = ::access("/proc/self/fd", X_OK) == 0;
        return s_hasProc;
    }

    // The temporary file of an atomic write. Unnamed while it is written (O_TMPFILE), so that a
    // process killed meanwhile leaves nothing; named just before the rename. Removed when it goes
    // away unless it was renamed into place.
    class TemporaryFile {
    public:
        static Expected<TemporaryFile> create(const std::filesystem::path& folder, const std::filesystem::path& target)
        {
            if (canLinkUnnamedFiles()) {
                int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
                if (descriptor >= 0)
                    return TemporaryFile(descriptor, {});
                // File systems without unnamed files say so in various ways; a missing folder fails below too.
            }
            std::string pattern = temporaryPath(folder, target.filename(), "XXXXXX").native();
            int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (descriptor < 0)
                return fileError(errno, "create a temporary file for", target);
            return TemporaryFile(descriptor, std::move(pattern));
        }

        TemporaryFile(TemporaryFile&& other)
            : m_descriptor(other.m_descriptor.release())
            , m_path(std::exchange(other.m_path, {}))
        {
        }
        TemporaryFile& operator=(TemporaryFile&&) = delete;
        ~TemporaryFile()
        {
            if (!m_path.empty())
                ::unlink(m_path.c_str());
        }

        FileDescriptor& descriptor() { return m_descriptor; }

        // Closes the file and renames it over `target`.
        Expected<void> replace(const std::filesystem::path& folder, const std::filesystem::path& target)
        {
            if (m_path.empty() && !link(folder, target))
                return fileError(errno, "name the temporary file of", target);
            if (m_descriptor.close() != 0)
                return fileError(errno, "write", target);
            if (::rename(m_path.c_str(), target.c_str()) != 0)
                return fileError(errno, "replace", target);
            m_path.clear();
            return {};
        }

    private:
        TemporaryFile(int descriptor, std::string path)
            : m_descriptor(descriptor)
            , m_path(std::move(path))
        {
        }

        bool link(const std::filesystem::path& folder, const std::filesystem::path& target)
        {
            auto source = fmt::format("/proc/self/fd/{}", m_descriptor.get());
            for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
                auto path = temporaryPath(folder, target.filename(), randomSuffix());
                if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    m_path = path.native();
                    return true;
                }
                if (errno != EEXIST)
                    return false;
            }
            return false;
        }

        FileDescriptor m_descriptor;
        // Empty while the file has no name, and once it was renamed into place.
        std::string m_path;
    };

    bool writeAllAt(int descriptor, std::uint64_t offset, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            auto written = ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
        return true;
    }

    // Makes the rename itself durable. Some file systems refuse fsync on a folder; the new
    // file is in place by then, so that is no reason to report the write as failed.
    void syncFolder(const std::filesystem::path& folder)
    {
        FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (descriptor.isValid())
            ::fsync(descriptor.get());
    }

} // namespace

namespace {

    // Copies the bytes of one open file into another from its start; false with errno set on
    // a failed read or write.
    bool copyAllBytes(int source, int target)
    {
        std::vector<std::uint8_t> buffer(std::size_t(1) << 18);
        std::uint64_t offset = 0;
        while (true) {
            auto count = ::read(source, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return count == 0;
            if (!writeAllAt(target, offset, std::span(buffer.data(), static_cast<std::size_t>(count))))
                return false;
            offset += static_cast<std::uint64_t>(count);
        }
    }

    // The copy half of a move to another file system, for a regular file: the copy is created
    // where nothing is (never over another file), takes the source's permissions and dates, and
    // reaches the disk before the source goes. Whatever fails, the source stays as it was and a
    // copy begun is removed, so the move happened whole or not at all.
    Expected<void> moveFileByCopying(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (!source.isValid() || ::fstat(source.get(), &status) != 0)
            return fileError(errno, "copy", from);
        if (!S_ISREG(status.st_mode))
            return fileError(EXDEV, "move", from);
        FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!target.isValid())
            return fileError(errno, "copy", from);
        auto abandon = [&](int code) {
            target.close();
            ::unlink(to.c_str());
            return fileError(code, "copy", from);
        };
        if (!copyAllBytes(source.get(), target.get()))
            return abandon(errno);
        ::fchmod(target.get(), status.st_mode & 07777);
        const struct timespec times[2] { status.st_atim, status.st_mtim };
        ::futimens(target.get(), times);
        if (::fsync(target.get()) != 0)
            return abandon(errno);
        if (target.close() != 0) {
            int code = errno;
            ::unlink(to.c_str());
            return fileError(code, "copy", from);
        }
        if (::unlink(from.c_str()) != 0) {
            int code = errno;
            ::unlink(to.c_str());
            return fileError(code, "move", from);
        }
        return {};
    }

} // namespace

Expected<void> moveItemWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EXDEV)
        return fileError(errno, "move", from);
    return moveFileByCopying(from, to);
}

std::unexpected<Error> fileError(int code, std::string_view action, const std::filesystem::path& path)
{
    return unexpectedError(kFileErrorDomain, code,
        fmt::format("Cannot {} \"{}\": {}", action, path.string(), std::error_code(code, std::generic_category()).message()));
}

Expected<void> writeFileAtomically(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::filesystem::perms permissions)
{
    return writeFileAtomicallyInPieces(
        path,
        [bytes](const FilePieceWriter& write) -> Expected<void> {
            // A failed write is reported by writeFileAtomicallyInPieces(), with its error.
            (void)write(0, bytes);
            return {};
        },
        permissions);
}

Expected<void> writeFileAtomicallyInPieces(const std::filesystem::path& path,
    const std::function<Expected<void>(const FilePieceWriter&)>& writeContents, std::filesystem::perms permissions)
{
    auto name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return fileError(EINVAL, "write", path);
    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    auto temporary = TemporaryFile::create(folder, path);
    if (!temporary)
        return std::unexpected(temporary.error());
    int descriptor = temporary->descriptor().get();
    if (::fchmod(descriptor, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0)
        return fileError(errno, "set the permissions of", path);
    int writeError = 0;
    FilePieceWriter write = [descriptor, &writeError](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        if (writeError)
            return false;
        if (writeAllAt(descriptor, offset, bytes))
            return true;
        writeError = errno;
        return false;
    };
    auto written = writeContents(write);
    if (writeError)
        return fileError(writeError, "write", path);
    if (!written)
        return written;
    if (::fsync(descriptor) != 0)
        return fileError(errno, "flush", path);
    if (auto replaced = temporary->replace(folder, path); !replaced)
        return replaced;

    syncFolder(folder);
    return {};
}

Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view text)
{
    return writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void removeStaleTemporaryFiles(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (isTemporaryName(entries->path().filename().native()) && entries->is_regular_file(error))
            ::unlink(entries->path().c_str());
    }
}

void removeStaleTemporaryFilesOf(const std::filesystem::path& file)
{
    auto prefix = "." + file.filename().native() + std::string(kTemporaryMarker);
    std::error_code error;
    std::filesystem::directory_iterator entries(file.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto name = entries->path().filename().native();
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) && isTemporaryName(name)
            && entries->is_regular_file(error))
            ::unlink(entries->path().c_str());
    }
}

Expected<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& path)
{
    for (int number = 1; number <= kMaximumAttempts; ++number) {
        auto target = path;
        target += number == 1 ? std::string(kUnreadableFileSuffix) : fmt::format("{}.{}", kUnreadableFileSuffix, number);
        // Never over an existing file, even one that appeared since we looked.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EINVAL) {
            // A file system without that flag: a hard link refuses an existing name just as well.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                return target;
            }
        }
        if (errno != EEXIST)
            return fileError(errno, "move aside", path);
    }
    return fileError(EEXIST, "move aside", path);
}

Expected<std::filesystem::path> keepUnreadableFileAside(
    const std::filesystem::path& file, std::string_view contents, std::string_view reason)
{
    auto because = reason.empty() ? std::string() : fmt::format(" ({})", terminalSafe(reason));
    auto aside = moveUnreadableFileAside(file);
    if (!aside)
        fmt::print(stderr, "{} of {} could not be read{} and could not be kept aside: {}\n", contents,
            terminalSafe(file.string()), because, terminalSafe(aside.error().message));
    else
        fmt::print(stderr, "{} of {} could not be read{}; the file is kept as {}\n", contents,
            terminalSafe(file.string()), because, terminalSafe(aside->string()));
    return aside;
}

namespace {

    enum class PastTheLimit { Refuse, Stop };

    // A read given up meets the next part soon: a quit waits for no more of a large file than this.
    constexpr std::size_t kGivenUpReadPart = 1 << 20;

    // The bytes of a regular file, up to `limit`: a file that holds more, also one that grows
    // past it while it is read, is refused or cut there. With `isGivenUp`, read a part at a time.
    Expected<Data> readRegularFile(const std::filesystem::path& path, std::uint64_t limit, PastTheLimit past,
        const std::function<bool()>& isGivenUp = {})
    {
        // Non-blocking, so that opening a FIFO that no one writes returns at once.
        FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!descriptor.isValid())
            return fileError(errno, "open", path);

        struct stat status { };
        if (::fstat(descriptor.get(), &status) != 0)
            return fileError(errno, "read", path);
        if (S_ISDIR(status.st_mode))
            return fileError(EISDIR, "read", path);
        if (!S_ISREG(status.st_mode))
            return unexpectedError(kFileErrorDomain, EINVAL, fmt::format("Cannot read \"{}\": it is not a regular file", path.string()));
        auto tooLarge = [&] {
            return unexpectedError(kFileErrorDomain, EFBIG, fmt::format("Cannot read \"{}\": it is larger than {} bytes", path.string(), limit));
        };
        auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > limit && past == PastTheLimit::Refuse)
            return tooLarge();

        // The size is a hint only: the file may change while it is read. One byte more lets
        // the read that meets the end of the file (or the limit) do so without growing the buffer.
        Data bytes(static_cast<std::size_t>(std::min(size, limit)) + 1);
        std::size_t length = 0;
        while (true) {
            if (length == bytes.size())
                bytes.resize(bytes.size() + 64 * 1024);
            if (isGivenUp && isGivenUp())
                return unexpectedError(kFileErrorDomain, ECANCELED,
                    fmt::format("Cannot read \"{}\": its reader gave it up", path.string()));
            auto wanted = bytes.size() - length;
            if (isGivenUp)
                wanted = std::min(wanted, kGivenUpReadPart);
            auto count = ::read(descriptor.get(), bytes.data() + length, wanted);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return fileError(errno, "read", path);
            }
            if (count == 0)
                break;
            length += static_cast<std::size_t>(count);
            if (length > limit) {
                if (past == PastTheLimit::Refuse)
                    return tooLarge();
                length = static_cast<std::size_t>(limit);
                break;
            }
        }
        bytes.resize(length);
        return bytes;
    }

} // namespace

Expected<Data> readFile(const std::filesystem::path& path, std::uint64_t maximumSize)
{
    return readRegularFile(path, maximumSize, PastTheLimit::Refuse);
}

Expected<Data> readFile(
    const std::filesystem::path& path, std::uint64_t maximumSize, const std::function<bool()>& isGivenUp)
{
    return readRegularFile(path, maximumSize, PastTheLimit::Refuse, isGivenUp);
}

Expected<Data> readFileStart(const std::filesystem::path& path, std::size_t length)
{
    return readRegularFile(path, length, PastTheLimit::Stop);
}

Data bookmarkData(const std::filesystem::path& folder)
{
    const auto& text = folder.native();
    return Data(text.begin(), text.end());
}

std::optional<std::filesystem::path> resolveBookmarkData(std::span<const std::uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    std::filesystem::path folder(std::move(text));
    std::error_code error;
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder;
}

} // namespace platform
