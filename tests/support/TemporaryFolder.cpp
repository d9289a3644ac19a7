/*
 * Makes uniquely named folders that delete themselves with their contents, and reads and writes
 * whole files as bytes. Only a folder that mkdtemp cannot create aborts the process; elsewhere
 * filesystem errors land in an error code instead of being thrown. The store folders are numbered
 * children of one static folder, so they outlive the test that asked for them.
 */
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vu::test {

namespace {

    std::filesystem::path systemTemporaryFolder()
    {
        std::error_code error;
        auto base = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::path("/tmp") : base;
    }

} // namespace

TemporaryFolder::TemporaryFolder(std::string_view prefix)
    : TemporaryFolder(prefix, systemTemporaryFolder())
{
}

TemporaryFolder::TemporaryFolder(std::string_view prefix, const std::filesystem::path& base)
{
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in the string itself, so the pattern must be writable and
    // holds the real path afterwards: the prefix vu-test under /tmp may give /tmp/vu-test-k3Zq9A.
    // It creates only this last folder, so the base has to exist.
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

std::unique_ptr<TemporaryFolder> temporaryFolderOnAnotherFileSystem(std::string_view prefix)
{
    const std::filesystem::path shared = "/dev/shm";
    struct stat sharedStatus {};
    struct stat temporaryStatus {};
    if (::stat(shared.c_str(), &sharedStatus) != 0 || ::access(shared.c_str(), W_OK) != 0
        || ::stat(systemTemporaryFolder().c_str(), &temporaryStatus) != 0 || sharedStatus.st_dev == temporaryStatus.st_dev)
        return nullptr;
    return std::make_unique<TemporaryFolder>(prefix, shared);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path engineStoresFolder()
{
    static const TemporaryFolder stores("vu-test-stores");
    static int next = 0;
    auto folder = stores / std::to_string(next++);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
}

bool writeFile(const std::filesystem::path& path, std::string_view contents)
{
    // An error here is dropped: if the folder is really missing, the stream fails to open and the
    // function returns false.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(stream);
}

} // namespace vu::test
