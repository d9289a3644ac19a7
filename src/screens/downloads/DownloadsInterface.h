#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace platform {
class ViewController;
}

namespace vu {

class User;

// The screens of later subsystems that the downloads browser opens; each is set once at start by
// the subsystem that makes it. While one is unset its button opens nothing.
struct DownloadsScreenMakers {
    // The list of the user's download rules, among the settings list panels.
    std::function<std::shared_ptr<platform::ViewController>(User&)> downloadRules;
    // Mails the file as an attachment through the desktop's mail program (export, import and mail).
    std::function<void(User&, const std::filesystem::path& file)> mailFile;
};
DownloadsScreenMakers& downloadsScreenMakers();

// Sets the downloads browser as the downloads command's screen and as the screen of the settings
// row "DownloadManagerViewController"; the app calls it once at start.
void installDownloadsInterface();

} // namespace vu
