#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The stand-in for the cloud drive's ubiquity container: a folder that a sync client of the
// user (Nextcloud, Syncthing, a WebDAV mount) keeps in step between machines. The user picks
// it; the choice is the one standard default "iCloudSyncFolder". Without a chosen folder that
// exists there is no container and no signed-in identity.
//
// File coordination is an advisory lock (flock) on the folder that holds the item: shared
// while reading, exclusive while writing, deleting or moving, so two processes of this device
// never see half a file. Every write is atomic (a hidden temporary file in the same folder,
// then a rename) and stamps the file with the current clock's time, which the sync clients
// carry to the other machines as the file's modification date.
//
// Everything here blocks: call it on the worker pool, except the setting itself.
class CloudContainer {
public:
    static constexpr std::string_view kSyncFolderKey = "iCloudSyncFolder";
    // Posted on the default center (no object) when the chosen folder changes.
    static constexpr std::string_view kIdentityDidChangeNotification = "NSUbiquityIdentityDidChangeNotification";

    // The chosen folder, or nothing.
    static std::optional<std::filesystem::path> syncFolder();
    // Stores the choice (nothing clears it) and posts the identity change when it differs.
    static void setSyncFolder(const std::optional<std::filesystem::path>&);
    // Whether a folder is chosen: the identity token of the stand-in.
    static bool hasIdentity() { return syncFolder().has_value(); }
    // The container: the chosen folder when it exists as a folder, else nothing.
    static std::optional<std::filesystem::path> containerURL();

    // Coordinated reads under a shared lock.
    static Expected<Data> readItem(const std::filesystem::path&);
    static std::optional<Date> modificationDate(const std::filesystem::path&);
    // Coordinated changes under an exclusive lock. The write is atomic and stamps the file
    // with `modificationDate`.
    static Expected<void> writeItem(const std::filesystem::path&, std::span<const std::uint8_t>, Date modificationDate);
    static Expected<void> removeItem(const std::filesystem::path&);
    static Expected<void> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

    // Files whose names begin with "." are the atomic writes' temporaries and the sync
    // clients' own bookkeeping; they are never container items.
    static bool isItemName(std::string_view);
};

} // namespace platform
