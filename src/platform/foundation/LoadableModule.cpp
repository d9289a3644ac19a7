/*
 * Finds a backend module's shared library beside the running program, loads it and hands out the
 * object its entry point returns. A lookup by name goes from the executable's path through the
 * folder search to one process-wide table, while a lookup by file goes straight to that table. The
 * table holds one mutex through the whole load, so threads asking for the same object at once run
 * its entry point one after another, and later ones get the stored pointer. Failures come back as
 * errors numbered 1 to 4 and are not stored, so the next call tries again.
 */
#include "platform/foundation/LoadableModule.h"

#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <dlfcn.h>

namespace platform {

namespace {

constexpr int kBuildFolderLevels = 3;

bool holdsFile(const std::filesystem::path& folder, std::string_view fileName)
{
    // With the error code, a missing or unreadable folder counts as not holding the file instead
    // of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(folder / fileName, error);
}

using EntryPoint = void* (*)();

// The entry objects by module file and entry point, each looked up once per process.
class LoadedModules {
public:
    Expected<void*> entryObject(const std::filesystem::path& file, const char* entryPoint)
    {
        std::lock_guard lock(m_mutex);
        // The path is compared as text, so two spellings of one file get separate entries.
        auto key = std::make_pair(file.string(), std::string(entryPoint));
        if (auto found = m_objects.find(key); found != m_objects.end())
            return found->second;
        // Loaded for good (RTLD_NODELETE) and with its own symbols first, so that the module's
        // copies of shared code never stand in for the program's or another module's.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return unexpectedError(std::string(LoadableModule::kErrorDomain), 1, dlerror());
        auto* entry = reinterpret_cast<EntryPoint>(dlsym(handle, entryPoint));
        // The handle's count goes back down; RTLD_NODELETE keeps the module mapped.
        dlclose(handle);
        // Recorded before the entry point is checked: the library stays mapped even when the call
        // then fails with error 2 or 3.
        m_loadedNames.insert(file.filename().string());
        if (!entry)
            return unexpectedError(std::string(LoadableModule::kErrorDomain), 2,
                file.filename().string() + " has no entry point " + entryPoint);
        // Runs with m_mutex held, so an entry point must not ask for another module or call
        // isLoaded(), which would lock the same mutex again.
        auto* object = entry();
        if (!object)
            return unexpectedError(std::string(LoadableModule::kErrorDomain), 3,
                file.filename().string() + " could not start its backend");
        m_objects.emplace(std::move(key), object);
        return object;
    }

    bool isLoaded(const std::string& fileName)
    {
        std::lock_guard lock(m_mutex);
        return m_loadedNames.contains(fileName);
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, void*> m_objects;
    std::set<std::string> m_loadedNames;
};

LoadedModules& loadedModules()
{
    static LoadedModules modules;
    return modules;
}

} // namespace

std::optional<std::filesystem::path> findFolderBesideExecutable(const std::filesystem::path& executable,
    std::string_view installedFolder, std::string_view buildFolder, std::string_view fileName)
{
    auto folder = executable.parent_path();
    if (auto installed = folder.parent_path() / installedFolder; holdsFile(installed, fileName))
        return installed;
    // For /b/tests/unit/prog this tries /b/tests/unit, /b/tests and then /b. A relative path ends
    // earlier, once its parent is empty.
    for (int level = 0; level < kBuildFolderLevels && !folder.empty(); ++level, folder = folder.parent_path()) {
        if (holdsFile(folder / buildFolder, fileName))
            return folder / buildFolder;
        // The root is its own parent, so going on would only test it again.
        if (folder == folder.parent_path())
            break;
    }
    return std::nullopt;
}

std::filesystem::path runningExecutable()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string LoadableModule::fileName(std::string_view name) { return std::string(name) + ".so"; }

Expected<void*> LoadableModule::entryObject(std::string_view name, const char* entryPoint)
{
    auto file = fileName(name);
    static const auto s_executable = runningExecutable();
    auto folder = findFolderBesideExecutable(s_executable, kInstalledFolder, kBuildFolder, file);
    if (!folder) {
        return unexpectedError(std::string(kErrorDomain), 4,
            "the module " + file + " was not found beside " + s_executable.string());
    }
    return entryObjectFromFile(*folder / file, entryPoint);
}

bool LoadableModule::isLoaded(std::string_view name) { return loadedModules().isLoaded(fileName(name)); }

Expected<void*> LoadableModule::entryObjectFromFile(const std::filesystem::path& file, const char* entryPoint)
{
    return loadedModules().entryObject(file, entryPoint);
}

} // namespace platform
