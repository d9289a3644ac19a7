#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace vu::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes away. Tests use one as their data root so they never touch $HOME
// and can run side by side.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix = "vu-test");
    // One under `base` instead of the system's temporary folder.
    TemporaryFolder(std::string_view prefix, const std::filesystem::path& base);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A temporary folder on another file system than the system's temporary folder (the shared-memory
// one), for a move between the two that has to copy; none on a machine that has no such second one.
std::unique_ptr<TemporaryFolder> temporaryFolderOnAnotherFileSystem(std::string_view prefix = "vu-test");

// A fresh folder for the engine's website data stores that stays until the test process ends.
// The engine may still start a helper process for a store after its test is over (a page process
// made ready for the next page binds the store's folders into its sandbox); one whose folder has
// gone fails to start and takes the whole test process with it.
std::filesystem::path engineStoresFolder();

// Reads a whole file as bytes into a string; empty when it cannot be read.
std::string readFile(const std::filesystem::path&);
// Writes bytes to a file, creating its folder; returns false when that fails.
bool writeFile(const std::filesystem::path&, std::string_view contents);

} // namespace vu::test
