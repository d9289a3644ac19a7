#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vu {

// The two files the tab session keeps beside each tab record in its folder: the tab's saved
// interaction state (id + ".state") and its snapshot (id + ".jpg"). Only an id that is one
// plain file-name component names files, so no record reaches outside the folder. Every
// write is atomic, and a write whose bytes equal what the file holds (as last written here,
// else as read) is skipped: a pane that saves a thousand tabs after one change rewrites one file.
// Failures are silent; without a folder nothing is read or written.
class TabFiles {
public:
    static constexpr std::string_view kStateExtension = ".state";
    static constexpr std::string_view kSnapshotExtension = ".jpg";

    using Ids = std::unordered_set<std::string>;

    explicit TabFiles(std::optional<std::filesystem::path> folder);

    const std::optional<std::filesystem::path>& folder() const { return m_folder; }

    // Not empty, not "." or "..", and without "/" or NUL.
    static bool isFileName(std::string_view id);

    // False when the file could not be written (it may be tried again); true also without a folder.
    bool writeState(std::string_view id, std::span<const std::uint8_t>);
    bool writeSnapshot(std::string_view id, std::span<const std::uint8_t> jpeg);
    std::optional<platform::Data> state(std::string_view id) const;
    std::optional<platform::Data> snapshot(std::string_view id) const;
    // Where the tab's snapshot is kept (whether or not there is one); nothing for an id that
    // names no file.
    std::optional<std::filesystem::path> snapshotFile(std::string_view id) const { return file(id, kSnapshotExtension); }

    // Copies the snapshot, then the state, of one tab to another id; a missing file is skipped.
    void copy(std::string_view fromId, std::string_view toId);
    // Moves a tab's snapshot, then its state, from another folder into this one.
    void moveFrom(const std::filesystem::path& folder, std::string_view id);
    // Removes every state and snapshot whose id is not among `keep` and not named in a list of
    // this folder that was kept aside as unreadable; other files stay.
    void removeAllExcept(const Ids& keep);

private:
    std::optional<std::filesystem::path> file(std::string_view id, std::string_view extension) const;
    bool write(std::string_view id, std::string_view extension, std::span<const std::uint8_t>);
    std::optional<platform::Data> read(std::string_view id, std::string_view extension) const;

    std::optional<std::filesystem::path> m_folder;
    // File name to the digest of the bytes last written under it.
    std::unordered_map<std::string, platform::Data> m_written;
};

} // namespace vu
