// The start page that every new tab asks for: the whole page for 20 groups of 50 tiles (the goal
// is under 20 ms), and the groups text alone, which every edit of the page sends back.
#include "BenchDataRoot.h"
#include "models/startpage/Quickstarter.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// One user whose start page holds 20 groups of 50 tiles, kept in a temporary folder that lives as
// long as the object.
class StartPageBenchRoot {
public:
    StartPageBenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-startpage-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-startpage");
        useBenchDataRoot(m_path);
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        platform::Array groups;
        for (int group = 0; group < 20; ++group) {
            platform::Array tiles;
            for (int tile = 0; tile < 50; ++tile) {
                auto url = fmt::format("https://site{}-{}.example/page?id={}", group, tile, tile);
                // The ids stay distinct because a tile number is below 100: group 3, tile 7 gives
                // 700000307. The titles carry double quotes, which text written inside quotes has
                // to escape.
                tiles.emplace_back(platform::Dictionary { { "id", platform::Value(std::to_string(700000000 + group * 100 + tile)) },
                    { "url", platform::Value(url) }, { "title", platform::Value(fmt::format("Site \"{}\" {}", group, tile)) },
                    { "key", platform::Value(vu::Quickstarter::keyForURL(url)) },
                    { "favIcon", platform::Value(fmt::format("https://site{}-{}.example/favicon.ico", group, tile)) } });
            }
            // Group 0 takes the id "unsorted", the rest G1 to G19. The tiles can be moved out
            // because each pass declares a new array.
            groups.emplace_back(platform::Dictionary { { "gid", platform::Value(group == 0 ? std::string("unsorted") : fmt::format("G{}", group)) },
                { "title", platform::Value(fmt::format("Group {}", group)) }, { "childs", platform::Value(std::move(tiles)) } });
        }
        m_user->quickstarter().setItems(std::move(groups));
    }
    ~StartPageBenchRoot()
    {
        // The user is destroyed first, so that its folder is not removed while it still exists.
        m_user.reset();
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    vu::Quickstarter& store() { return m_user->quickstarter(); }

private:
    std::filesystem::path m_path;
    std::unique_ptr<vu::User> m_user;
};

StartPageBenchRoot& benchRoot()
{
    // Made by whichever benchmark runs first and shared with the other. The library may call a
    // benchmark function several times while it settles the iteration count, and the static spares
    // rebuilding the tiles each time.
    static StartPageBenchRoot s_root;
    return s_root;
}

void BM_PageHTML(benchmark::State& state)
{
    auto& store = benchRoot().store();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.pageHTML());
    // Written by hand as 20 × 50, so it has to change along with the loops that build the groups.
    state.counters["tiles"] = 1000;
}
BENCHMARK(BM_PageHTML)->Unit(benchmark::kMillisecond);

void BM_GroupsText(benchmark::State& state)
{
    auto& store = benchRoot().store();
    // The loop only reads: no edit of the page comes between two calls.
    for (auto _ : state)
        benchmark::DoNotOptimize(store.groupsText());
}
BENCHMARK(BM_GroupsText)->Unit(benchmark::kMillisecond);

} // namespace
