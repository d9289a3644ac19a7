// viduv-fileprovider: the downloads VuredUvaraz shares with other programs (the app group's
// "File Provider Storage") as a FUSE file system, the desktop's counterpart of the Files app.

#include "extensions/fileprovider/FileProviderExtension.h"
#include "extensions/fileprovider/FileProviderItem.h"
#include "platform/fileprovider/FileProviderMount.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/TerminalText.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: viduv-fileprovider [--data-root FOLDER] MOUNTPOINT\n";

// An empty mountPoint means that none has been given yet, which parseOptions() uses both to refuse
// a second one and to notice that it is missing.
struct Options {
    std::optional<std::filesystem::path> dataRoot;
    std::filesystem::path mountPoint;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        // The option counts only with a non-empty value after it, which the increment below
        // consumes. Otherwise it falls through to the next test and is reported like an unknown
        // option, as it begins with "-".
        if (argument == "--data-root" && index + 1 < argc && *argv[index + 1]) {
            options.dataRoot = argv[++index];
            continue;
        }
        if (argument.starts_with('-') || !options.mountPoint.empty() || argument.empty()) {
            std::fprintf(stderr, "viduv-fileprovider: %s is not an option\n", platform::terminalSafe(argument).c_str());
            return std::nullopt;
        }
        options.mountPoint = argument;
    }
    if (options.mountPoint.empty())
        return std::nullopt;
    return options;
}

// New files are written here before they are handed to the provider: in the data root's own
// temporary folder, on the storage's file system, so that taking them in is a rename.
std::optional<std::filesystem::path> makeStagingFolder()
{
    auto folder = platform::AppContainer::temporaryFolder();
    std::error_code error;
    // The error is not looked at: if the folder cannot be made, mkdtemp() fails in it and that is
    // reported.
    std::filesystem::create_directories(folder, error);
    auto pattern = (folder / "fileprovider-XXXXXX").string();
    // mkdtemp() replaces the six X in the string itself, so afterwards the pattern holds the real
    // name. The new folder is open to its owner only.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return std::filesystem::path(pattern);
}

} // namespace

// Exits with 2 for arguments that cannot be used, 1 when staging, mounting or serving fails, and 0
// after a clean run.
int main(int argc, char** argv)
{
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Has to come before makeStagingFolder() and rootURL(), as both ask AppContainer for their
    // place and would otherwise use the default one.
    if (options->dataRoot)
        platform::AppContainer::setRoot(*options->dataRoot);
    auto staging = makeStagingFolder();
    if (!staging) {
        std::fprintf(stderr, "viduv-fileprovider: cannot make a temporary folder in %s\n",
            platform::terminalSafe(platform::AppContainer::temporaryFolder().string()).c_str());
        return 1;
    }

    // Declared ahead of the mount, so it is destroyed after it.
    vu::FileProviderExtension extension;
    auto mount = platform::FileProviderMount::create(extension, options->mountPoint, *staging);
    if (!mount) {
        std::error_code error;
        // Nothing has been staged yet, so the folder is empty and a plain remove() is enough. A
        // failure here is ignored in favour of the mount's own message.
        std::filesystem::remove(*staging, error);
        std::fprintf(stderr, "viduv-fileprovider: %s\n", platform::terminalSafe(mount.error().message).c_str());
        return 1;
    }
    auto root = vu::FileProviderItem::rootURL();
    std::printf("viduv-fileprovider: %s mounted on %s\n",
        platform::terminalSafe(root ? root->path() : std::string("(no app group)")).c_str(),
        platform::terminalSafe(std::filesystem::absolute(options->mountPoint).string()).c_str());
    // Output to a pipe or file is buffered, so without the flush a program waiting for this line
    // might not see it while run() is serving.
    std::fflush(stdout);
    auto served = (*mount)->run();
    // Takes the mount down before the result is reported; the result is a separate value and
    // outlives it.
    mount->reset();
    if (!served) {
        std::fprintf(stderr, "viduv-fileprovider: %s\n", platform::terminalSafe(served.error().message).c_str());
        return 1;
    }
    return 0;
}
