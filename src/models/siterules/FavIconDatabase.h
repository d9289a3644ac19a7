#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
class Timer;
class URL;
}

namespace vu {

class User;

// The icons of web pages on disk, one folder per user: "FavIconsDatabase/<user>" in the Caches
// folder. An icon is filed under a key of its address's host and first two path pieces, as the
// SHA-256 of that key (so addresses that share them share one icon, and no address can name a
// file outside the folder). The index "index.plist" keeps each file's last use; beyond 500
// icons the least recently used go, at most 50 per store; it is written 5 seconds after the
// first change. Main loop only.
class FavIconDatabase {
public:
    static constexpr std::string_view kFolderName = "FavIconsDatabase";
    static constexpr std::string_view kIndexFileName = "index.plist";
    static constexpr std::size_t kMaxNumberIcons = 500;
    static constexpr int kMaxEvictionsPerStore = 50;
    static constexpr double kSaveDelay = 5.0;

    // The user's database, made on first use and kept for the process (one per cache folder).
    static FavIconDatabase& forUser(const User&);

    // A database in the folder (made when missing); without a folder every call does nothing.
    explicit FavIconDatabase(std::optional<std::filesystem::path> folder);
    ~FavIconDatabase();
    FavIconDatabase(const FavIconDatabase&) = delete;
    FavIconDatabase& operator=(const FavIconDatabase&) = delete;

    // The key of an address: the host and the first two pieces of its path, joined by ".", cut
    // before a "@", in lower case.
    static std::string iconKey(const platform::URL&);
    // The file name and index key: the key's SHA-256 in hex, then ".db".
    static std::string iconFileName(const platform::URL&);

    // The stored icon; reading it counts as a use but keeps its age.
    std::shared_ptr<platform::Image> icon(const std::optional<platform::URL>&);
    // Seconds since the icon was stored.
    std::optional<double> iconAge(const std::optional<platform::URL>&) const;
    // Stores the picture, as JPEG at quality 0.5 (PNG when that gives nothing); none removes it.
    void storeImage(const std::shared_ptr<platform::Image>&, const platform::URL&);
    void storeIcon(const platform::Data& encoded, const platform::URL&);
    // Takes its own copy of the name, which may be a key of the index it erases.
    void removeIcon(std::string fileName);
    void loadIndex();

    const std::map<std::string, double>& index() const { return m_icons; }
    bool hasPendingSave() const { return m_saveTimer != nullptr; }
    const std::optional<std::filesystem::path>& folder() const { return m_basePath; }

private:
    void scheduleSave();
    void saveIndex();

    std::map<std::string, double> m_icons;
    std::unique_ptr<platform::Timer> m_saveTimer;
    std::optional<std::filesystem::path> m_basePath;
};

} // namespace vu
