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

// The rules of one compiled form, on average. The engine takes about a second for a few thousand
// rules on a busy machine, and reads their JSON on the thread that hands them over: a large list is
// compiled in pieces, several side by side in the filter compiler programs, and each piece compiled
// is kept, so a quit loses at most the pieces under way.
inline constexpr std::size_t kContentFilterPieceRules = 2000;

// A list's JSON in pieces of about `rulesPerPiece` rules (at most four times as many) that together
// block and let through as the list does: its rules from the first "ignore-previous-rules" on, which
// must see every rule before them, follow each piece. A piece ends after a rule whose own text says
// so (by its hash), not after a number of rules: a rule switched on or off, added or removed changes
// its own piece, and the other pieces keep their text, their names and their compiled forms. The
// list whole (one piece) when it is no larger than a piece, when such a rule comes first, or when
// its JSON is no array of objects. A million rules take a good part of a second: `isGivenUp` is asked
// every few thousand rules and before each piece, and once it answers true there are no pieces at all.
std::vector<std::string> contentFilterPieces(std::string_view json, std::size_t rulesPerPiece = kContentFilterPieceRules,
    const std::function<bool()>& isGivenUp = {});

// The name of the engine's compiled form of a piece of a list: the digest of the list's identifier
// (the engine's store takes only some characters in its names), "-", and the digest of the piece's
// JSON. A list of one piece is named by its text's digest so.
std::string contentFilterPieceName(const std::string& listIdentifier, std::string_view pieceJSON);

// The engine's compiled forms of a rule list (one per piece), made once per text of the list and
// shared by every view that uses it: the engine takes seconds to compile a large list, and each new
// tab would otherwise pay it again. The forms are kept in the folder, each named by its own piece
// (contentFilterPieceName), with the names of a text's pieces beside them once they are all in: a
// later run loads them while they hold, a new text of the list compiles only the pieces it does not
// share with the earlier ones, and a quit leaves the pieces compiled before it for the next run. The
// pieces are made off the main loop, from `text` when given (the list's new text, which its store
// has not written yet) or the list's own, and compiled by the filter compiler programs
// (FilterCompilerPool). A request for forms the engine is still compiling waits for that
// compilation. A new text supersedes the list's earlier ones still under way: their pieces not yet
// given to a program are dropped, and who waited for them gets the new text's forms. Only the
// newest text of a list removes forms: once its pieces are all in, the forms of the list it does not
// use go. The completion gets no forms and the engine's reason when it refused the list, and may run
// before this returns.
using ContentFilters = std::vector<std::shared_ptr<WebKitUserContentFilter>>;
using ContentFilterCompletion = std::function<void(const ContentFilters&, const std::string& error)>;
void compiledContentFilter(const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& folder,
    std::shared_ptr<const std::string> text, ContentFilterCompletion);

// The list is gone (deleted, or its text compiles to nothing): its compilations are given up and
// its compiled forms removed from the folder.
void removeContentFilterForms(const std::string& listIdentifier, const std::filesystem::path& folder);

} // namespace platform
