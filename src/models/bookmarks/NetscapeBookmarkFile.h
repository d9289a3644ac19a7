#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vu {

// The Netscape bookmark file: the HTML of nested definition lists that desktop browsers export and
// import, with the attributes of this browser (labels, dates, tags, shortcuts, favourites, tab groups,
// watch flags, folded state and smart-folder rules). Written as UTF-8 with CR LF lines and tab
// indentation; read leniently (any case, any attribute order, other browsers' files).

// Whether the bytes begin like a bookmark file: more than 100 bytes whose first 101 name the
// doctype "netscape-bookmark-file" in any case.
bool isNetscapeBookmarkFile(std::span<const std::uint8_t>);
bool isNetscapeBookmarkFile(std::string_view bytes);

// The whole document for the root folder (an empty list without one).
std::string bookmarkFileHTML(const platform::Dictionary* root);
// The list of a folder's children at a depth (the root's is 0). Smart folders are written with their
// rules and no children.
std::string bookmarkFolderHTML(const platform::Dictionary& folder, int depth);

// The largest bookmark file taken, as for property lists: reading one holds its whole text
// twice over (decoded and lower-cased).
inline constexpr std::size_t kMaximumBookmarkFileSize = std::size_t(128) << 20;

// The bytes as text: UTF-8, else the charset the file's meta names, else the usual fallbacks.
// Nothing for a file larger than kMaximumBookmarkFileSize, which is refused with the reason said.
std::optional<std::string> decodeBookmarkFile(std::span<const std::uint8_t>);

// The root folder ("Bookmarks") of the entries from the first "<dt>" or "<hr>"; nothing without one.
std::optional<platform::Dictionary> parseBookmarkHTML(std::string_view text);

struct BookmarkFolderAttributes {
    // 0 none, 1 the favourites folder, 2 a tab group.
    int kind { 0 };
    bool watch { false };
    std::int64_t label { 0 };
    std::optional<std::int64_t> date;
    // The smart folder's rules as base64 of their JSON.
    std::optional<std::string> rules;
    bool folded { false };
};
struct ParsedBookmarkFolder {
    // Nothing for an untitled empty folder.
    std::optional<platform::Dictionary> folder;
    // Just after the folder's end tag; nothing when the text ended first.
    std::optional<std::size_t> endPosition;
};
// Reads one folder level from the position.
ParsedBookmarkFolder parseFolderHTML(
    std::string_view text, std::string title, const BookmarkFolderAttributes&, std::size_t start);

} // namespace vu
