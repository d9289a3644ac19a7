// viduv-open: opens a link or searches a text in VuredUvaraz, the open-in action of the desktop.
// Each argument is an item handed over (a URL, a file, an internet shortcut); --text hands a text.
// The app of the data root gets the address as if it was opened from outside (started when none
// runs); the program ends half a second later, or at once with status 1 when nothing usable came.

#include "extensions/open/OpenInViewController.h"
#include "extensions/shared/AppClient.h"
#include "extensions/shared/ExtensionArguments.h"
#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TerminalText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/URLOpener.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <cstdio>

namespace {

constexpr const char* kUsage = "usage: viduv-open [--data-root FOLDER] [--app PROGRAM] [--text TEXT | URL | FILE]...\n";

// Opens the app's addresses through the app of the data root, as a second start of the app
// would: the single-instance path over D-Bus.
class AppURLOpener final : public platform::URLOpener {
public:
    explicit AppURLOpener(std::filesystem::path appExecutable)
        : m_appExecutable(std::move(appExecutable))
    {
    }
    bool canOpen(const std::string&) override { return true; }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        auto client = vu::extensions::AppClient::connect(m_appExecutable);
        if (!client) {
            std::fprintf(stderr, "viduv-open: %s\n", platform::terminalSafe(client.error().message).c_str());
            m_failed = true;
        } else
            (*client)->handOver({ url });
        if (completion)
            completion(!m_failed);
        m_didOpen = true;
    }
    bool didOpen() const { return m_didOpen && !m_failed; }

private:
    std::filesystem::path m_appExecutable;
    bool m_failed { false };
    bool m_didOpen { false };
};

} // namespace

int main(int argc, char** argv)
{
    auto& loop = platform::RunLoop::main();
    auto arguments = vu::extensions::ExtensionArguments::parse("viduv-open", argc, argv, { "--text" });
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (arguments->dataRoot)
        platform::AppContainer::setRoot(*arguments->dataRoot);
    std::vector<platform::ExtensionItem> items;
    for (auto& input : arguments->inputs) {
        platform::ExtensionItem item;
        if (input.option == "--text")
            item.attachments.push_back(platform::ItemProvider::withString(input.value));
        else if (auto attachment = platform::ExtensionItem::attachmentForArgument(input.value))
            item.attachments.push_back(*attachment);
        else {
            std::fprintf(stderr, "viduv-open: %s\n", platform::terminalSafe(attachment.error().message).c_str());
            continue;
        }
        items.push_back(std::move(item));
    }

    platform::GLibRunLoopBridge bridge;
    platform::ExtensionContext context(std::move(items));
    AppURLOpener opener(vu::extensions::AppClient::appExecutable(arguments->app));
    auto& application = platform::Application::shared();
    application.setURLOpener(&opener);
    context.setCompletionHandler([&] { loop.stop(); });

    auto window = std::make_shared<platform::Window>();
    auto controller = std::make_shared<vu::open::OpenInViewController>(context);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // Nothing that could be loaded: the request would never end.
    if (!controller->hasStartedLoading()) {
        const platform::Bundle resources(platform::Bundle::main().resourcePath() / "open");
        vu::extensions::ExtensionStrings strings(resources);
        std::fprintf(stderr, "viduv-open: %s\n", strings.text("NothingToOpen").c_str());
        return 1;
    }
    loop.run();
    application.setURLOpener(nullptr);
    return opener.didOpen() ? 0 : 1;
}
