// A summary of the page's visible text.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::summarizePage(std::function<void(std::optional<std::string>)> completion)
{
    completion(std::nullopt);
}

} // namespace vu
