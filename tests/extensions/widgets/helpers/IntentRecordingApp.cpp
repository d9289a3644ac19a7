// An app instance for the widget host's tests, made of the app's own single-instance
// application and intents: a window whose root controller takes the widgets' tasks and writes
// each as a line into <data root>/widget-tasks.txt ("bookmark <address>", "shortcut <id>", and
// "open <address>" for an address handed over). It
// writes its process id into <data root>/intent-app.pid once it holds its name on the bus.

#include "extensions/shared/AppIntents.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Scene.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace {

std::filesystem::path tasksFile()
{
    return platform::AppContainer::root() / "widget-tasks.txt";
}

class RecordingRoot final : public platform::ViewController, public vu::WidgetTaskTarget {
public:
    void addWidgetTask(std::optional<std::string> address, std::optional<std::string> shortcut) override
    {
        std::ofstream file(tasksFile(), std::ios::app);
        if (address)
            file << "bookmark " << *address << '\n';
        if (shortcut)
            file << "shortcut " << *shortcut << '\n';
    }
};

struct RecordingScene final : platform::SceneDelegate {
    void sceneWillConnect(platform::WindowScene& scene, platform::SceneSession&, const platform::SceneConnectionOptions&) override
    {
        auto& window = scene.makeWindow();
        window.setRootViewController(std::make_shared<RecordingRoot>());
        window.makeKeyAndVisible();
    }
    // An address handed over (the live activity's banner): "open <address>".
    void openURLContexts(platform::WindowScene&, const std::vector<platform::OpenURLContext>& contexts) override
    {
        std::ofstream file(tasksFile(), std::ios::app);
        for (auto& context : contexts)
            file << "open " << context.url << '\n';
    }
};

struct RecordingDelegate final : platform::ApplicationDelegate {
    std::unique_ptr<platform::SceneDelegate> makeSceneDelegate(
        platform::Application&, platform::SceneSession&, const platform::SceneConnectionOptions&) override
    {
        return std::make_unique<RecordingScene>();
    }
};

} // namespace

int main(int argc, char** argv)
{
    auto& loop = platform::RunLoop::main();
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::string_view(argv[index]) == "--data-root")
            platform::AppContainer::setRoot(argv[index + 1]);
    }
    platform::GLibRunLoopBridge bridge;
    auto identifier = platform::GTKApplication::applicationIdentifier(
        platform::Bundle::bundleIdentifier(), platform::AppContainer::root());
    auto instance = platform::GTKApplication::create(identifier);
    if (!instance || (*instance)->role() != platform::GTKApplication::Role::Primary) {
        std::fprintf(stderr, "intent app: cannot be the app of %s\n", identifier.c_str());
        return 1;
    }
    auto& application = platform::Application::shared();
    RecordingDelegate delegate;
    application.setDelegate(&delegate);
    vu::registerAppIntents(application);
    (*instance)->routeToScenes(application);
    application.connectScene();
    std::ofstream(platform::AppContainer::root() / "intent-app.pid") << getpid() << '\n';
    loop.run();
    return 0;
}
