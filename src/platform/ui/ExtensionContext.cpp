/*
 * Turns a command-line style argument into an item provider and tracks the end of an extension's
 * request. An argument is first tried as a URL; file URLs and everything that is not a URL go on
 * to the file path, where internet shortcuts are opened for the URL inside them. Failures come
 * back as errors in the Expected result.
 */
#include "platform/ui/ExtensionContext.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ui/TypeIdentifier.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

    // An internet shortcut is a small text file; anything larger is not one.
    constexpr std::uintmax_t kMaximumShortcutSize = 64 * 1024;

    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::string lowercased(std::string_view text)
    {
        std::string result(text);
        std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
        return result;
    }

    // Returns a view into the caller's buffer, not a copy, so the buffer must outlive the result.
    // It also strips the carriage return left on lines that end in CR LF.
    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }

    // The "URL=" entry of the "[InternetShortcut]" section.
    std::optional<std::string> shortcutURL(std::string_view contents)
    {
        bool inSection = false;
        while (!contents.empty()) {
            // Without a further newline, end is npos: substr takes the rest, and the next step
            // empties contents, which ends the loop.
            auto end = contents.find('\n');
            auto line = trimmed(contents.substr(0, end));
            contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
            if (line.starts_with('[')) {
                // Any other section header switches this off again, so a URL entry of a different
                // section is not taken.
                inSection = lowercased(line) == "[internetshortcut]";
                continue;
            }
            // Only the first equals sign splits the line: "URL=x?a=b" gives the key "URL" and the
            // value "x?a=b".
            auto equals = line.find('=');
            if (inSection && equals != std::string_view::npos && lowercased(trimmed(line.substr(0, equals))) == "url") {
                auto value = trimmed(line.substr(equals + 1));
                // An entry with an empty value is passed over and the search goes on.
                if (!value.empty())
                    return std::string(value);
            }
        }
        return std::nullopt;
    }

    Expected<std::shared_ptr<ItemProvider>> attachmentForFile(const std::filesystem::path& path)
    {
        std::error_code error;
        // Folders fail here as well as missing files; the error_code overload reports a failed
        // lookup as false instead of throwing.
        if (!std::filesystem::is_regular_file(path, error))
            return unexpectedError("ExtensionItem", 1, "no such file: " + path.string());
        if (lowercased(path.extension().string()) == ".url") {
            auto contents = readFile(path, kMaximumShortcutSize);
            if (!contents)
                return std::unexpected(contents.error());
            auto url = shortcutURL(std::string_view(reinterpret_cast<const char*>(contents->data()), contents->size()));
            // Written by hand at times: a blank is encoded, as a browser's address field does.
            auto parsed = url ? URL::create(*url) : std::nullopt;
            // Text that parses but has no scheme, such as a bare relative path, is refused.
            if (!parsed || !parsed->scheme())
                return unexpectedError("ExtensionItem", 2, "the internet shortcut holds no URL: " + path.string());
            return ItemProvider::withURL(parsed->absoluteString());
        }
        auto absolute = std::filesystem::absolute(path, error);
        auto fileURL = URL::fileURLWithPath(absolute.string()).absoluteString();
        auto provider = ItemProvider::withURL(fileURL);
        auto type = std::string(typeForFile(path));
        provider->registerFileRepresentation(type, absolute);
        provider->setSuggestedName(path.filename().string());
        if (typeConforms(type, kTypeImage)) {
            // The URL string is captured by value, since the loader can run after this function
            // has returned.
            provider->setPreviewImageLoader([fileURL](ItemProvider::ItemCompletion completion) {
                completion(ItemProvider::Item(*URL::create(fileURL)));
            });
        }
        return provider;
    }

} // namespace

Expected<std::shared_ptr<ItemProvider>> ExtensionItem::attachmentForArgument(std::string_view argument)
{
    auto url = URL::create(argument, URL::InvalidCharacters::Reject);
    // One-letter schemes are drive letters of paths, never URLs.
    if (url && url->scheme() && url->scheme()->size() > 1) {
        // File URLs pass through the same function as plain paths, so one that names a shortcut
        // file also yields the URL it holds.
        if (url->isFileURL())
            return attachmentForFile(url->path());
        return ItemProvider::withURL(url->absoluteString());
    }
    return attachmentForFile(std::filesystem::path(argument));
}

ExtensionContext::ExtensionContext(std::vector<ExtensionItem> inputItems)
    : m_inputItems(std::move(inputItems))
{
}

void ExtensionContext::completeRequest()
{
    if (m_isCompleted)
        return;
    // Set before the handler runs, so a handler that completes the request again does not call
    // itself.
    m_isCompleted = true;
    if (m_completionHandler)
        m_completionHandler();
}

} // namespace platform
