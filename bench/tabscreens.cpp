// The tab screens over a pane of 100 and 1,000 tabs whose snapshots lie on disk: the tab strip's
// reloadTabs (every tab's button refreshed and the items reloaded) and the tab list's rebuild
// (the records read back from the tab session and one row made per tab, with its snapshot).
// Goals: time per tab at 1,000 within 1.3x of that at 100; a tab list rebuild under 50 ms at
// 1,000 tabs on one core. Reading a snapshot file per row is the cost to watch.

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/StripTab.h"
#include "screens/tabs/TabButton.h"
#include "screens/tabs/TabsController.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/tables/CellViews.h"
#include "ui/controls/ViewConstraints.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>

namespace {

// An open tab as the session stores it and the strip shows it; its full refresh copies its
// state into its button as the browser tab's does.
class ScreenBenchTab final : public vu::SessionTab, public vu::StripTab, public std::enable_shared_from_this<ScreenBenchTab> {
public:
    explicit ScreenBenchTab(int index)
        : m_id(fmt::format("{:08X}-0000-4000-8000-{:012X}", index, index * 7919))
        , m_url(*platform::URL::create(fmt::format("https://site{}.example.org/articles/{}/index.html", index % 997, index)))
        , m_title(fmt::format("Article number {} about topic {}", index, index % 131))
        , m_active(index == 0)
    {
    }

    // SessionTab
    std::string id() const override { return m_id; }
    std::optional<platform::URL> url() const override { return m_url; }
    std::string title() const override { return m_title; }
    std::optional<platform::Data> savedState() const override { return std::nullopt; }
    bool isActive() const override { return m_active; }
    bool isPinned() const override { return false; }
    bool isPrivate() const override { return false; }
    bool isPurged() const override { return true; }
    platform::Size frameSize() const override { return { 800, 600 }; }
    void takeSnapshot(platform::Rect, SnapshotCompletion completion) override { completion(nullptr); }

    // StripTab
    std::shared_ptr<vu::TabButton> updateTabButton() override
    {
        if (!m_button)
            m_button = vu::TabButton::make(std::shared_ptr<vu::StripTab>(shared_from_this(), this));
        m_button->setUpdateBlockActive(true);
        m_button->setTitle(m_title);
        m_button->updateTitle();
        m_button->setActive(m_active);
        m_button->updateAppearance();
        m_button->setLoading(false);
        m_button->updateBusyIndicator();
        m_button->setPinned(false);
        m_button->updateAppearance();
        m_button->setPrivate(false);
        m_button->updateAppearance();
        m_button->setShowsIcon(true);
        m_button->updateLayout();
        m_button->setCloserPlacement(vu::TabCloserPlacementType::right);
        m_button->updateLayout();
        m_button->updateAppearance();
        m_button->setUpdateBlockActive(false);
        m_button->updateLayout();
        m_button->updateAppearance();
        return m_button;
    }
    bool canHandleDrop(const platform::DropSession&) override { return false; }
    platform::DropProposal dropSessionDidUpdate(const platform::DropSession&) override { return {}; }
    void performDrop(const platform::DropSession&) override { }

private:
    std::string m_id;
    platform::URL m_url;
    std::string m_title;
    bool m_active { false };
    std::shared_ptr<vu::TabButton> m_button;
};

// A user's data root with a pane of tabs whose snapshots lie in the session folder, kept for
// the whole run per tab count.
class ScreenBenchPane {
public:
    explicit ScreenBenchPane(int tabCount)
    {
        platform::RunLoop::main();
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-tabscreens-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-tabscreens");
        platform::AppContainer::setRoot(m_root);
        vu::StorageManager::resetShared({ .documents = m_root / "Documents",
            .library = m_root / "Library",
            .caches = m_root / "Library/Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = {} });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        m_user = std::make_unique<vu::User>(fmt::format("bench{}", tabCount), true, vu::UserType::custom, "Bench");
        std::vector<vu::SessionTab*> open;
        for (int index = 0; index < tabCount; ++index) {
            m_tabs.push_back(std::make_shared<ScreenBenchTab>(index));
            open.push_back(m_tabs.back().get());
            m_stripTabs.push_back(m_tabs.back().get());
        }
        auto& session = m_user->tabSession();
        session.saveTabs("W", "1", open);
        // A snapshot of the size the tabs take (half the page width), as JPEG at the store's quality.
        auto bitmap = platform::Bitmap::create(400, 300, 1, true);
        // Busy pixels, as a page with text and pictures gives, so the file has a page's size.
        std::uint32_t seed = 1;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                seed = seed * 1664525 + 1013904223;
                auto level = static_cast<std::uint8_t>(seed >> 24);
                (*bitmap)->setPixel(x, y, { level, static_cast<std::uint8_t>(level / 2), static_cast<std::uint8_t>(255 - level), 255 });
            }
        }
        auto jpeg = platform::encodeJPEG(**bitmap, vu::TabSession::kSnapshotQuality);
        for (auto& tab : m_tabs) {
            std::ofstream file(*session.sessionFolder() / (tab->id() + ".jpg"), std::ios::binary);
            file.write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
        }
        m_window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
        m_window->makeKeyAndVisible();
    }

    ~ScreenBenchPane()
    {
        m_window->setRootViewController(nullptr);
        m_user.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    vu::User& user() { return *m_user; }
    platform::Window& window() { return *m_window; }
    const std::vector<vu::StripTab*>& stripTabs() const { return m_stripTabs; }

private:
    std::filesystem::path m_root;
    std::unique_ptr<vu::User> m_user;
    std::vector<std::shared_ptr<ScreenBenchTab>> m_tabs;
    std::vector<vu::StripTab*> m_stripTabs;
    std::shared_ptr<platform::Window> m_window;
};

platform::ManualClock& benchClock()
{
    platform::RunLoop::main();
    static platform::ManualClock s_clock;
    return s_clock;
}

ScreenBenchPane& paneOf(int tabCount)
{
    benchClock();
    static std::map<int, std::unique_ptr<ScreenBenchPane>> s_panes;
    auto& pane = s_panes[tabCount];
    if (!pane)
        pane = std::make_unique<ScreenBenchPane>(tabCount);
    return *pane;
}

void BM_StripReloadTabs(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto& pane = paneOf(count);
    auto& host = pane.window().rootViewController()->view();
    auto strip = vu::TabsToolbar::make(pane.stripTabs(), {}, {}, {}, {}, {});
    host.addSubview(strip);
    vu::pinAttribute(*strip, platform::LayoutAttribute::Left, host, platform::LayoutAttribute::Left);
    vu::pinAttribute(*strip, platform::LayoutAttribute::Top, host, platform::LayoutAttribute::Top);
    vu::setWidth(*strip, 1024);
    strip->update();
    pane.window().layoutIfNeeded();
    for (auto _ : state) {
        strip->reloadTabs(pane.stripTabs(), true);
        pane.window().layoutIfNeeded();
    }
    strip->removeFromSuperview();
    state.counters["tabs"] = count;
}
BENCHMARK(BM_StripReloadTabs)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TabListRebuild(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto& pane = paneOf(count);
    auto list = vu::TabsController::make(&pane.user(), std::string("W"), std::string("1"), "", true, {});
    pane.window().rootViewController()->present(list, false);
    pane.window().layoutIfNeeded();
    for (auto _ : state) {
        list->reload(true);
        pane.window().layoutIfNeeded();
    }
    list->dismiss(false);
    state.counters["tabs"] = count;
}
BENCHMARK(BM_TabListRebuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
