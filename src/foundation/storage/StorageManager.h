#pragma once

#include "platform/foundation/URL.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vu {

// Names every folder the app keeps files in, and creates the ones the app owns the first
// time they are asked for. One instance per process; tests point it at a temporary root.
class StorageManager {
public:
    using Folder = std::optional<std::filesystem::path>;

    // What the platform provides; any of them may be missing.
    struct SystemFolders {
        Folder documents;
        Folder library;
        Folder caches;
        Folder temporary;
        Folder appGroupContainer;
        // The person's downloads; without it they stay in the documents folder's layout
        // (".Users/<id>/downloads" and the documents folder itself).
        Folder downloads;
    };

    static constexpr std::string_view kUsersFolderName = ".Users";
    static constexpr std::string_view kLanguagesFolderName = ".Languages";
    static constexpr std::string_view kInternalFolderName = "internal";
    static constexpr std::string_view kFileProviderFolderName = "File Provider Storage";
    static constexpr std::string_view kPrivateDownloadsFolderName = "downloads";
    static constexpr std::string_view kSharedDownloadsFolderName = "Shared";

    // The process-wide instance, made on first use from the app's data root.
    static StorageManager& shared();
    // Replaces the process-wide instance (tests: a temporary root); all caches start empty.
    static void resetShared(SystemFolders);

    explicit StorageManager(SystemFolders);
    virtual ~StorageManager() = default;
    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    virtual Folder documentsFolder();
    virtual Folder usersFolder();
    virtual Folder languagesFolder();
    virtual Folder appGroupDownloadsFolder();
    // The downloads of the user that shares them with the others (sharing mode 1): "Shared" in
    // the downloads folder, else the documents folder. Created when missing.
    virtual Folder sharedDownloadsFolder();
    // A user's own downloads (mode 0): the downloads folder's subfolder named by the user id,
    // else ".Users/<id>/downloads". Created when missing; nothing without an id.
    virtual Folder privateDownloadsFolder(std::optional<std::string_view> userID);
    virtual Folder temporaryFolder();
    virtual Folder temporaryLocalFolder();
    virtual Folder cacheFolder();
    virtual Folder appGroupContainer();
    // Whether the URL's text begins with that of one of the app's own folders (a plain
    // text comparison: links are not resolved).
    virtual bool isInAppContainer(const platform::URL&);
    // Empties the internal temporary folder and removes the web engine's leftovers from
    // the temporary folder; everything else there is left alone.
    virtual void removeTemporaryFiles();

private:
    SystemFolders m_system;
    Folder m_documentsFolder;
    Folder m_usersFolder;
    Folder m_temporaryFolder;
    Folder m_temporaryLocalFolder;
    Folder m_cacheFolder;
    Folder m_downloadsAppGroupFolder;
};

} // namespace vu
