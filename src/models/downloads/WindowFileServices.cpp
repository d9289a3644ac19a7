/*
 * Finds free file names and gives the window its download, import and upload services, from an
 * installed object or from the built-in one. Callers reach them through current(). The built-in
 * import goes through freeFilePath, so it takes a name that no file in the folder bears, and the
 * built-in services that take a completion call it before they return.
 */
#include "models/downloads/WindowFileServices.h"

#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLRequest.h"
#include "platform/web/WebView.h"
#include "users/User.h"

#include <filesystem>
#include <system_error>

namespace vu {

namespace {

// Borrowed and kept without a lock; null means the built-in services.
WindowFileServices* s_installed = nullptr;

} // namespace

std::filesystem::path freeFilePath(const std::filesystem::path& folder, std::string_view fileName,
    const std::function<bool(const std::string&)>& isTakenAlso)
{
    auto name = fileSystemName(fileName);
    auto isTaken = [&](const std::string& candidate) {
        // A dangling link counts: writing there would follow it.
        std::error_code error;
        auto status = std::filesystem::symlink_status(folder / candidate, error);
        // Only not_found frees a name: a path whose status can't be read counts as taken.
        return status.type() != std::filesystem::file_type::not_found || (isTakenAlso && isTakenAlso(candidate));
    };
    if (!isTaken(name))
        return folder / name;
    // The plain name counts as the first, so the numbers begin at 2.
    for (int number = 2;; ++number) {
        auto candidate = numberedFileName(name, number);
        if (!isTaken(candidate))
            return folder / candidate;
    }
}

WindowFileServices& WindowFileServices::current()
{
    static WindowFileServices builtIn;
    return s_installed ? *s_installed : builtIn;
}

// The object must stay alive while it is installed; null brings the built-in services back.
void WindowFileServices::setCurrent(WindowFileServices* services)
{
    s_installed = services;
}

void WindowFileServices::downloadURL(User& user, const platform::URL& url, const std::optional<std::string>&,
    const std::optional<platform::URL>& referrer, platform::WebView* webView)
{
    if (!webView)
        return;
    platform::URLRequest request(url);
    if (referrer)
        request.setValue(referrer->absoluteString(), "Referer");
    // The callback keeps a reference to the user, who must still exist when the web view calls it;
    // a null download is dropped.
    webView->startDownload(std::move(request), [&user](std::shared_ptr<platform::Download> download) {
        if (download)
            TabServices::current().adoptWebViewDownload(user, download);
    });
}

void WindowFileServices::importFile(User& user, const platform::Data& data, const std::optional<platform::URL>&,
    const std::string& fileName, Completion completion)
{
    auto folder = user.downloadsFolderURL();
    std::error_code error;
    if (folder)
        std::filesystem::create_directories(*folder, error);
    if (!folder || error) {
        completion(localizedString("FileCouldNotBeSaved"));
        return;
    }
    auto written = platform::writeFileAtomically(freeFilePath(*folder, fileName), data);
    if (!written) {
        completion(written.error().message);
        return;
    }
    completion(std::nullopt);
}

void WindowFileServices::uploadToDropbox(User&, const platform::Data&, const std::string&, Completion completion)
{
    completion(localizedString("FileCouldNotBeSaved"));
}

} // namespace vu
