// Merging a read-later service's list into the reading list: 5,000 service items into a list of
// 5,000 pages, half of them known to the service (found by id or by address, some moving to the
// other folder), the rest new. Goal: under 200 ms.
#include "BenchDataRoot.h"
#include "models/accounts/InstapaperAccount.h"
#include "models/accounts/PocketAccount.h"
#include "models/bookmarks/ReadingList.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using Folder = vu::ReadingList::Folder;

std::string pageAddress(int index) { return "https://example.org/articles/" + std::to_string(index); }

// Pages 0 to count-1: the even ones unread, the odd ones read; a third known to the service by id.
void fillReadingList(vu::ReadingList& list, int count, std::string_view serviceTag)
{
    platform::Array unread;
    platform::Array read;
    for (int index = 0; index < count; ++index) {
        bool isKnown = index % 3 == 0;
        platform::Dictionary record { { "url", platform::Value(pageAddress(index)) },
            { "id", platform::Value(isKnown ? std::to_string(index) : "local-" + std::to_string(index)) },
            { "title", platform::Value("Page " + std::to_string(index)) }, { "date", platform::Value(0.0) } };
        if (isKnown)
            record.emplace("service", platform::Value(std::string(serviceTag)));
        (index % 2 ? read : unread).emplace_back(std::move(record));
    }
    list.ensureFolders();
    list.setFolderItems(std::move(unread), Folder::unread);
    list.setFolderItems(std::move(read), Folder::read);
}

struct BenchUser {
    BenchUser()
    {
        useBenchDataRoot(root.path());
        user = std::make_unique<vu::User>("bench", true, vu::UserType::admin, "Bench");
    }
    ~BenchUser() { user.reset(); }

    vu::test::TemporaryFolder root;
    std::unique_ptr<vu::User> user;
};

// Items count/2 .. count/2+count-1: the first half are pages of the list (every fourth one now
// read at the service), the rest new to it.
nlohmann::json pocketList(int count)
{
    nlohmann::json list = nlohmann::json::object();
    for (int index = count / 2; index < count / 2 + count; ++index) {
        auto id = std::to_string(index);
        list[id] = { { "item_id", id }, { "status", index % 4 == 0 ? "1" : "0" }, { "given_url", pageAddress(index) },
            { "given_title", "Service title " + id }, { "excerpt", "About " + id } };
    }
    return { { "list", std::move(list) } };
}

nlohmann::json instapaperList(int count)
{
    nlohmann::json list = nlohmann::json::array();
    for (int index = count / 2; index < count / 2 + count; ++index)
        list.push_back({ { "type", "bookmark" }, { "bookmark_id", index }, { "url", pageAddress(index) },
            { "title", "Service title " + std::to_string(index) } });
    return list;
}

void BM_PocketMerge(benchmark::State& state)
{
    BenchUser bench;
    vu::PocketAccount account(*bench.user, { .origin = "https://127.0.0.1:9" });
    auto count = static_cast<int>(state.range(0));
    auto reply = pocketList(count);
    for (auto _ : state) {
        state.PauseTiming();
        fillReadingList(bench.user->readingList(), count, "pkt");
        state.ResumeTiming();
        account.mergeItems(reply);
    }
}
BENCHMARK(BM_PocketMerge)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_InstapaperMerge(benchmark::State& state)
{
    BenchUser bench;
    vu::InstapaperAccount account(*bench.user, { .origin = "https://127.0.0.1:9" });
    auto count = static_cast<int>(state.range(0));
    auto reply = instapaperList(count);
    for (auto _ : state) {
        state.PauseTiming();
        fillReadingList(bench.user->readingList(), count, "instp");
        state.ResumeTiming();
        account.mergeItems(reply, false);
    }
}
BENCHMARK(BM_InstapaperMerge)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
