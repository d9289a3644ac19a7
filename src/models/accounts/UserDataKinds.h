#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// What the user is asked before an import of a kind: a plain OK for the kinds whose import
// cannot replace anything, else whether to replace the store's content or merge into it.
enum class ImportQuestion { confirm, confirmAddition, replaceOrMerge };

// A kind of the user's data that goes out to a file and comes back: the store that owns it is
// chosen by `name`, the file is called `fileName` wherever it is written or fetched.
struct UserDataKind {
    std::string_view name;
    // Nothing for a kind that is only ever imported from a local file.
    std::optional<std::string_view> fileName;
    ImportQuestion question;
};

// Kinds are compared in lower case; "localreadinglist" is the reading list and "filter" the
// filters. Nothing for an unknown kind.
std::optional<UserDataKind> userDataKind(std::string_view kind);

// The text key of a kind's title: the kind in lower case with its first letter upper-cased
// ("readinglist" gives "Readinglist").
std::string kindTitleKey(std::string_view kind);

} // namespace vu
