#pragma once

#include "platform/runloop/RunLoop.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vu::test {

// A web engine whose rule-list compilations the test finishes, in the order it chooses, refusing
// the lists it is told to: what a slow engine's compilations ending late or out of order do.
class HeldCompilationsEngine final : public platform::WebEngine {
public:
    using Completion = std::function<void(std::optional<platform::Error>)>;

    std::string name() const override { return "held"; }
    std::shared_ptr<platform::WebViewBackend> makeBackend(platform::WebView&) override { return nullptr; }
    void compileContentRuleList(const std::shared_ptr<const platform::ContentRuleList>& list,
        std::shared_ptr<const std::string> text, const std::filesystem::path&, Completion completion) override
    {
        // A list found kept has its form at once.
        if (!text) {
            platform::RunLoop::main().post([completion = std::move(completion)] { completion(std::nullopt); });
            return;
        }
        pending.emplace_back(list->identifier(), std::move(completion));
    }
    void finish(std::optional<platform::Error> refusal = std::nullopt)
    {
        auto compilations = std::exchange(pending, {});
        for (auto& [identifier, completion] : compilations)
            completion(refusal);
        platform::RunLoop::main().runUntilIdle();
    }
    // The compilations asked for last end first.
    void finishNewestFirst()
    {
        auto compilations = std::exchange(pending, {});
        std::ranges::reverse(compilations);
        for (auto& [identifier, completion] : compilations)
            completion(std::nullopt);
        platform::RunLoop::main().runUntilIdle();
    }

    std::vector<std::pair<std::string, Completion>> pending;
};

} // namespace vu::test
