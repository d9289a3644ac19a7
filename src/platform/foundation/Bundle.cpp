/*
 * Finds the folder of resources, looks up files in it and builds the identifiers that derive from
 * one prefix. The folder is chosen on the first call of main() and kept for the life of the
 * process, while the prefix is read from the environment on each call. A search that finds nothing
 * still gives a usable object: its path is empty, and lookups return nothing instead of throwing.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/core.h>
#include <fmt/std.h>
#include <system_error>

namespace platform {

namespace {

    constexpr std::string_view kDefaultReverseDomainPrefix = "org.vureduvaraz";
    constexpr std::string_view kInstalledResourcesFolder = "share/vureduvaraz/resources";

    bool isFolder(const std::filesystem::path& path)
    {
        // With an error code the check does not throw: a missing or unreachable path just counts
        // as no folder.
        std::error_code error;
        return !path.empty() && std::filesystem::is_directory(path, error);
    }

    // The prefix ends up in file names (defaults suites, the app-group folder), so only the
    // characters of a domain name are taken.
    bool isReverseDomainName(std::string_view text)
    {
        // Refuses empty labels, so ".org", "org." and "org..app" all fail.
        if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
            return false;
        return std::ranges::all_of(text, [](char character) {
            return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
                || (character >= '0' && character <= '9') || character == '.' || character == '-';
        });
    }

    // A relative path that stays below the folder it is appended to.
    bool staysInside(const std::filesystem::path& relative)
    {
        if (relative.has_root_path())
            return false;
        // Compares whole components: "a..b" passes, but "a/../b" is refused even though it would
        // end up inside.
        return std::ranges::none_of(relative, [](const auto& component) { return component == ".."; });
    }

    // A variable that is unset and one set to an empty text both give an empty path.
    std::filesystem::path environmentPath(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::filesystem::path(value) : std::filesystem::path();
    }

} // namespace

Bundle::Bundle(std::filesystem::path resourcePath)
    : m_resourcePath(std::move(resourcePath))
{
}

Bundle& Bundle::main()
{
    // Initialised once, even when several threads call at the same time; later changes to the
    // environment have no effect on it.
    static Bundle bundle = [] {
        std::error_code error;
        // If the link cannot be read the path is empty, and findResourcePath() skips that
        // location.
        auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        auto environmentFolder = environmentPath("VUREDUVARAZ_RESOURCES");
        if (!environmentFolder.empty() && !isFolder(environmentFolder))
            fmt::print(stderr, "VUREDUVARAZ_RESOURCES names no folder: {}\n", environmentFolder);
        auto found = findResourcePath({ environmentFolder, executable, VU_SOURCE_DIR });
        if (!found)
            fmt::print(stderr, "The app's resources folder was not found\n");
        return Bundle(found.value_or(std::filesystem::path()));
    }();
    return bundle;
}

std::optional<std::filesystem::path> Bundle::findResourcePath(const SearchLocations& locations)
{
    if (isFolder(locations.environmentFolder))
        return locations.environmentFolder;
    if (!locations.executable.empty()) {
        // The first parent_path() drops the binary's name, the second its folder: /usr/bin/app
        // gives /usr/share/vureduvaraz/resources.
        auto installed = locations.executable.parent_path().parent_path() / kInstalledResourcesFolder;
        if (isFolder(installed))
            return installed;
    }
    // Without the check for empty, the relative path "resources" would be looked up in the working
    // directory.
    if (!locations.sourceTree.empty() && isFolder(locations.sourceTree / "resources"))
        return locations.sourceTree / "resources";
    return std::nullopt;
}

std::optional<URL> Bundle::resourceURL() const
{
    if (m_resourcePath.empty())
        return std::nullopt;
    return URL::fileURLWithPath(m_resourcePath.string(), true);
}

std::optional<std::filesystem::path> Bundle::pathForResource(
    std::string_view name, std::string_view extension, std::string_view subfolder) const
{
    if (m_resourcePath.empty() || name.empty())
        return std::nullopt;
    // Both "html" and ".html" are accepted; only one leading dot is dropped.
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    std::filesystem::path relative(subfolder);
    // Appending an absolute name replaces the subfolder, so the check has to run on the joined
    // path, not on its parts. "page", "html" and "templates" give templates/page.html.
    relative /= extension.empty() ? std::string(name) : fmt::format("{}.{}", name, extension);
    if (!staysInside(relative))
        return std::nullopt;
    auto path = m_resourcePath / relative;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::textOfResource(std::string_view name, std::string_view extension) const
{
    auto path = pathForResource(name, extension);
    if (!path)
        return std::nullopt;
    auto data = readFile(*path);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::string Bundle::reverseDomainPrefix()
{
    const char* override = std::getenv("VUREDUVARAZ_BUNDLE_PREFIX");
    // A variable set to an empty text counts as unset and brings no warning.
    if (!override || !*override)
        return std::string(kDefaultReverseDomainPrefix);
    if (!isReverseDomainName(override)) {
        fmt::print(
            stderr, "VUREDUVARAZ_BUNDLE_PREFIX is not a reverse-domain name; using {}\n", kDefaultReverseDomainPrefix);
        return std::string(kDefaultReverseDomainPrefix);
    }
    return override;
}

std::string Bundle::bundleIdentifier() { return reverseDomainPrefix() + ".VuredUvaraz"; }

// Built on bundleIdentifier(), so another prefix changes both: the default gives
// "group.org.vureduvaraz.VuredUvaraz".
std::string Bundle::appGroupIdentifier() { return "group." + bundleIdentifier(); }

} // namespace platform
