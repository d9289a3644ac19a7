// The download engine's answer to the files a window is handed.

#include "app/AppFileImporter.h"

#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

// The file given is the one the downloads take in (the app's copy of a file from outside, which the
// window removes once answered); the person decides under its own name whether to save or show it.
void AppFileImporter::offerImportedFile(User& user, const std::filesystem::path& file, const platform::URL&,
    const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion)
{
    user.downloadManager().offerOpenedFile(
        file, fileName, presenter, [completion = std::move(completion)](bool) { completion(); });
}

} // namespace vu
