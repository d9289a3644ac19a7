/*
 * Carries file addresses over to the folders in use now. currentFilePath cuts an address down to
 * the part below a known folder, and fileURLForUser puts that part under the user's downloads
 * folder. Addresses with the imagebrowser scheme take the same route and get their scheme back at
 * the end. Most cases that cannot be mapped return the address unchanged.
 */
#include "users/ContainerFilePaths.h"

#include "foundation/storage/StorageManager.h"
#include "users/User.h"

#include <filesystem>

namespace vu {

namespace {

constexpr std::string_view kImageBrowserScheme = "imagebrowser";

// The part of the path inside the folder; nothing when the path lies elsewhere.
std::optional<std::string> pathInside(const std::string& path, const std::optional<std::filesystem::path>& folder)
{
    if (!folder)
        return std::nullopt;
    auto folderPath = folder->string();
    // Without its trailing slashes the folder leaves a rest that is empty or begins with a slash;
    // a lone "/" is kept.
    while (folderPath.size() > 1 && folderPath.ends_with('/'))
        folderPath.pop_back();
    if (!path.starts_with(folderPath))
        return std::nullopt;
    auto rest = path.substr(folderPath.size());
    // Stops a match in the middle of a name: for the folder "/a/Docs", "/a/Docs/x" gives "/x" and
    // "/a/Docs" gives the empty text, but "/a/Docs2/x" is refused.
    if (!rest.empty() && !rest.starts_with('/'))
        return std::nullopt;
    return rest;
}

std::optional<std::string> pathAfter(const std::string& path, std::string_view marker)
{
    auto position = path.find(marker);
    if (position == std::string::npos)
        return std::nullopt;
    // The markers end in a slash, which is put back here: "/old/Documents/a/b.pdf" gives
    // "/a/b.pdf".
    return "/" + path.substr(position + marker.size());
}

std::optional<std::string> relativePath(User* user, const std::string& path)
{
    // The first folder that matches decides, so the order matters wherever one folder lies inside
    // another.
    auto& storage = StorageManager::shared();
    if (user) {
        if (auto inside = pathInside(path, storage.privateDownloadsFolder(user->id())))
            return inside;
    }
    if (auto inside = pathInside(path, storage.appGroupDownloadsFolder()))
        return inside;
    if (auto inside = pathInside(path, storage.sharedDownloadsFolder()))
        return inside;
    if (auto inside = pathInside(path, storage.documentsFolder()))
        return inside;
    // Has to come before the marker search, which could otherwise cut up a temporary path that
    // contains "/Documents/". Nothing as the result makes the callers keep the address.
    if (pathInside(path, storage.temporaryFolder()))
        return std::nullopt;
    if (auto after = pathAfter(path, "/Documents/"))
        return after;
    if (auto after = pathAfter(path, "/File Provider Storage/"))
        return after;
    return path;
}

// "imagebrowser" in place of the "file" scheme of a file address.
std::optional<platform::URL> imageBrowserURL(const platform::URL& file, const std::optional<std::string>& query)
{
    auto text = std::string(kImageBrowserScheme) + file.absoluteString().substr(4);
    if (query)
        text += "?" + *query;
    return platform::URL::create(text);
}

bool leavesFolder(const std::filesystem::path& relative)
{
    // Compares whole components, so "a/../b" is caught while a name like "a..b" passes.
    for (const auto& component : relative) {
        if (component == "..")
            return true;
    }
    return false;
}

} // namespace

bool isContainerFileURL(const platform::URL& url) { return url.isFileURL() || url.scheme() == kImageBrowserScheme; }

std::optional<std::string> currentFilePath(User* user, const platform::URL& url)
{
    if (!isContainerFileURL(url))
        return std::nullopt;
    auto path = relativePath(user, url.path());
    if (path && path->empty())
        return "/";
    return path;
}

platform::URL fileURLForCurrentContainer(const platform::URL& url, User* user)
{
    auto path = currentFilePath(user, url);
    if (!path)
        return url;
    auto file = platform::URL::fileURLWithPath(*path);
    if (url.isFileURL())
        return file;
    return imageBrowserURL(file, std::nullopt).value_or(url);
}

std::optional<platform::URL> fileURLForUser(const platform::URL& url, User* user)
{
    auto relative = currentFilePath(user, url);
    if (!relative)
        return url;
    std::string_view rest = *relative;
    // Joining a path that begins with a slash would discard the folder on its left, so the slash
    // has to go first.
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    if (!user)
        return url;
    if (leavesFolder(std::filesystem::path(rest)))
        return std::nullopt;
    auto folder = user->downloadsFolderURL();
    if (!folder)
        return url;
    // An empty rest means the downloads folder itself, which is addressed as a directory.
    auto target = rest.empty() ? platform::URL::fileURLWithPath(folder->string(), true)
                               : platform::URL::fileURLWithPath((*folder / rest).string());
    if (url.isFileURL())
        return target;
    return imageBrowserURL(target, url.percentEncodedQuery()).value_or(url);
}

} // namespace vu
