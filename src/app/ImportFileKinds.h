#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The data kind of a file handed to the app, by the first rule that holds: "certificates" (a
// PKCS#12 or DER certificate), "bookmarks" (a bookmark page by name, or a Netscape bookmark file
// by content), "quickstarter", "localreadinglist", "filter" (a filter list), "cookiefilters",
// "searchengines", "urlrewrites" (a property list of URL-rewrite rule sets); nothing for a file
// of none of these, which goes to the downloads. `fileName` is the name to judge by.
std::optional<std::string> importKindForFile(const std::filesystem::path& file, std::string_view fileName);

// The tests of the rules, for the stores that read such files.
bool isCertificateFile(const std::filesystem::path&);
// A local copy has a name of its own: the name the file was handed over with decides.
bool isFilterListFile(const std::filesystem::path&, std::string_view fileName);
bool isURLRewriteRuleSetsFile(const std::filesystem::path&);

} // namespace vu
