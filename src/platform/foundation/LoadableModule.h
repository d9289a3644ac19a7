#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder holding `fileName` for the program at `executable`: `installedFolder` below the
// installation's prefix (the executable's folder's parent), or else `buildFolder` in the build
// folder, which is the executable's own folder or up to two above it (test and benchmark programs
// sit in folders of their own in the build).
std::optional<std::filesystem::path> findFolderBesideExecutable(const std::filesystem::path& executable,
    std::string_view installedFolder, std::string_view buildFolder, std::string_view fileName);

// The running program's file.
std::filesystem::path runningExecutable();

// A backend module of this program: a shared library built and installed with it that holds
// the code of a rarely used backend and links its libraries, so that those are loaded the first
// time a facility needs them rather than at every start. Each module has one entry point, an
// `extern "C"` function without arguments that returns the module's object implementing the
// facility's backend interface; the object lives as long as the process.
class LoadableModule {
public:
    static constexpr std::string_view kErrorDomain = "LoadableModule";
    static constexpr std::string_view kInstalledFolder = "lib/vureduvaraz/modules";
    static constexpr std::string_view kBuildFolder = "modules";

    // The file name of the module `name`: "vu-poppler" is "vu-poppler.so".
    static std::string fileName(std::string_view name);

    // The object that the entry point `entryPoint` of the module `name` returns, the module found
    // beside the running program and loaded on the first call (from any thread). A module is never
    // unloaded: the libraries it loads register types with the GLib type system, which outlive it.
    template<typename Interface> static Expected<Interface*> interface(std::string_view name, const char* entryPoint)
    {
        auto object = entryObject(name, entryPoint);
        if (!object)
            return std::unexpected(object.error());
        return static_cast<Interface*>(*object);
    }

    // The same from the module file `file`.
    template<typename Interface>
    static Expected<Interface*> interfaceFromFile(const std::filesystem::path& file, const char* entryPoint)
    {
        auto object = entryObjectFromFile(file, entryPoint);
        if (!object)
            return std::unexpected(object.error());
        return static_cast<Interface*>(*object);
    }

    // Whether this process has loaded the module `name` (from any file, for any entry point).
    static bool isLoaded(std::string_view name);

private:
    static Expected<void*> entryObject(std::string_view name, const char* entryPoint);
    static Expected<void*> entryObjectFromFile(const std::filesystem::path&, const char* entryPoint);
};

} // namespace platform
