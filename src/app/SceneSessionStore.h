#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Scene.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace vu {

// The windows' sessions between launches: each session's identifier and restoration activity in
// one property list, written atomically whenever a window saved its state or a session was
// discarded. Nothing on this desktop keeps window scenes, so the app does.
class SceneSessionStore {
public:
    static constexpr const char* kFileName = "SceneSessions.plist";

    explicit SceneSessionStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return m_file; }

    // The sessions kept; none when there is no file. A file that cannot be read is moved aside
    // (so nothing in it is lost) and reads as none.
    std::vector<std::shared_ptr<platform::SceneSession>> load() const;
    platform::Expected<void> save(const std::vector<std::shared_ptr<platform::SceneSession>>&) const;

private:
    std::filesystem::path m_file;
};

} // namespace vu
