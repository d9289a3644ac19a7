// viduv-widgets: the home-screen widgets of VuredUvaraz on the desktop. It shows one widget of
// the bundle, draws it into a PNG, or lists the bundle and the page widget's choices.

#include "extensions/shared/AppClient.h"
#include "extensions/widgets/PageWidget.h"
#include "extensions/widgets/WidgetBundle.h"
#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetHost.h"
#include "extensions/widgets/WidgetResources.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/TerminalText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kUsage = R"(usage: viduv-widgets [--data-root FOLDER] --list
       viduv-widgets [--data-root FOLDER] --pages
       viduv-widgets [--data-root FOLDER] [--app PROGRAM] --widget KIND --family small|medium|large
                     [--page URL] [--render FILE.png]
       viduv-widgets [--data-root FOLDER] [--app PROGRAM] --activity [--render FILE.png]
)";

// The command line as given, before kinds and families are looked up; an unset optional means the
// option was absent. The three flags can be set together, and main() then obeys the first of list,
// pages and activity.
struct Options {
    bool list { false };
    bool pages { false };
    bool activity { false };
    std::optional<std::string> kind;
    std::optional<std::string> family;
    std::optional<std::string> page;
    std::optional<std::filesystem::path> render;
    std::optional<std::filesystem::path> dataRoot;
    std::optional<std::filesystem::path> app;
};

// Gives nothing after printing the reason, and main() adds the usage text. When an option is
// repeated, the last value wins.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "--list") {
            options.list = true;
            continue;
        }
        if (argument == "--pages") {
            options.pages = true;
            continue;
        }
        if (argument == "--activity") {
            options.activity = true;
            continue;
        }
        // At most one of these is set. It points at the field that receives the value, and both
        // staying null marks an unknown option.
        std::optional<std::string>* text = nullptr;
        std::optional<std::filesystem::path>* path = nullptr;
        if (argument == "--widget")
            text = &options.kind;
        else if (argument == "--family")
            text = &options.family;
        else if (argument == "--page")
            text = &options.page;
        else if (argument == "--render")
            path = &options.render;
        else if (argument == "--data-root")
            path = &options.dataRoot;
        else if (argument == "--app")
            path = &options.app;
        // The end of the arguments is tested before the next one is read. An empty value counts as
        // missing, but a value may look like an option: "--widget --list" sets the kind to
        // "--list".
        if ((!text && !path) || index + 1 == argc || !*argv[index + 1]) {
            std::fprintf(stderr, "viduv-widgets: %s %s\n", platform::terminalSafe(argument).c_str(),
                text || path ? "needs a value" : "is not an option");
            return std::nullopt;
        }
        if (text)
            *text = argv[++index];
        else
            *path = argv[++index];
    }
    return options;
}

std::string familyList(const vu::widgets::WidgetConfiguration& configuration)
{
    std::string names;
    for (auto family : configuration.families)
        names += (names.empty() ? "" : ", ") + std::string(vu::widgets::familyName(family));
    return names;
}

// The activity entry is described by its own option, since --widget refuses it; the others show
// their localized name, description and sizes.
void printBundle()
{
    using vu::widgets::WidgetResources;
    for (auto& configuration : vu::widgets::widgetBundle()) {
        if (configuration.isActivity) {
            std::printf("%s\n    the downloads' live activity: --activity shows its banner while downloads run\n",
                std::string(configuration.kind).c_str());
            continue;
        }
        std::printf("%s\n    %s: %s\n    %s\n", std::string(configuration.kind).c_str(),
            WidgetResources::localizedString(configuration.displayName).c_str(),
            WidgetResources::localizedString(configuration.description).c_str(), familyList(configuration).c_str());
    }
}

// Prints one page a line, its id and name separated by a tab so the id can be copied into --page,
// and then the id used when none is given.
void printPages()
{
    vu::widgets::PageQuery query(vu::widgets::WidgetManager::shared());
    for (auto& entity : query.suggestedEntities())
        std::printf("%s\t%s\n", platform::terminalSafe(entity.id).c_str(),
            platform::terminalSafe(entity.displayRepresentation()).c_str());
    std::printf("default: %s\n", platform::terminalSafe(query.defaultResult().id).c_str());
}

// Gives the exit status: 0 on success and 1 when the host reports an error, apart from the 2 that
// main() returns for a bad command line.
int runHost(vu::widgets::WidgetHost::Options hostOptions, const std::optional<std::filesystem::path>& render)
{
    // Declared before the host so that it is in place while the host is built and outlives it.
    platform::GLibRunLoopBridge bridge;
    vu::widgets::WidgetHost host(std::move(hostOptions));
    auto result = render ? host.render(*render) : host.show();
    if (!result) {
        std::fprintf(stderr, "viduv-widgets: %s\n", platform::terminalSafe(result.error().message).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The thread that first asks for the main loop owns it: this one.
    platform::RunLoop::main();
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The root has to be set before the branches below, because the page query and the host work
    // with the app's data.
    if (options->dataRoot)
        platform::AppContainer::setRoot(*options->dataRoot);
    if (options->list) {
        printBundle();
        return 0;
    }
    if (options->pages) {
        printPages();
        return 0;
    }
    if (options->activity) {
        // This relies on the bundle having an activity entry, as the result is dereferenced
        // directly. The host keeps a pointer to that entry, so the bundle must outlive it. The
        // size is always medium here; --family and --page have no effect.
        auto found = std::ranges::find_if(vu::widgets::widgetBundle(), &vu::widgets::WidgetConfiguration::isActivity);
        return runHost({ &*found, vu::widgets::WidgetFamily::Medium, std::nullopt,
                           vu::extensions::AppClient::appExecutable(options->app) },
            options->render);
    }
    if (!options->kind || !options->family) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto* configuration = vu::widgets::widgetConfiguration(*options->kind);
    auto family = vu::widgets::familyNamed(*options->family);
    // The null test comes first because the later ones read the configuration. An unknown kind,
    // the activity, an unknown size and a size the widget lacks all end in the same message.
    if (!configuration || configuration->isActivity || !family || !configuration->supports(*family)) {
        std::fprintf(stderr, "viduv-widgets: no widget %s in the %s size (--list shows them)\n",
            platform::terminalSafe(*options->kind).c_str(), platform::terminalSafe(*options->family).c_str());
        return 2;
    }

    // The page address is passed on unchecked, whichever kind of widget was chosen.
    return runHost({ configuration, *family, options->page, vu::extensions::AppClient::appExecutable(options->app) },
        options->render);
}
