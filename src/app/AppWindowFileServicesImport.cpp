// The download engine's answer to the files a browser window saves.

#include "app/AppWindowFileServices.h"

#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

void AppWindowFileServices::importFile(User& user, const platform::Data& data,
    const std::optional<platform::URL>& source, const std::string& fileName, Completion completion)
{
    auto imported = user.downloadManager().importFile(source, data, fileName, nullptr, true, true);
    completion(imported.success ? std::nullopt : imported.errorText);
}

} // namespace vu
