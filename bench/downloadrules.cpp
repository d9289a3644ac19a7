// The download rules for one finished download: 100 rules of five conditions each (text,
// wildcard, extension, size and date), every condition tested, then 200 such rules. The goal is
// under 1 ms for 100 rules, and 200 within 2.2 times the time of 100 in the same run.

#include "BenchDataRoot.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "support/TemporaryFolder.h"
#include "users/AdminUser.h"
#include "users/Settings.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>

namespace {

platform::Dictionary condition(std::string key, std::string ruleOperator, std::string value)
{
    return { { "key", std::move(key) }, { "operator", std::move(ruleOperator) }, { "value", std::move(value) } };
}

// Rules whose conditions all hold but the last, so that each is tested and none acts.
platform::Array rules(int count)
{
    platform::Array list;
    for (int index = 0; index < count; ++index) {
        list.emplace_back(platform::Dictionary { { "title", fmt::format("Rule {}", index) },
            { "rules",
                platform::Array { condition("url", "contains", "example"), condition("name", "match", "*report*.pdf"),
                    condition("extension", "=", "pdf"), condition("size", ">", "1000"),
                    condition("date", "beforeDate", fmt::format("{}", 100 + index)) } },
            { "actions", platform::Array { platform::Dictionary { { "key", "label" }, { "color", 3 } } } } });
    }
    return list;
}

class RuleBench {
public:
    RuleBench()
    {
        useBenchDataRoot(m_root.path());
        auto& admin = vu::UserManager::shared().adminUser();
        auto folder = admin.downloadManager().rootFolder();
        std::ofstream(folder->folderURL() / "annual-report-2024.pdf") << std::string(4096, 'x');
        m_entry = vu::Download::makeWithURL(*folder,
            platform::URL::create("https://files.example.org/annual-report-2024.pdf"), "annual-report-2024.pdf",
            "application/pdf", false);
        folder->addDownload(m_entry, false);
    }
    ~RuleBench() { vu::UserManager::resetShared(); }

    void setRules(int count)
    {
        vu::UserManager::shared().adminUser().settings().setValue(
            platform::Value(rules(count)), "downloadsSmartFolderRules");
    }
    vu::DownloadManager& manager() { return vu::UserManager::shared().adminUser().downloadManager(); }
    vu::Download& entry() { return *m_entry; }

private:
    vu::test::TemporaryFolder m_root;
    std::shared_ptr<vu::Download> m_entry;
};

void matchRules(benchmark::State& state)
{
    RuleBench bench;
    bench.setRules(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto plan = bench.manager().evaluateDownloadRules(bench.entry());
        benchmark::DoNotOptimize(plan);
    }
    state.counters["rules"] = static_cast<double>(state.range(0));
}

BENCHMARK(matchRules)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
