// Scanning one camera frame for a code: a 1280 × 720 frame with a QR code of an address on a
// grey picture, as the capture hands each frame to the code scanner: for QR codes only (a still
// picture) and for QR and bar codes (a camera's frame). Goal: under 30 ms on one core.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QRCode.h"

#include <benchmark/benchmark.h>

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

} // namespace
