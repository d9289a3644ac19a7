// viduv-search-provider: the desktop shell's search provider of VuredUvaraz. The shell starts it
// over D-Bus when the person searches (resources/org.vureduvaraz.VuredUvaraz.SearchProvider.service);
// it answers from the search index the browser keeps in its data folder, so it needs no browser
// running, and ends a while after the last question.

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TerminalText.h"
#include "platform/services/SearchableIndex.h"
#include "platform/services/ShellSearchProvider.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kSearchProviderUsage = "usage: viduv-search-provider [--data-root FOLDER] [--app PROGRAM]\n";
// The shell asks again with every key typed; a pause this long ends the search.
constexpr std::chrono::seconds kSearchProviderIdleTime { 30 };

std::filesystem::path searchProviderAppBeside()
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("vureduvaraz") : self.parent_path() / "vureduvaraz";
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> dataRoot;
    std::optional<std::filesystem::path> app;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if ((argument == "--data-root" || argument == "--app") && index + 1 < argc && *argv[index + 1]) {
            (argument == "--app" ? app : dataRoot) = argv[++index];
            continue;
        }
        std::fprintf(stderr, "viduv-search-provider: %s is not an option\n%s", platform::terminalSafe(argument).c_str(),
            kSearchProviderUsage);
        return 2;
    }
    if (dataRoot)
        platform::AppContainer::setRoot(*dataRoot);

    std::vector<std::string> appCommand { app.value_or(searchProviderAppBeside()).string() };
    if (dataRoot) {
        appCommand.push_back("--data-root");
        appCommand.push_back(platform::AppContainer::root().string());
    }
    auto busName = platform::Bundle::bundleIdentifier() + ".SearchProvider";
    auto objectPath = "/" + busName;
    std::ranges::replace(objectPath, '.', '/');
    platform::ShellSearchProvider provider({ .indexFile = platform::AppContainer::libraryFolder()
                                                 / platform::FileSearchableIndex::kFileName,
        .appCommand = std::move(appCommand),
        .busName = busName,
        .objectPath = objectPath });
    if (auto started = provider.start(); !started) {
        std::fprintf(stderr, "viduv-search-provider: %s\n", platform::terminalSafe(started.error().message).c_str());
        return 1;
    }
    provider.waitUntilIdle(kSearchProviderIdleTime);
    return 0;
}
