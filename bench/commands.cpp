// The command elements on the paths a page load takes: colouring the address the field shows,
// and setting a toolbar button and the address field up again after a state change.
#include "screens/commands/toolbar/AddressDisplay.h"
#include "screens/commands/toolbar/ToolbarButton.h"

#include "platform/foundation/URL.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vu::ToolbarItemType;

void BM_AttributedAddress(benchmark::State& state)
{
    std::string text = "https://ann:secret@www.example.org:8443/" + std::string(state.range(0), 'a') + "?q=1&r=2#frag";
    for (auto _ : state)
        benchmark::DoNotOptimize(vu::attributedAddress(text, false));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AttributedAddress)->Arg(16)->Arg(2000);

void BM_AddressFieldTextOfAnInternationalHost(benchmark::State& state)
{
    auto url = *platform::URL::create("https://xn--mnchen-3ya.de/stadtplan/karte?zoom=4#mitte");
    for (auto _ : state)
        benchmark::DoNotOptimize(vu::addressFieldText(url, nullptr, false));
}
BENCHMARK(BM_AddressFieldTextOfAnInternationalHost);

void BM_ToolbarButtonSetup(benchmark::State& state)
{
    auto type = state.range(0) ? ToolbarItemType(ToolbarItemType::addressField) : ToolbarItemType(ToolbarItemType::tabs);
    auto element = vu::ToolbarButton::make(type);
    element->setWidth(400);
    int count = 0;
    for (auto _ : state) {
        if (state.range(0))
            element->setValue(*platform::URL::create("https://example.org/page/" + std::to_string(++count % 50)));
        else
            element->setValue(++count % 50);
        element->setup();
    }
}
BENCHMARK(BM_ToolbarButtonSetup)->Arg(0)->Arg(1);

} // namespace
