/*
 * Puts one widget into a window, either to write it to a PNG or to keep it on screen. Both ways
 * start with reload, which builds the view from the current defaults and makes it the window's
 * root, and only then create the presenter. When shown, a TimelineReloader calls reload again as
 * data changes, and the main loop runs until the window closes or the live activity ends. Taps
 * travel the other way, to the app, over a connection opened for each one.
 */
#include "extensions/widgets/WidgetHost.h"

#include "extensions/shared/AppClient.h"

#include "extensions/widgets/DownloadLiveActivity.h"
#include "extensions/widgets/TimelineReloader.h"
#include "extensions/widgets/WidgetData.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"

#include <algorithm>
#include <cstdio>

namespace vu::widgets {

namespace {

    // The window's root: the widget's view, nothing else.
    class WidgetViewController final : public platform::ViewController {
    public:
        explicit WidgetViewController(std::shared_ptr<platform::View> view) { setView(std::move(view)); }
    };

} // namespace

WidgetHost::WidgetHost(Options options)
    : m_options(std::move(options))
{
    // The activity supports no family and brings its own banner size. The size is set only here;
    // reload swaps the content and leaves the window as it is.
    auto size = m_options.configuration->isActivity ? DownloadLiveActivity::kBannerSize : widgetSize(m_options.family);
    m_window = std::make_shared<platform::Window>(platform::Rect { {}, size });
}

// Defined here, where the types behind m_presenter and m_reloader are complete, as destroying them
// requires.
WidgetHost::~WidgetHost() = default;

std::optional<PageEntity> WidgetHost::configuredPage() const
{
    // No configured address means the default page, whereas an address that is no longer found
    // means no page at all.
    PageQuery query(WidgetManager::shared());
    if (!m_options.pageURL)
        return query.defaultResult();
    // A page the app no longer keeps leaves the widget empty.
    auto entities = query.entities({ *m_options.pageURL });
    // The query returns every page whatever ids it is given, so the wanted one must be picked out;
    // taking the first could show the wrong page.
    auto found = std::ranges::find(entities, *m_options.pageURL, &PageEntity::id);
    if (found == entities.end())
        return std::nullopt;
    return *found;
}

void WidgetHost::send(const WidgetIntent& intent) const
{
    // A failed connection is reported on stderr and the tap is dropped, while the widget stays up.
    auto client = extensions::AppClient::connect(m_options.appExecutable);
    if (!client) {
        std::fprintf(stderr, "viduv-widgets: %s\n", platform::terminalSafe(client.error().message).c_str());
        return;
    }
    (*client)->activateRemoteAction(actionName(intent), actionParameter(intent));
}

bool WidgetHost::reload()
{
    if (m_options.configuration->isActivity) {
        // Without running downloads there is nothing to draw. This is the one case that returns
        // false: render and show turn it into an error, and a later reload stops the loop.
        auto content = DownloadLiveActivity::runningContent(WidgetManager::shared().userDefaults());
        if (!content)
            return false;
        auto banner = std::make_shared<DownloadLiveActivity::BannerView>(*content, [this] {
            auto client = extensions::AppClient::connect(m_options.appExecutable);
            if (!client) {
                std::fprintf(stderr, "viduv-widgets: %s\n", platform::terminalSafe(client.error().message).c_str());
                return;
            }
            (*client)->handOver({ std::string(DownloadLiveActivity::kTapURL) });
        });
        m_window->setRootViewController(std::make_shared<WidgetViewController>(std::move(banner)));
        m_window->layoutIfNeeded();
        return true;
    }
    // The configured page is looked up anew on each reload, so one the app has removed or changed
    // is noticed. The handler holds this, so the host has to outlive any tap on the view.
    auto view = makeWidgetView(*m_options.configuration, m_options.family, WidgetManager::shared(), configuredPage(),
        [this](const WidgetIntent& intent) { send(intent); });
    m_window->setRootViewController(std::make_shared<WidgetViewController>(std::move(view)));
    m_window->layoutIfNeeded();
    return true;
}

platform::Expected<void> WidgetHost::render(const std::filesystem::path& path)
{
    if (!reload())
        return platform::unexpectedError("WidgetHost", 1, "no downloads are running");
    auto presenter = platform::GTKWindowPresenter::create(m_window);
    if (!presenter)
        return std::unexpected(presenter.error());
    m_presenter = std::move(*presenter);
    return m_presenter->writeSnapshotPNG(path);
}

platform::Expected<void> WidgetHost::show()
{
    if (!reload())
        return platform::unexpectedError("WidgetHost", 1, "no downloads are running");
    auto presenter = platform::GTKWindowPresenter::create(m_window);
    if (!presenter)
        return std::unexpected(presenter.error());
    // Kept in a member so that the presenter lives on while the loop below runs.
    m_presenter = std::move(*presenter);
    auto& loop = platform::RunLoop::main();
    m_presenter->setCloseHandler([&loop] { loop.stop(); });
    auto* suite = WidgetManager::shared().userDefaults();
    // Without a suite there is no file to watch, and the timed reloads are missing too, because
    // the timer belongs to the reloader.
    if (suite) {
        m_reloader = std::make_unique<TimelineReloader>(suite->filePath(), m_options.configuration->reloadPolicy,
            [this, &loop] {
                // The app ended the activity: it leaves the screen at once.
                if (!reload())
                    loop.stop();
            });
    }
    // Blocks until the close handler or an ended activity stops the loop, so the handlers have to
    // be in place before it. Both endings count as success.
    loop.run();
    return {};
}

} // namespace vu::widgets
