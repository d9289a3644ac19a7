// An app instance for the share and open-in extensions' tests, made of the app's own
// single-instance routing (GTKApplication::routeToScenes): one window whose scene writes what
// reaches it into <data root>/handovers.txt, a line each: "open <url>" for an address handed
// over, "foreground" when an activation runs the window's foreground steps. It writes its
// process id into <data root>/handover-app.pid once it holds its name on the bus.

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

bool s_isRecording = false;

void record(const std::string& line)
{
    if (!s_isRecording)
        return;
    std::ofstream(platform::AppContainer::root() / "handovers.txt", std::ios::app) << line << '\n';
}

struct RecordingScene final : platform::SceneDelegate {
    void sceneWillConnect(platform::WindowScene& scene, platform::SceneSession&, const platform::SceneConnectionOptions&) override
    {
        auto& window = scene.makeWindow();
        window.setRootViewController(std::make_shared<platform::ViewController>());
        window.makeKeyAndVisible();
    }
    void sceneWillEnterForeground(platform::WindowScene&) override { record("foreground"); }
    void openURLContexts(platform::WindowScene&, const std::vector<platform::OpenURLContext>& contexts) override
    {
        for (auto& context : contexts)
            record("open " + context.url);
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
        std::fprintf(stderr, "hand-over app: cannot be the app of %s\n", identifier.c_str());
        return 1;
    }
    auto& application = platform::Application::shared();
    RecordingDelegate delegate;
    application.setDelegate(&delegate);
    (*instance)->routeToScenes(application);
    application.connectScene();
    (*instance)->presentScenes(application);
    s_isRecording = true;
    std::ofstream(platform::AppContainer::root() / "handover-app.pid") << getpid() << '\n';
    loop.run();
    return 0;
}
