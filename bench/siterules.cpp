// The site rules at the sizes a long-used profile reaches: a thumbnail of a large photo against
// decoding it whole, and the answers a tab asks for at every page load with 200 rules in each
// store.
#include "BenchDataRoot.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runloop/RunLoop.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ImageBrowserURLSchemeHandler.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModulesManager.h"
#include "users/Settings.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// A 4000 × 3000 photo-like JPEG: bands of colour with fine stripes, so the encoder has detail to keep.
const platform::Data& largeJPEG()
{
    // The lambda runs once, on the first call, so both JPEG benchmarks decode the very same bytes.
    // They fetch the data ahead of their loops, which keeps the drawing and encoding out of the
    // measured time.
    static const platform::Data data = [] {
        auto bitmap = platform::Bitmap::create(platform::Size { 4000, 3000 }, 1, true);
        platform::GraphicsContext context(**bitmap);
        for (int band = 0; band < 300; ++band) {
            // Each remainder is 0 to 254, so no channel exceeds 1: band 7 gives 4, 127 and 91 over
            // 255. The factors share no divisor with 255, so a colour first comes back at band
            // 255.
            context.setFillColor(platform::Color((band * 37 % 255) / 255.0, (band * 91 % 255) / 255.0, (band * 13 % 255) / 255.0, 1));
            context.fillRect({ { 0, band * 10.0 }, { 4000, 10 } });
        }
        // The stripes start at 0, 7, 14 and so on up to 3997, so the last one, 2 wide, still fits
        // in 4000. At 0.3 opacity the bands show through.
        for (int stripe = 0; stripe < 4000; stripe += 7) {
            context.setFillColor(platform::Color(1, 1, 1, 0.3));
            context.fillRect({ { static_cast<double>(stripe), 0 }, { 2, 3000 } });
        }
        return *platform::encodeJPEG(**bitmap, 0.85);
    }();
    return data;
}

void BM_DecodeLargeJPEGWhole(benchmark::State& state)
{
    auto& data = largeJPEG();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::decodeImage(data, 1));
}
BENCHMARK(BM_DecodeLargeJPEGWhole)->Unit(benchmark::kMillisecond);

void BM_ThumbnailOfLargeJPEG(benchmark::State& state)
{
    auto& data = largeJPEG();
    // The box is the only difference from the whole decode, so the gap between the two times is
    // what it saves. Taking the handler's own constant keeps the benchmark in step with it.
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::decodeImage(data, 1, vu::ImageBrowserURLSchemeHandler::kThumbnailBox));
}
BENCHMARK(BM_ThumbnailOfLargeJPEG)->Unit(benchmark::kMillisecond);

// A user whose five stores hold 200 rules each, none but the last few for the page.
class LoadedUser {
public:
    LoadedUser()
    {
        // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a
        // mutable string and is the path afterwards. On failure it returns null and a fixed folder
        // is used.
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-siterules");
        useBenchDataRoot(m_root);
        // This is a static setting that outlives the object, so the destructor puts it back to
        // nullopt. Nothing here creates the folder it names.
        vu::ModulesManager::setBuiltInFolder(m_root / "none");
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        m_user->settings().setValue(platform::Value(true), "darkMode");
        auto& user = *m_user;
        // Rule 199 is the one whose host the benchmark's page has, and it is appended last of the
        // numbered rules: a search from the front passes 199 others before it.
        for (int rule = 0; rule < 200; ++rule) {
            auto host = fmt::format("site{}.example", rule);
            user.scripts().appendItem({ { "filter", "*://" + host + "/*" }, { "enabled", true }, { "script", "x();" } });
            user.darkModes().appendItem({ { "filter", "*://" + host + "/*" }, { "mode", rule % 7 } });
            user.hideElements().appendItem({ { "filter", "*://" + host + "/*" }, { "value", platform::Array { "html > body" } } });
            user.forms().appendItem({ { "filter", "https://" + host + "/login*" }, { "name", "n" }, { "password", "p" } });
            auto module = fmt::format("//startconfig\n//id=bench.{}\n//var=run;type=autorun\n//endconfig\nrun{}();", rule, rule);
            auto index = user.modules().installModule(*vu::ModuleFile::parse(module));
            // Only modules 198 and 199 get their "run" variable switched on. The record and its
            // settings are copies, so the change reaches the store only through replaceModule.
            if (rule >= 198) {
                auto record = *user.modules().item(*index);
                auto settings = *record.at("settings").dictionary();
                settings.at("run").dictionary()->insert_or_assign("value", true);
                record.insert_or_assign("settings", std::move(settings));
                user.modules().replaceModule(*index, record);
            }
        }
        // This rule names no host and makes the scripts store 201 rules long, one more than the
        // others.
        user.scripts().appendItem({ { "filter", "*://*" }, { "enabled", true }, { "script", "all();" } });
    }
    ~LoadedUser()
    {
        // The user goes before the folder that its data root points to. The error code keeps a
        // failed removal from throwing out of the destructor.
        m_user.reset();
        vu::ModulesManager::setBuiltInFolder(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    vu::User& user() { return *m_user; }

private:
    std::filesystem::path m_root;
    std::unique_ptr<vu::User> m_user;
};

void BM_PerLoadAnswersWith200RulesEach(benchmark::State& state)
{
    // Filling the stores happens here, outside the loop, so the time covers the five questions
    // alone, added up as one figure. autorunScripts takes no page, unlike the other four.
    LoadedUser loaded;
    auto& user = loaded.user();
    auto page = *platform::URL::create("https://site199.example/login?next=/");
    for (auto _ : state) {
        benchmark::DoNotOptimize(user.scripts().scriptsForURL(page));
        benchmark::DoNotOptimize(user.darkModes().darkModeScript(page));
        benchmark::DoNotOptimize(user.hideElements().hiddenElementPaths(page));
        benchmark::DoNotOptimize(user.modules().autorunScripts());
        benchmark::DoNotOptimize(user.forms().indexOfLogin(page.absoluteString()));
    }
}
BENCHMARK(BM_PerLoadAnswersWith200RulesEach)->Unit(benchmark::kMicrosecond);

} // namespace
