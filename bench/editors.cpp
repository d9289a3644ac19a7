// The collection editor opened on one large collection: with 250 records or more the rows of a
// single list are made when shown, so the first rows of 100,000 records should appear about as
// fast as those of 1,000 (goal: within 2x, same run), and no tenfold of records may cost more
// than 12x the time of the one before.
#include "users/collections/ItemsCollection.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "users/User.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class Records final : public vu::ItemsCollection {
public:
    Records(vu::User& user, int count)
        : ItemsCollection(&user, std::nullopt)
    {
        platform::Array records;
        records.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index)
            records.emplace_back(platform::Dictionary { { "title", "*://site" + std::to_string(index) + ".example/*" } });
        setItems(std::move(records));
    }
    std::shared_ptr<vu::CollectionCell> makeCell(const platform::Dictionary& record, int) override
    {
        return vu::LabelDetailCell::make(std::string(record.at("title").stringValue()), "100 %", nullptr);
    }
};

// A data root with one user and a panel of one list.
struct Fixture {
    Fixture()
    {
        std::filesystem::create_directories(root / "resources");
        vu::StorageManager::resetShared({ .documents = root / "Documents", .temporary = root / "tmp" });
        platform::writePropertyListFile(root / "resources" / "ListPanel.plist",
            platform::Array { platform::Dictionary { { "items", platform::Array { platform::Dictionary { { "type", 99 } } } } } });
        vu::PropertyList::setResourceBundle(&bundle);
        user.emplace("u1", true, vu::UserType::custom, "Ann");
    }
    ~Fixture()
    {
        vu::PropertyList::setResourceBundle(nullptr);
        user.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vu-bench-editors-" + std::to_string(::getpid()));
    platform::Bundle bundle { root / "resources" };
    std::optional<vu::User> user;
};

void BM_OpenEditorOnOneCollection(benchmark::State& state)
{
    platform::ManualClock clock;
    Fixture fixture;
    Records records(*fixture.user, static_cast<int>(state.range(0)));
    vu::CollectionIdentifiers::Scope scope;
    scope.add("Records", [&records](vu::User&) { return vu::CollectionIdentifiers::borrow(records); });
    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    window->makeKeyAndVisible();
    for (auto _ : state) {
        auto editor = std::make_shared<vu::CollectionViewController>(
            &*fixture.user, std::nullopt, "Records", "ListPanel", std::nullopt, nullptr, nullptr);
        window->setRootViewController(std::make_shared<platform::NavigationController>(editor));
        window->layoutIfNeeded();
        benchmark::DoNotOptimize(editor->tableView().visibleCells().size());
        window->setRootViewController(nullptr);
    }
}
BENCHMARK(BM_OpenEditorOnOneCollection)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

} // namespace
