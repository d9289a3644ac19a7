#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class WebView;
}

namespace vu {

class User;

// The one way the app picks a free name in a folder: the name made one safe path component
// (fileSystemName), else its numbered forms "name.2.ext", "name.3.ext", ... The first that no
// file or folder bears and that `isTakenAlso` (when given) does not claim.
std::filesystem::path freeFilePath(const std::filesystem::path& folder, std::string_view fileName,
    const std::function<bool(const std::string&)>& isTakenAlso = {});

// What the window asks of the download engine and of the user's Dropbox account, which come
// later. Until they are installed the window does without them: a download starts as a
// download of the tab's web view (the engine's own, handed to the tab's services like any page
// download), a saved file is written into the user's downloads folder, and Dropbox answers that
// it is not available.
class WindowFileServices {
public:
    using Completion = std::function<void(std::optional<std::string> errorText)>;

    virtual ~WindowFileServices() = default;

    // The installed services (borrowed), else the window's own answers.
    static WindowFileServices& current();
    static void setCurrent(WindowFileServices*);

    virtual void downloadURL(User&, const platform::URL&, const std::optional<std::string>& fileName,
        const std::optional<platform::URL>& referrer, platform::WebView*);
    // Stores the bytes among the user's downloads under the name (another free name when it is
    // taken); the completion gets the error text, nothing on success.
    virtual void importFile(User&, const platform::Data&, const std::optional<platform::URL>& source,
        const std::string& fileName, Completion);
    virtual void uploadToDropbox(User&, const platform::Data&, const std::string& fileName, Completion);
};

} // namespace vu
