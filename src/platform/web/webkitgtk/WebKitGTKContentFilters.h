#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ContentRuleList;

// The folder inside a rule-list store's folder where the engine keeps its compiled forms.
inline constexpr std::string_view kContentFilterFolderName = "WebKitGTK";

// The engine's identifier of a list's compiled form, by which a view's filters are removed.
std::string contentFilterIdentifier(const ContentRuleList&);

// The engine's compiled form of a rule list, made once per list and shared by every view that
// uses it: the engine takes seconds to compile a large list, and each new tab would otherwise
// pay it again. The compiled form is kept in the folder under a name made of the list's
// identifier and a digest of its JSON, so later runs load it while both hold; forms of earlier
// texts of the same list are removed once a new one is in. A request for a list the engine is
// still compiling waits for that compilation. The completion gets nothing and the engine's
// reason when it refused the list, and may run before this returns.
using ContentFilterCompletion = std::function<void(WebKitUserContentFilter*, const std::string& error)>;
void compiledContentFilter(
    const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& folder, ContentFilterCompletion);

} // namespace platform
