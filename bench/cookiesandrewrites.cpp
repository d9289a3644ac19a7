// The decisions of the cookie filters and URL rewriting that run for every cookie and every
// page: the cleaner's question for one domain with 2,000 rules in 20 collections (goal: under
// 5 µs, so a pass over 1,000 cookies stays under 5 ms), and the test of whether rules apply
// followed by the rewriting, with the factory sets and 50 user sets, for an address none
// matches (goal: under 5 µs).

#include "BenchDataRoot.h"

#include "models/filters/CookieFilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "foundation/storage/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <memory>

namespace {

struct BenchUser {
    vu::test::TemporaryFolder root;
    std::unique_ptr<vu::User> user;

    BenchUser()
    {
        useBenchDataRoot(root.path());
        user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
    }
};

void BM_CookieCleanerDecision(benchmark::State& state)
{
    BenchUser bench;
    platform::Array collections;
    for (int collection = 0; collection < 20; ++collection) {
        platform::Array rules;
        for (int rule = 0; rule < 100; ++rule) {
            auto domain = rule % 2 ? fmt::format("*.tracker{}-{}.example", collection, rule)
                                   : fmt::format("ads{}-{}.example.net", collection, rule);
            rules.emplace_back(platform::Dictionary { { "domain", domain }, { "type", 1 }, { "enabled", true } });
        }
        collections.emplace_back(platform::Dictionary { { "title", fmt::format("C{}", collection) }, { "enabled", true },
            { "childs", std::move(rules) } });
    }
    auto& cookies = bench.user->cookieFilters();
    auto data = vu::PropertyList::data(platform::Value(collections));
    cookies.importCookieFilters(&*data, false);
    const char* domains[] = { ".shop.example.org", "www.news.example", "x.tracker7-31.example", ".cdn.example.com" };
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cookies.blocksCookiesForDomain(domains[next++ % std::size(domains)]));
}
BENCHMARK(BM_CookieCleanerDecision)->Unit(benchmark::kMicrosecond);

void BM_RewriteTestAndRewriteWithoutMatch(benchmark::State& state)
{
    BenchUser bench;
    auto& rewrites = bench.user->urlRewrites();
    if (auto factory = vu::PropertyList::load("URLRewrites", "plist"); factory && factory->array())
        rewrites.setItems(*factory->array());
    auto items = rewrites.items();
    for (int set = 0; set < 50; ++set) {
        items.emplace_back(platform::Dictionary { { "title", fmt::format("Set {}", set) },
            { "filter", fmt::format("*://site{}.example/*", set) }, { "mode", 0 }, { "enabled", true },
            { "rules",
                platform::Array { platform::Dictionary { { "action", 6 }, { "src", "utm_*" }, { "dest", "" } } } } });
    }
    rewrites.setItems(std::move(items));
    auto address = *platform::URL::create("https://www.unmatched.example/articles/2024/story.html?id=42&page=2");
    for (auto _ : state) {
        if (rewrites.hasRulesForURL(address, vu::URLRewriteOccasion::pageLoad))
            benchmark::DoNotOptimize(rewrites.rewriteURL(address, vu::URLRewriteOccasion::pageLoad));
    }
}
BENCHMARK(BM_RewriteTestAndRewriteWithoutMatch)->Unit(benchmark::kMicrosecond);

} // namespace
