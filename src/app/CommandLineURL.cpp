#include "app/CommandLineURL.h"

#include <filesystem>
#include <string>

namespace vu {

namespace {

    // Schemes whose URLs have no "//" after the colon and still make sense to open from a shell.
    bool isOpaqueSchemeToOpen(std::string_view scheme) { return scheme == "about" || scheme == "data"; }

    std::optional<platform::URL> existingFileURL(std::string_view argument)
    {
        std::error_code error;
        std::filesystem::path path(argument);
        auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status))
            return std::nullopt;
        auto absolute = std::filesystem::absolute(path, error);
        if (error)
            return std::nullopt;
        return platform::URL::fileURLWithPath(
            absolute.lexically_normal().string(), std::filesystem::is_directory(status));
    }

} // namespace

std::optional<platform::URL> urlFromCommandLineArgument(std::string_view argument)
{
    if (argument.empty())
        return std::nullopt;
    if (auto fileURL = existingFileURL(argument))
        return fileURL;
    // "localhost:8080" also parses with a scheme; only "scheme://" or a known opaque scheme counts as one.
    if (auto url = platform::URL::create(argument); url && url->scheme()) {
        if (url->resourceSpecifier().starts_with("//")) {
            if (url->isFileURL() || url->host())
                return url;
            return std::nullopt;
        }
        if (isOpaqueSchemeToOpen(*url->scheme()))
            return url;
    }
    auto url = platform::URL::create("https://" + std::string(argument));
    if (!url || !url->host())
        return std::nullopt;
    return url;
}

} // namespace vu
