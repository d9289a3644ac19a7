#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ContentRuleList;

// The folder inside a rule-list store's folder where the engine keeps its compiled forms.
inline constexpr std::string_view kContentFilterFolderName = "WebKitGTK";

// The most rules of one compiled form. The engine reads a list's JSON on the thread that hands it
// the list, the main loop, at a few microseconds a rule and several times that while it compiles
// other lists: a list of 150,000 rules held the loop for seconds. A larger list is compiled in
// pieces, one handed over per turn of the loop.
inline constexpr std::size_t kContentFilterPieceRules = 2000;

// A list's JSON in pieces of at most `rulesPerPiece` rules that together block and let through as
// the list does: its rules from the first "ignore-previous-rules" on, which must see every rule
// before them, follow each piece. The list whole (one piece) when it is no larger, when such a
// rule comes first, or when its JSON is no array of objects.
std::vector<std::string> contentFilterPieces(std::string_view json, std::size_t rulesPerPiece = kContentFilterPieceRules);

// The engine's compiled forms of a rule list (one per piece), made once per list and shared by
// every view that uses it: the engine takes seconds to compile a large list, and each new tab
// would otherwise pay it again. The forms are kept in the folder under names made of the list's
// identifier, a digest of its JSON and the piece, so later runs load them while both hold; forms
// of earlier texts of the same list are removed once the new ones are in. The pieces and the
// digest are made off the main loop. A request for a list the engine is still compiling waits for
// that compilation. The completion gets no forms and the engine's reason when it refused the list,
// and may run before this returns.
using ContentFilters = std::vector<std::shared_ptr<WebKitUserContentFilter>>;
using ContentFilterCompletion = std::function<void(const ContentFilters&, const std::string& error)>;
void compiledContentFilter(
    const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& folder, ContentFilterCompletion);

} // namespace platform
