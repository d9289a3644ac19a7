#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace platform {

class ContentRuleList;

// The engine's compiled form of a rule list, made once per list and shared by every view that
// uses it: the engine takes most of a second to compile a large list, and each new tab would
// otherwise pay it again. The compiled form is kept in the folder given with the first request.
// The completion gets nothing when the engine refused the list, and may run before this returns.
void compiledContentFilter(const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& folder,
    std::function<void(WebKitUserContentFilter*)> completion);

} // namespace platform
