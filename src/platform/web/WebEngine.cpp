/*
 * Holds the process-wide default engine, created as a headless one on first request, and the base
 * class's behaviour for engines that override nothing.
 */
#include "platform/web/WebEngine.h"

#include "platform/runloop/RunLoop.h"
#include "platform/web/headless/HeadlessWebEngine.h"

namespace platform {

// A function-local static is built on first use, so callers running during static initialisation
// still find it ready.
static std::shared_ptr<WebEngine>& defaultEngineSlot()
{
    static std::shared_ptr<WebEngine> engine;
    return engine;
}

std::shared_ptr<WebEngine> WebEngine::defaultEngine()
{
    auto& engine = defaultEngineSlot();
    if (!engine)
        engine = std::make_shared<HeadlessWebEngine>();
    return engine;
}

std::string WebEngine::userAgent() const { return std::string(kHeadlessEngineUserAgent); }

void WebEngine::compileContentRuleList(const std::shared_ptr<const ContentRuleList>&, std::shared_ptr<const std::string>,
    const std::filesystem::path&, std::function<void(std::optional<Error>)> completion)
{
    // Posted even though the answer is known, so the completion does not run inside the caller's
    // own call.
    RunLoop::main().post([completion = std::move(completion)] {
        if (completion)
            completion(std::nullopt);
    });
}

void WebEngine::setDefaultEngine(std::shared_ptr<WebEngine> engine)
{
    // Setting null makes the next defaultEngine() call create a new headless engine.
    defaultEngineSlot() = std::move(engine);
}

} // namespace platform
