/*
 * Works out the app's folders from a set of system folders given at construction, creating
 * subfolders when they are asked for. Each getter starts from a system folder, appends a fixed
 * name or user ID, and gives nothing when its base is missing. Some results are kept in members
 * and returned directly on later calls, others are checked on disk each time. The process-wide
 * instance sits in a replaceable slot, which lets another set of system folders take over.
 */
#include "foundation/storage/StorageManager.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"

#include <array>
#include <mutex>
#include <string>
#include <system_error>

namespace vu {

namespace {

std::unique_ptr<StorageManager>& sharedStorageManagerSlot()
{
    static std::unique_ptr<StorageManager> s_shared;
    return s_shared;
}

// Declared ahead because shared() needs it; the definition is in the reopened unnamed namespace at
// the end.
StorageManager::SystemFolders systemFoldersFromDataRoot();

// Folder creation failures are not reported: the caller gets the URL all the same and
// the first write into it tells.
void createFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
}

// An error counts as absent, which leads the callers to try creating the folder.
bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Looks at the direct entries only, by name; a matching folder goes with all its contents. The
// folder itself stays.
void removeEntries(const std::filesystem::path& folder, auto&& shouldRemove)
{
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    if (error)
        return;
    for (const auto& entry : iterator) {
        if (!shouldRemove(entry.path().filename().string()))
            continue;
        // A separate error for each entry, so that one that cannot be removed does not stop the
        // rest.
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

} // namespace

StorageManager& StorageManager::shared()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The slot is already filled when resetShared() ran before the first call; that instance
        // is then kept.
        if (!sharedStorageManagerSlot())
            sharedStorageManagerSlot() = std::make_unique<StorageManager>(systemFoldersFromDataRoot());
    });
    return *sharedStorageManagerSlot();
}

// Destroys the previous instance, so references obtained from shared() earlier must not be used
// afterwards. The slot has no lock of its own: call_once covers only the first creation.
void StorageManager::resetShared(SystemFolders folders)
{
    sharedStorageManagerSlot() = std::make_unique<StorageManager>(std::move(folders));
}

StorageManager::StorageManager(SystemFolders folders)
    : m_system(std::move(folders))
{
}

StorageManager::Folder StorageManager::documentsFolder()
{
    if (!m_documentsFolder)
        m_documentsFolder = m_system.documents;
    return m_documentsFolder;
}

StorageManager::Folder StorageManager::usersFolder()
{
    if (m_usersFolder)
        return m_usersFolder;
    auto documents = documentsFolder();
    if (!documents)
        return std::nullopt;
    // The path is remembered before the folder is known to exist. Creation is tried only on this
    // first call; later calls return the path without looking at the disk.
    m_usersFolder = *documents / kUsersFolderName;
    if (!pathExists(*m_usersFolder))
        createFolder(*m_usersFolder);
    return m_usersFolder;
}

StorageManager::Folder StorageManager::languagesFolder()
{
    auto documents = documentsFolder();
    if (!documents)
        return std::nullopt;
    auto folder = *documents / kLanguagesFolderName;
    // Nothing is remembered here, so a folder deleted in the meantime is made again on the next
    // call.
    if (!pathExists(folder))
        createFolder(folder);
    return folder;
}

StorageManager::Folder StorageManager::appGroupDownloadsFolder()
{
    if (m_downloadsAppGroupFolder)
        return m_downloadsAppGroupFolder;
    auto container = appGroupContainer();
    if (!container)
        return std::nullopt;
    m_downloadsAppGroupFolder = *container / kFileProviderFolderName;
    if (!pathExists(*m_downloadsAppGroupFolder))
        createFolder(*m_downloadsAppGroupFolder);
    return m_downloadsAppGroupFolder;
}

// Without a system downloads folder the documents folder itself is returned, with no subfolder
// appended.
StorageManager::Folder StorageManager::sharedDownloadsFolder()
{
    if (!m_system.downloads)
        return documentsFolder();
    auto folder = *m_system.downloads / kSharedDownloadsFolderName;
    if (!pathExists(folder))
        createFolder(folder);
    return folder;
}

// The place depends on the system: for user "u1" it is "u1" directly below the downloads folder
// where there is one, otherwise a fixed-name subfolder of "u1" in the users folder. Without a user
// there is no private folder.
StorageManager::Folder StorageManager::privateDownloadsFolder(std::optional<std::string_view> userID)
{
    if (!userID)
        return std::nullopt;
    if (m_system.downloads) {
        auto folder = *m_system.downloads / *userID;
        if (!pathExists(folder))
            createFolder(folder);
        return folder;
    }
    auto users = shared().usersFolder();
    if (!users)
        return std::nullopt;
    auto folder = *users / *userID / kPrivateDownloadsFolderName;
    if (!pathExists(folder))
        createFolder(folder);
    return folder;
}

StorageManager::Folder StorageManager::temporaryFolder()
{
    if (!m_temporaryFolder)
        m_temporaryFolder = m_system.temporary;
    return m_temporaryFolder;
}

StorageManager::Folder StorageManager::temporaryLocalFolder()
{
    if (m_temporaryLocalFolder)
        return m_temporaryLocalFolder;
    auto temporary = temporaryFolder();
    if (!temporary)
        return std::nullopt;
    m_temporaryLocalFolder = *temporary / kInternalFolderName;
    // No check beforehand is needed, as create_directories leaves an existing folder alone.
    createFolder(*m_temporaryLocalFolder);
    return m_temporaryLocalFolder;
}

StorageManager::Folder StorageManager::cacheFolder()
{
    if (!m_cacheFolder)
        m_cacheFolder = m_system.caches;
    return m_cacheFolder;
}

StorageManager::Folder StorageManager::appGroupContainer()
{
    return m_system.appGroupContainer;
}

bool StorageManager::isInAppContainer(const platform::URL& url)
{
    const std::array<Folder, 4> folders { appGroupContainer(), documentsFolder(), m_system.library, temporaryFolder() };
    for (const auto& folder : folders) {
        if (!folder)
            continue;
        // Folder URLs end in a slash, so "Documents2" is not inside "Documents".
        auto prefix = platform::URL::fileURLWithPath(folder->string(), true).absoluteString();
        if (url.absoluteString().starts_with(prefix))
            return true;
    }
    return false;
}

// Empties the internal temporary folder completely, but in the surrounding temporary folder
// removes only entries with the two known prefixes: "PrintPreview1" goes, "Other" stays. The
// internal folder is created first if it was missing.
void StorageManager::removeTemporaryFiles()
{
    if (auto internal = temporaryLocalFolder())
        removeEntries(*internal, [](const std::string&) { return true; });
    if (auto temporary = temporaryFolder()) {
        removeEntries(*temporary, [](const std::string& name) {
            return name.starts_with("BlobRegistryFiles-") || name.starts_with("PrintPreview");
        });
    }
}

namespace {

StorageManager::SystemFolders systemFoldersFromDataRoot()
{
    using platform::AppContainer;
    // Designated initializers have to follow the order in which SystemFolders declares its
    // members, so a reordering there must be repeated here.
    return {
        .documents = AppContainer::documentsFolder(),
        .library = AppContainer::libraryFolder(),
        .caches = AppContainer::cachesFolder(),
        .temporary = AppContainer::temporaryFolder(),
        .appGroupContainer = AppContainer::appGroupContainer(platform::Bundle::appGroupIdentifier()),
        .downloads = AppContainer::downloadsFolder(),
    };
}

} // namespace

} // namespace vu
