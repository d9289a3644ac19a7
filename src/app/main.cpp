#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TerminationSignalWatcher.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kUsage = R"(Usage: vureduvaraz [options] [URL]

Options:
  --data-root <folder>  keep the app's data in this folder (default: $VUREDUVARAZ_DATA_ROOT,
                        else $XDG_DATA_HOME/vureduvaraz, else ~/.local/share/vureduvaraz)
  --help                show this help and exit
  --version             show the version and exit
)";

enum class Action { Run, ShowHelp, ShowVersion, Fail };

struct Options {
    Action action { Action::Run };
    std::optional<std::filesystem::path> dataRoot;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "--help")
            return { Action::ShowHelp, {} };
        if (argument == "--version")
            return { Action::ShowVersion, {} };
        if (argument == "--data-root") {
            if (index + 1 == argc || !*argv[index + 1]) {
                std::fprintf(stderr, "vureduvaraz: --data-root needs a folder\n");
                return { Action::Fail, {} };
            }
            options.dataRoot = argv[++index];
            continue;
        }
        if (argument.starts_with("-")) {
            std::fprintf(stderr, "vureduvaraz: unknown option %s\n", argv[index]);
            return { Action::Fail, {} };
        }
        // A URL to open: accepted now, opened once the app has windows.
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    // The thread that first asks for the main loop owns it: this one.
    auto& loop = platform::RunLoop::main();

    auto options = parseOptions(argc, argv);
    switch (options.action) {
    case Action::ShowHelp:
        std::fputs(kUsage, stdout);
        return 0;
    case Action::ShowVersion:
        std::printf("VuredUvaraz %s\n", VU_VERSION);
        return 0;
    case Action::Fail:
        std::fputs(kUsage, stderr);
        return 2;
    case Action::Run:
        break;
    }

    if (options.dataRoot)
        platform::AppContainer::setRoot(*options.dataRoot);
    auto signals = platform::TerminationSignalWatcher::create(loop);
    if (!signals) {
        std::fprintf(stderr, "vureduvaraz: %s\n", signals.error().message.c_str());
        return 1;
    }
    if (auto prepared = platform::AppContainer::prepare(); !prepared) {
        std::fprintf(stderr, "vureduvaraz: %s\n", prepared.error().message.c_str());
        return 1;
    }

    loop.run();
    return 0;
}
