#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ContentRuleList;

// The folder inside a rule-list store's folder where the engine keeps its compiled forms.
inline constexpr std::string_view kContentFilterFolderName = "WebKitGTK";

// The most rules of one compiled form. The engine takes about a second for a few thousand rules on
// a busy machine, and reads their JSON on the thread that hands them over: a large list is compiled
// in pieces, several side by side in the filter compiler programs, and each piece compiled is kept,
// so a quit loses at most the pieces under way.
inline constexpr std::size_t kContentFilterPieceRules = 2000;

// A list's JSON in pieces of at most `rulesPerPiece` rules that together block and let through as
// the list does: its rules from the first "ignore-previous-rules" on, which must see every rule
// before them, follow each piece. The list whole (one piece) when it is no larger, when such a
// rule comes first, or when its JSON is no array of objects.
std::vector<std::string> contentFilterPieces(std::string_view json, std::size_t rulesPerPiece = kContentFilterPieceRules);

// The names of the compiled forms of a list's text that the engine's store holds (its
// `identifiers`), in the order of the pieces: the text's `name` for one piece, "<name>-<k>of<n>" for
// each of n; nothing unless every piece's form is there.
std::optional<std::vector<std::string>> keptContentFilterPieceNames(const std::vector<std::string>& identifiers, const std::string& name);

// The engine's compiled forms of a rule list (one per piece), made once per text of the list and
// shared by every view that uses it: the engine takes seconds to compile a large list, and each new
// tab would otherwise pay it again. The forms are kept in the folder under names made of the list's
// identifier, its text's digest and the piece, so later runs load them while both hold, and compile
// only the pieces that are missing (a quit may have ended a compilation); forms of earlier texts of
// the same list are removed once the new ones are in. The pieces are made off the main loop, from
// `text` when given (a list its store has not written yet) or the list's own, and compiled by the
// filter compiler programs (FilterCompilerPool). A request for forms the engine is still compiling
// waits for that compilation. The completion gets no forms and the engine's reason when it refused
// the list, and may run before this returns.
using ContentFilters = std::vector<std::shared_ptr<WebKitUserContentFilter>>;
using ContentFilterCompletion = std::function<void(const ContentFilters&, const std::string& error)>;
void compiledContentFilter(const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& folder,
    std::shared_ptr<const std::string> text, ContentFilterCompletion);

} // namespace platform
