// viduv-share: adds a link to VuredUvaraz's bookmarks, start page, reading list or tabs, the
// share sheet of the desktop. Each argument is an item handed over (a URL, a file, an internet
// shortcut); --title and --text give its title and text. The sheet hands the link to the app
// through the app group's defaults and asks a running app to take it at once; with none running
// the app takes it at its next start. --destination, --save and --cancel run the sheet without
// a window.

#include "extensions/share/ShareResources.h"
#include "extensions/share/ShareViewController.h"
#include "extensions/shared/AppClient.h"
#include "extensions/shared/ExtensionArguments.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr const char* kUsage = R"(usage: viduv-share [--data-root FOLDER] [--title TITLE] [--text TEXT]
                   [--destination 0-3 [--save | --cancel]] [URL | FILE]...
       destinations: 0 bookmarks, 1 reading list, 2 tabs, 3 start page
)";

std::optional<int> destinationNamed(const std::string& text)
{
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 3)
        return std::nullopt;
    return value;
}

std::vector<platform::ExtensionItem> inputItems(const vu::extensions::ExtensionArguments& arguments)
{
    std::vector<platform::ExtensionItem> items;
    for (auto& input : arguments.inputs) {
        if (!input.option.empty())
            continue;
        auto attachment = platform::ExtensionItem::attachmentForArgument(input.value);
        if (!attachment) {
            std::fprintf(stderr, "viduv-share: %s\n", platform::terminalSafe(attachment.error().message).c_str());
            continue;
        }
        items.push_back({ std::nullopt, std::nullopt, { *attachment } });
    }
    auto title = arguments.value("--title");
    auto text = arguments.value("--text");
    if ((title || text) && items.empty())
        items.emplace_back();
    if (!items.empty()) {
        items.front().attributedTitle = title;
        items.front().attributedContentText = text;
    }
    return items;
}

// Asks a running app to come forward, so its window takes the hand-over now. Without one the
// app takes it when it next starts: the sheet never starts the app.
void activateRunningApp()
{
    auto identifier = platform::GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), platform::AppContainer::root());
    if (!platform::GTKApplication::hasPrimary(identifier))
        return;
    auto client = platform::GTKApplication::createClient(identifier, std::nullopt);
    if (client)
        (*client)->handOver({});
}

} // namespace

int main(int argc, char** argv)
{
    auto& loop = platform::RunLoop::main();
    auto arguments = vu::extensions::ExtensionArguments::parse(
        "viduv-share", argc, argv, { "--title", "--text", "--destination" }, { "--save", "--cancel" });
    if (!arguments || (arguments->hasFlag("--save") && arguments->hasFlag("--cancel"))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::optional<int> destination;
    if (auto text = arguments->value("--destination")) {
        destination = destinationNamed(*text);
        if (!destination) {
            std::fprintf(stderr, "viduv-share: no destination %s\n%s", platform::terminalSafe(*text).c_str(), kUsage);
            return 2;
        }
    }
    if (arguments->dataRoot)
        platform::AppContainer::setRoot(*arguments->dataRoot);

    platform::GLibRunLoopBridge bridge;
    platform::ExtensionContext context(inputItems(*arguments));
    bool isDone = false;
    context.setCompletionHandler([&] {
        isDone = true;
        loop.stop();
    });
    auto* suite = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    auto controller = std::make_shared<vu::share::ShareViewController>(context, vu::share::ShareResources::strings(), suite);
    controller->loadViewIfNeeded();
    if (destination) {
        // As the menu chooses it.
        auto& entries = controller->optionButton().menu()->children();
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (controller->values()[index].destination == *destination)
                static_cast<platform::Action&>(*entries[index]).perform();
        }
    }

    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::NavigationController>(controller));
    std::unique_ptr<platform::GTKWindowPresenter> presenter;
    if (arguments->hasFlag("--save"))
        controller->saveAction();
    else if (arguments->hasFlag("--cancel"))
        controller->cancelAction();
    else {
        window->makeKeyAndVisible();
        auto shown = platform::GTKWindowPresenter::create(window);
        if (!shown) {
            std::fprintf(stderr, "viduv-share: %s\n", platform::terminalSafe(shown.error().message).c_str());
            return 1;
        }
        presenter = std::move(*shown);
        // Closing the window is a Cancel.
        presenter->setCloseHandler([&] { controller->cancelAction(); });
    }
    if (!isDone)
        loop.run();
    if (controller->didHandOver())
        activateRunningApp();
    return 0;
}
