/*
 * Reads and writes extended attributes through the "l" calls, which act on a symbolic link itself
 * instead of its target. A read gives nothing on failure, whatever the cause, while a write
 * reports its errno.
 */
#include "platform/foundation/ExtendedAttributes.h"

#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <string>
#include <sys/xattr.h>

namespace platform {

std::optional<std::string> extendedAttribute(const std::filesystem::path& path, std::string_view name)
{
    std::string key(name);
    // The value may change between asking its size and reading it: ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto size = ::lgetxattr(path.c_str(), key.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        auto read = ::lgetxattr(path.c_str(), key.c_str(), value.data(), value.size());
        if (read >= 0) {
            // The value may have shrunk since its size was asked, so the string is cut to what was
            // read.
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        // ERANGE means that the value outgrew the buffer; only that is worth another attempt.
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

Expected<void> setExtendedAttribute(const std::filesystem::path& path, std::string_view name, std::string_view value)
{
    std::string key(name);
    if (::lsetxattr(path.c_str(), key.c_str(), value.data(), value.size(), 0) != 0)
        return fileError(errno, "set an attribute of", path);
    return {};
}

} // namespace platform
