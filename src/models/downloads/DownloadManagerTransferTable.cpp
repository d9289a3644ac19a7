// The downloads page of the Wi-Fi transfer server: the table of files it links, and the file a
// link asks for.

#include "models/downloads/DownloadManager.h"

#include "models/downloads/DownloadFolder.h"
#include "foundation/text/ValueFormatting.h"
#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/ASCIIText.h"

#include <fmt/format.h>

#include <system_error>

namespace vu {

namespace {

    // Written into the links by the table and cut off again when a request comes in, so both sides
    // must use this one value.
    constexpr std::string_view kTransferLinkPrefix = "/Download-File-";
    constexpr std::size_t kMinimumTableRows = 6;

    // The row number only chooses the background, so neighbouring rows differ: even rows get
    // "#fdfdfd", odd ones "#ffffff". The texts go in as they are, so the caller must escape them
    // first.
    std::string tableRow(std::size_t number, std::string_view link, std::string_view size)
    {
        return fmt::format(
            "<tr bgcolor='{}'><td width='75%' align='left'>{}</td><td width='25%' align='right'>{}</td></tr>",
            number % 2 ? "#ffffff" : "#fdfdfd", link, size);
    }

} // namespace

// Lists files depth first with their formatted sizes. Without a folder it starts at the downloads
// root, and for each subfolder it calls itself and appends the result, so the list is flat and
// folders have no row of their own.
std::vector<std::pair<std::filesystem::path, std::string>> DownloadManager::allFiles(
    const std::optional<std::filesystem::path>& folder)
{
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    auto directory = folder;
    if (!directory) {
        if (auto root = rootFolder())
            directory = root->folderURL();
    }
    if (!directory)
        return files;
    std::error_code error;
    std::filesystem::directory_iterator iterator(*directory, error);
    // A folder that cannot be opened counts as empty, so one unreadable subfolder does not cost
    // the rest of the list.
    if (error)
        return files;
    for (const auto& item : iterator) {
        // Applied at every depth: dot files, dot folders and anything named "Inbox" are left out
        // together with their contents.
        auto name = item.path().filename().string();
        if (name.starts_with('.') || name == "Inbox")
            continue;
        std::error_code typeError;
        if (item.is_directory(typeError)) {
            auto inside = allFiles(item.path());
            std::ranges::move(inside, std::back_inserter(files));
            continue;
        }
        // A file whose size cannot be read is still listed, with a size of zero.
        std::error_code sizeError;
        auto size = item.file_size(sizeError);
        files.emplace_back(item.path(), formatByteCount(sizeError ? 0 : static_cast<std::int64_t>(size)));
    }
    return files;
}

std::string DownloadManager::downloadsTableHTML()
{
    std::string html
        = "<html><head><style>body{background-color:white;margin:0; padding:0;} a:link, a:visited { "
          "text-decoration:none; }</style></head><body><table width='100%' cellspacing='0' cellpadding='3'>";
    std::size_t row = 0;
    for (const auto& [file, size] : allFiles()) {
        // The link carries the whole file URL after the prefix, which is what
        // fileForTransferPath() parses again.
        auto url = platform::URL::fileURLWithPath(file.string());
        // Names are a page's text: a name with markup or quotes stays a name.
        auto link = fmt::format("<a href='{}{}'>{}</a>", kTransferLinkPrefix, escapingHTML(url.absoluteString()),
            escapingHTML(url.lastPathComponent()));
        html += tableRow(row++, link, size);
    }
    // Numbering goes on from the files, so the colours keep alternating: two files are followed by
    // four blank rows, numbered 2 to 5. With six files or more none is added.
    for (; row < kMinimumTableRows; ++row)
        html += tableRow(row, "&nbsp;", "");
    html += "</table>";
    return html;
}

std::optional<std::filesystem::path> DownloadManager::fileForTransferPath(std::string_view requestPath)
{
    // The prefix is compared without regard to ASCII case. Lowercasing ASCII keeps the length, so
    // the prefix's own size still cuts the original request at the right place.
    if (!platform::asciiLowercased(requestPath).starts_with(platform::asciiLowercased(kTransferLinkPrefix)))
        return std::nullopt;
    auto url = platform::URL::create(requestPath.substr(kTransferLinkPrefix.size()));
    auto root = rootFolder();
    if (!url || !url->isFileURL() || !root)
        return std::nullopt;
    // The system reads a path up to a NUL: "a.txt%00.png" must not reach "a.txt".
    if (url->path().find('\0') != std::string::npos)
        return std::nullopt;
    std::filesystem::path requested(url->path());
    // A link names a file the table listed: no step up, every link resolved, and still inside.
    if (std::ranges::any_of(requested, [](const auto& component) { return component == ".."; }))
        return std::nullopt;
    std::error_code error;
    // Resolving needs the file to exist, so a link to a deleted file ends here.
    auto file = std::filesystem::canonical(requested, error);
    if (error)
        return std::nullopt;
    // The root is resolved too; if it were itself reached through a link, the two paths would have
    // different beginnings and every file would seem to lie outside.
    auto folder = std::filesystem::canonical(root->folderURL(), error);
    if (error)
        return std::nullopt;
    // With the root "/d", "/d/a/b.txt" becomes "a/b.txt" and passes, while "/e/x" becomes "../e/x"
    // and is refused. The root itself becomes "." and fails as no regular file.
    auto relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == ".." || !std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    return file;
}

} // namespace vu
