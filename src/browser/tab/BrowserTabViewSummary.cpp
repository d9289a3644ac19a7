// A summary of the page's visible text, made on the workers.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/TextSummary.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

namespace vu {

// When the script fails or gives no string, completion gets nullopt straight from the script's
// callback, with no trip through the workers.
void BrowserTabView::summarizePage(std::function<void(std::optional<std::string>)> completion)
{
    evaluateJavaScript("document.body.innerText", std::nullopt, platform::ContentWorld::defaultClient(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) mutable {
            if (!result || !result->string()) {
                completion(std::nullopt);
                return;
            }
            // The closure owns its copy of the text and captures nothing of the tab, so the tab
            // may go while the summary is made; the result is then posted to the main run loop.
            platform::WorkerPool::shared().dispatch(
                [text = *result->string(), completion = std::move(completion)]() mutable {
                    auto summary = TextSummary::summarize(text);
                    platform::RunLoop::main().post(
                        [summary = std::move(summary), completion = std::move(completion)] { completion(summary); });
                });
        });
}

} // namespace vu
