#pragma once

#include "platform/foundation/URL.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The app's resources (property lists, HTML templates, page scripts, text tables) and its
// identifiers.
class Bundle {
public:
    // The app's bundle. Its resources folder is, in this order: the folder named by
    // VUREDUVARAZ_RESOURCES; <prefix>/share/vureduvaraz/resources when the binary runs from
    // <prefix>/bin; the source tree's resources/ when it runs from a build folder.
    static Bundle& main();

    explicit Bundle(std::filesystem::path resourcePath);

    // The resources folder; empty when none was found.
    const std::filesystem::path& resourcePath() const { return m_resourcePath; }
    // The resources folder as a file URL; nothing when none was found.
    std::optional<URL> resourceURL() const;

    // The resource "<name>.<extension>" (or just "<name>" without an extension) inside the
    // subfolder of the resources folder, when it exists. Names that would lead out of the
    // resources folder ("..", absolute paths) find nothing.
    std::optional<std::filesystem::path> pathForResource(
        std::string_view name, std::string_view extension = {}, std::string_view subfolder = {}) const;
    // The text of such a resource (its bytes as they are: the app's texts are UTF-8); nothing
    // when it is missing or unreadable.
    std::optional<std::string> textOfResource(std::string_view name, std::string_view extension) const;

    // Where the resources folder is searched for, in the order main() looks.
    struct SearchLocations {
        std::filesystem::path environmentFolder; // VUREDUVARAZ_RESOURCES, empty when unset
        std::filesystem::path executable;
        std::filesystem::path sourceTree;
    };
    static std::optional<std::filesystem::path> findResourcePath(const SearchLocations&);

    // The app's reverse-domain prefix: "org.vureduvaraz" unless VUREDUVARAZ_BUNDLE_PREFIX
    // names another one.
    static std::string reverseDomainPrefix();
    // The prefix followed by ".VuredUvaraz"; also the name of the standard defaults suite.
    static std::string bundleIdentifier();
    // "group." followed by the bundle identifier: the app group shared with the extensions.
    static std::string appGroupIdentifier();

private:
    std::filesystem::path m_resourcePath;
};

} // namespace platform
