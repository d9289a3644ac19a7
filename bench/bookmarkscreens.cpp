// The bookmark browser on a tree of 100,000 entries: 95,000 in about 5,000 folders three levels
// deep and one folder of 5,000 bookmarks at the top. Measured: opening that folder to its first
// visible cells, and one search keystroke at the top level, where each folder row is matched by
// what it holds. Goal: each under 50 ms.
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksViewController.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using platform::Value;

constexpr int kSpreadEntries = 95000;
constexpr int kLargeFolder = 5000;

platform::Dictionary benchFolder(std::string id, std::string title, platform::Array childs)
{
    return { { "id", Value(std::move(id)) }, { "title", Value(std::move(title)) }, { "childs", Value(std::move(childs)) } };
}

platform::Dictionary benchBookmark(int number)
{
    return { { "id", Value(fmt::format("B{}", number)) }, { "title", Value(fmt::format("Article {} about topic {}", number, number % 131)) },
        { "url", Value(fmt::format("https://site{}.example.org/articles/{}/index.html", number % 997, number)) } };
}

platform::Dictionary benchTree()
{
    int number = 0;
    platform::Array top;
    platform::Array large;
    for (int index = 0; index < kLargeFolder; ++index)
        large.emplace_back(benchBookmark(number++));
    top.emplace_back(benchFolder("large", "Large", std::move(large)));
    for (int first = 0; first < 10; ++first) {
        platform::Array middle;
        for (int second = 0; second < 10; ++second) {
            platform::Array leaves;
            for (int third = 0; third < 49; ++third) {
                platform::Array bookmarks;
                for (int index = 0; index < kSpreadEntries / 4900; ++index)
                    bookmarks.emplace_back(benchBookmark(number++));
                leaves.emplace_back(benchFolder(fmt::format("L{}-{}-{}", first, second, third), "Leaf", std::move(bookmarks)));
            }
            middle.emplace_back(benchFolder(fmt::format("M{}-{}", first, second), "Middle", std::move(leaves)));
        }
        top.emplace_back(benchFolder(fmt::format("T{}", first), fmt::format("Top {}", first), std::move(middle)));
    }
    return benchFolder("0", "Bookmarks", std::move(top));
}

class BenchUser {
public:
    BenchUser()
    {
        platform::AppContainer::setRoot(m_root.path());
        vu::StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        m_user->bookmarks().setItems({ Value(benchTree()) });
    }
    ~BenchUser()
    {
        m_window->setRootViewController(nullptr);
        m_user.reset();
        platform::AppContainer::setRoot({});
    }
    // A folder screen shown in a window, laid out to its first visible cells.
    std::shared_ptr<vu::BookmarksViewController> show(std::optional<std::string> folderId)
    {
        auto screen = std::make_shared<vu::BookmarksViewController>(
            *m_user, vu::BookmarksViewController::Options { .folderId = std::move(folderId), .readOnly = true }, nullptr, nullptr);
        m_window->setRootViewController(std::make_shared<platform::NavigationController>(screen));
        m_window->makeKeyAndVisible();
        m_window->layoutIfNeeded();
        return screen;
    }

private:
    vu::test::TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::unique_ptr<vu::User> m_user;
    std::shared_ptr<platform::Window> m_window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
};

void BM_OpenFolderOf5000Bookmarks(benchmark::State& state)
{
    BenchUser bench;
    for (auto _ : state) {
        auto screen = bench.show("large");
        benchmark::DoNotOptimize(screen->tableView().visibleCells().size());
    }
}
BENCHMARK(BM_OpenFolderOf5000Bookmarks)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeAtTheTop(benchmark::State& state)
{
    BenchUser bench;
    auto screen = bench.show(std::nullopt);
    for (auto _ : state) {
        screen->applySearchFilter("topic 7 ");
        benchmark::DoNotOptimize(screen->searchResultIndexPaths());
    }
}
BENCHMARK(BM_SearchKeystrokeAtTheTop)->Unit(benchmark::kMillisecond);

} // namespace
