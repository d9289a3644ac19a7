// Scanning one camera frame for a code: a 1280 × 720 frame with a QR code of an address on a
// grey picture, as the capture hands each frame to the code scanner: for QR codes only (a still
// picture) and for QR and bar codes (a camera's frame). Goal: under 30 ms on one core.
// And the first profile panel of a run that lists the desktop's cameras with GStreamer, whose
// registry is built anew (as on every first start of a user without one): the longest pass of the
// main loop from the avatar row's making until the cameras are listed (goal: under 50 ms), and how
// long the listing took. Run it first (--benchmark_filter=FirstProfile), before anything else in the
// process starts GStreamer.
#include "platform/capture/GStreamerCaptureSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QRCode.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "screens/settings/AvatarCell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

std::unique_ptr<platform::Bitmap> cameraFrame(bool withCode)
{
    auto frame = std::move(*platform::Bitmap::create(1280, 720, 1, true));
    platform::GraphicsContext context(*frame);
    context.setFillColor(platform::Color::white(0.6));
    context.fillRect({ 0, 0, 1280, 720 });
    if (withCode) {
        auto code = platform::qrCodeBitmap("https://www.example.org/a/longer/path?with=query", 6);
        context.drawBitmap(**code, { 480, 200, (*code)->size().width, (*code)->size().height });
    }
    return frame;
}

void scanFrame(benchmark::State& state)
{
    auto frame = cameraFrame(state.range(0) != 0);
    for (auto _ : state) {
        auto texts = platform::qrCodeTexts(*frame);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(scanFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void scanFrameForEveryKindOfCode(benchmark::State& state)
{
    auto frame = cameraFrame(state.range(0) != 0);
    for (auto _ : state) {
        auto texts = platform::machineReadableCodeTexts(*frame);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(scanFrameForEveryKindOfCode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FirstProfilePanelWhileTheCamerasAreListed(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto registry = std::filesystem::temp_directory_path() / ("vu-bench-gst-registry-" + std::to_string(::getpid()) + ".bin");
    setenv("GST_REGISTRY", registry.c_str(), 1);
    platform::GStreamerCaptureSystem cameras;
    platform::CaptureSystem::setShared(&cameras);
    double longest = 0;
    double listed = 0;
    auto& loop = platform::RunLoop::main();
    for (auto _ : state) {
        loop.setPassObserver([&](platform::RunLoop::Duration pass) {
            longest = std::max(longest, std::chrono::duration<double, std::milli>(pass).count());
        });
        auto started = Clock::now();
        auto cell = vu::AvatarCell::create(nullptr, std::nullopt, {});
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        // The cameras are listed once nothing is left to run on a worker or on the loop.
        bool isIdle = false;
        while (!isIdle) {
            loop.waitForWork(std::chrono::milliseconds(5));
            platform::WorkerPool::shared().waitUntilIdle();
            isIdle = loop.runUntilIdle() == 0;
        }
        listed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        loop.setPassObserver({});
    }
    platform::CaptureSystem::setShared(nullptr);
    std::error_code error;
    std::filesystem::remove(registry, error);
    state.counters["longestPassMs"] = longest;
    state.counters["listedMs"] = listed;
}
BENCHMARK(BM_FirstProfilePanelWhileTheCamerasAreListed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
