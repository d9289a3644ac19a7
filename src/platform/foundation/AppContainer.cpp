/*
 * Works out the app's folders from one root and creates them for their owner alone. The folder
 * accessors append to root(), which returns the path stored by setRoot() or else derives one from
 * the environment at each call, so a changed root shows at the next call. The stored path is
 * shared between threads and read and written under a mutex. The accessors build paths without
 * touching the disk; prepare() makes the folders, so it has to run before files are written there.
 * The downloads folder is not among those it makes.
 */
#include "platform/foundation/AppContainer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fmt/core.h>
#include <fmt/std.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    constexpr const char* kAppContainerErrorDomain = "AppContainer";
    constexpr const char* kFolderName = "vureduvaraz";
    constexpr const char* kDownloadsFolderName = "VuredUvaraz";

    std::mutex s_rootMutex;
    // Empty while no root has been chosen; root() and downloadsFolder() both test for that.
    std::filesystem::path s_root;

    std::filesystem::path homeFolder()
    {
        // A HOME that is set but empty counts as unset, or the root would become a relative path.
        if (const char* home = std::getenv("HOME"); home && *home)
            return home;
        // getpwuid() answers from storage that a later call may overwrite, so the folder is copied
        // into a path at once.
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            return entry->pw_dir;
        return "/tmp";
    }

    std::filesystem::path defaultRoot()
    {
        // A relative path is accepted here, unlike in XDG_DATA_HOME; root() resolves it against
        // the current folder.
        if (const char* root = std::getenv("VUREDUVARAZ_DATA_ROOT"); root && *root)
            return std::filesystem::path(root);
        // XDG base directories ignore a relative XDG_DATA_HOME.
        if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/')
            return std::filesystem::path(dataHome) / kFolderName;
        return homeFolder() / ".local/share" / kFolderName;
    }

    std::filesystem::path absolutePath(const std::filesystem::path& path)
    {
        std::error_code error;
        auto result = std::filesystem::absolute(path, error);
        // The clean-up works on the text alone: "/data/a/../b" becomes "/data/b" without symbolic
        // links being followed. When the current folder cannot be found, the path comes back as
        // given.
        return error ? path : result.lexically_normal();
    }

    Expected<void> createFolder(const std::filesystem::path& folder)
    {
        std::error_code error;
        // A folder that already exists is no error, and missing parents are made on the way.
        std::filesystem::create_directories(folder, error);
        if (error)
            return unexpectedError(kAppContainerErrorDomain, error.value(),
                fmt::format("Cannot create the folder {}: {}", folder, error.message()));
        return {};
    }

    // A folder of the app's own, made by an earlier version with the default mode, is made private.
    Expected<void> createPrivateFolder(const std::filesystem::path& folder)
    {
        if (auto created = createFolder(folder); !created)
            return created;
        // The mode is set on its own because creating leaves an existing folder's mode alone.
        // errno is saved first, since building the message may change it.
        if (::chmod(folder.c_str(), S_IRWXU) != 0) {
            int code = errno;
            return unexpectedError(kAppContainerErrorDomain, code,
                fmt::format("Cannot make the folder {} private: {}", folder, std::generic_category().message(code)));
        }
        return {};
    }

} // namespace

void AppContainer::setRoot(const std::filesystem::path& root)
{
    // Resolving at this point fixes the root, so a later change of the current folder does not
    // move it.
    auto resolved = root.empty() ? std::filesystem::path() : absolutePath(root);
    std::lock_guard lock(s_rootMutex);
    s_root = std::move(resolved);
}

std::filesystem::path AppContainer::root()
{
    {
        std::lock_guard lock(s_rootMutex);
        if (!s_root.empty())
            return s_root;
    }
    return absolutePath(defaultRoot());
}

std::filesystem::path AppContainer::documentsFolder() { return root() / "Documents"; }

std::filesystem::path AppContainer::libraryFolder() { return root() / "Library"; }

std::filesystem::path AppContainer::cachesFolder() { return libraryFolder() / "Caches"; }

std::filesystem::path AppContainer::preferencesFolder() { return libraryFolder() / "Preferences"; }

std::filesystem::path AppContainer::temporaryFolder() { return root() / "tmp"; }

std::filesystem::path AppContainer::downloadsFolder()
{
    bool rootWasChosen = false;
    {
        std::lock_guard lock(s_rootMutex);
        rootWasChosen = !s_root.empty();
    }
    if (const char* root = std::getenv("VUREDUVARAZ_DATA_ROOT"); root && *root)
        rootWasChosen = true;
    // The environment variable counts as a choice even when setRoot() was not called. Without a
    // choice, and without a download folder on the desktop, the result is still the folder inside
    // the root.
    if (!rootWasChosen) {
        if (auto desktop = downloadFolder())
            return absolutePath(*desktop / kDownloadsFolderName);
    }
    return root() / "Downloads";
}

std::optional<std::filesystem::path> AppContainer::appGroupContainer(std::string_view groupIdentifier)
{
    auto identifier = Bundle::appGroupIdentifier();
    if (groupIdentifier != identifier)
        return std::nullopt;
    return root() / "AppGroup" / identifier;
}

Expected<void> AppContainer::prepare()
{
    // Whatever the process creates from now on is its owner's alone: the stores' files, and the
    // web engine's databases too, which its processes (started by this one) create themselves.
    ::umask(S_IRWXG | S_IRWXO);
    auto rootFolder = root();
    // mkdir() below makes a single level, so the parents have to exist first.
    if (auto created = createFolder(rootFolder.parent_path()); !created)
        return created;
    // The root holds the users' data, cookies and keychain: for the owner's eyes only. A folder
    // that already exists keeps its mode, since --data-root may name a folder of the user's.
    if (::mkdir(rootFolder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        int code = errno;
        return unexpectedError(kAppContainerErrorDomain, code,
            fmt::format("Cannot create the folder {}: {}", rootFolder, std::generic_category().message(code)));
    }
    // Asking for the app's own group gives a path, which the list below dereferences.
    auto appGroup = appGroupContainer(Bundle::appGroupIdentifier());
    // Both AppGroup and the group's folder are listed, because a parent made on the way to its
    // child would not have its mode corrected. The first failure ends the loop and leaves the
    // folders made so far.
    for (const auto& folder : { documentsFolder(), libraryFolder(), cachesFolder(), preferencesFolder(),
             temporaryFolder(), appGroup->parent_path(), *appGroup }) {
        if (auto created = createPrivateFolder(folder); !created)
            return created;
    }
    return {};
}

} // namespace platform
