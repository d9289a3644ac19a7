#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/core.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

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
        // Closes now so that a failing close (a late write error on some file systems) is seen.
        int close() { return ::close(std::exchange(m_descriptor, -1)); }

    private:
        int m_descriptor;
    };

    // The temporary file of an atomic write: removed when it goes away unless it was renamed
    // into place.
    class TemporaryFile {
    public:
        TemporaryFile(std::string path, int descriptor)
            : m_path(std::move(path))
            , m_descriptor(descriptor)
        {
        }
        ~TemporaryFile()
        {
            if (m_descriptor.isValid())
                m_descriptor.close();
            if (!m_isCommitted)
                ::unlink(m_path.c_str());
        }
        TemporaryFile(const TemporaryFile&) = delete;
        TemporaryFile& operator=(const TemporaryFile&) = delete;

        const std::string& path() const { return m_path; }
        FileDescriptor& descriptor() { return m_descriptor; }
        void commit() { m_isCommitted = true; }

    private:
        std::string m_path;
        FileDescriptor m_descriptor;
        bool m_isCommitted { false };
    };

    bool writeAll(int descriptor, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            auto written = ::write(descriptor, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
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

std::unexpected<Error> fileError(int code, std::string_view action, const std::filesystem::path& path)
{
    return unexpectedError(kFileErrorDomain, code,
        fmt::format("Cannot {} \"{}\": {}", action, path.string(), std::error_code(code, std::generic_category()).message()));
}

Expected<void> writeFileAtomically(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::filesystem::perms permissions)
{
    auto name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return fileError(EINVAL, "write", path);
    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    // Hidden and in the same folder, so that the rename never crosses file systems.
    std::string pattern = (folder / fmt::format(".{}.tmp-XXXXXX", name.native())).native();
    int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return fileError(errno, "create a temporary file for", path);
    TemporaryFile temporary(std::move(pattern), descriptor);

    if (::fchmod(descriptor, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0)
        return fileError(errno, "set the permissions of", path);
    if (!writeAll(descriptor, bytes))
        return fileError(errno, "write", path);
    if (::fsync(descriptor) != 0)
        return fileError(errno, "flush", path);
    if (temporary.descriptor().close() != 0)
        return fileError(errno, "write", path);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        return fileError(errno, "replace", path);
    temporary.commit();

    syncFolder(folder);
    return {};
}

Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view text)
{
    return writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Expected<Data> readFile(const std::filesystem::path& path)
{
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isValid())
        return fileError(errno, "open", path);

    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0)
        return fileError(errno, "read", path);
    if (S_ISDIR(status.st_mode))
        return fileError(EISDIR, "read", path);

    // The size is a hint only: the file may change while it is read. One byte more lets
    // the read that meets the end of the file do so without growing the buffer.
    Data bytes(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 1);
    std::size_t length = 0;
    while (true) {
        if (length == bytes.size())
            bytes.resize(bytes.size() + 64 * 1024);
        auto count = ::read(descriptor.get(), bytes.data() + length, bytes.size() - length);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fileError(errno, "read", path);
        }
        if (count == 0)
            break;
        length += static_cast<std::size_t>(count);
    }
    bytes.resize(length);
    return bytes;
}

} // namespace platform
