/*
 * Turns dropped data into a link, or keeps it as a file on disk. droppedLink() reads the data as a
 * property list, gathers an address and a title by the shape of its top value, and parses the
 * address once more at the end, so no link leaves without a scheme. storeDroppedFile() shares no
 * state with it and settles the file name before it touches the disk.
 */
#include "ui/tables/DroppedItems.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"

#include <cerrno>
#include <cstdlib>

namespace vu {

namespace {

std::optional<std::string> absoluteAddress(const platform::Value& value)
{
    auto* text = value.string();
    if (!text)
        return std::nullopt;
    auto url = platform::URL::create(*text);
    if (!url || !url->scheme())
        return std::nullopt;
    return url->absoluteString();
}

std::optional<std::string> text(const platform::Value& value)
{
    auto* string = value.string();
    return string ? std::optional(*string) : std::nullopt;
}

} // namespace

std::optional<DroppedLink> droppedLink(const platform::Data& data)
{
    auto list = platform::parsePropertyList(data);
    if (!list) {
        // A link from another app travels as the bare text of its address.
        auto address = absoluteAddress(std::string(data.begin(), data.end()));
        return address ? std::optional(DroppedLink { *address, std::nullopt }) : std::nullopt;
    }
    std::optional<std::string> url;
    std::optional<std::string> title;
    if (list->dictionary()) {
        url = text((*list)["url"]);
        if (!url)
            url = text((*list)["URL"]);
        title = text((*list)["title"]);
    } else if (auto* array = list->array()) {
        // There is no break, so of two addresses A and B the later B stays.
        for (auto& element : *array) {
            if (auto address = absoluteAddress(element))
                url = address;
        }
        // Runs second, so an address found as plain text wins over a dictionary's "url". Address
        // and title may come from different dictionaries.
        for (auto& element : *array) {
            if (!element.dictionary())
                continue;
            if (!url)
                url = text(element["url"]);
            if (!title)
                title = text(element["title"]);
        }
    } else {
        url = absoluteAddress(*list);
    }
    if (!url)
        return std::nullopt;
    // Texts from dictionaries were taken unchecked; one without a scheme is turned away here.
    auto parsed = platform::URL::create(*url);
    if (!parsed || !parsed->scheme())
        return std::nullopt;
    return DroppedLink { parsed->absoluteString(), std::move(title) };
}

platform::Expected<std::filesystem::path> storeDroppedFile(
    const std::filesystem::path& folder, const platform::Data& data, std::optional<std::string> name)
{
    std::string fileName = name.value_or("");
    if (fileName.empty())
        fileName = "file";
    // Keeps the target directly inside the new folder. A NUL is refused too, since system calls
    // end a path at the first one.
    if (fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos)
        return platform::unexpectedError("DroppedFile", 1, "refused file name \"" + fileName + "\"");
    // mkdtemp() writes the unique name over the six X's in this very string, so it must be
    // writable and names the new folder afterwards.
    auto pattern = (folder / "drop-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return platform::fileError(errno, "create a folder in", folder);
    auto target = std::filesystem::path(pattern) / fileName;
    if (auto written = platform::writeFileAtomically(target, data); !written)
        return std::unexpected(written.error());
    return target;
}

} // namespace vu
