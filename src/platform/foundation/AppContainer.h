#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The app's data root and the folders inside it that the app keeps its files in:
//   Documents/  Library/  Library/Caches/  Library/Preferences/  tmp/  AppGroup/<group id>/
// The root is, unless set: $VUREDUVARAZ_DATA_ROOT, else $XDG_DATA_HOME/vureduvaraz, else
// ~/.local/share/vureduvaraz. The app sets it from --data-root before anything else runs;
// a test points it at a temporary folder, so several profiles and tests run side by side.
class AppContainer {
public:
    // Points every accessor at this folder (made absolute); an empty path goes back to the default.
    static void setRoot(const std::filesystem::path&);
    static std::filesystem::path root();

    static std::filesystem::path documentsFolder();
    static std::filesystem::path libraryFolder();
    static std::filesystem::path cachesFolder();
    static std::filesystem::path preferencesFolder();
    static std::filesystem::path temporaryFolder();
    // Where the person's downloads go: "VuredUvaraz" in the desktop's download folder, as other
    // browsers keep theirs there; inside the root ("Downloads") when a root was chosen (with
    // setRoot or $VUREDUVARAZ_DATA_ROOT), so that profiles and tests keep to their own folder.
    static std::filesystem::path downloadsFolder();
    // The container of an app group the app belongs to (Bundle::appGroupIdentifier()); nothing
    // for any other group.
    static std::optional<std::filesystem::path> appGroupContainer(std::string_view groupIdentifier);

    // Creates the root (readable by its owner only) and the folders inside it (0700, also when an
    // earlier run made them with another mode), and sets the process's file mode mask so that
    // every file and folder it or the engine's processes create from then on is private.
    static Expected<void> prepare();
};

} // namespace platform
