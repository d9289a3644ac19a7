/*
 * Sorts files and raw bytes for the filter import by name and by their first bytes, without
 * parsing them. The name is tested before the contents, so only a local ".txt" file is opened.
 */
#include "models/filters/FilterListFile.h"

#include "models/filters/ABPListReader.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"

namespace vu {

bool isFilterListFile(const platform::URL& file)
{
    if (platform::asciiLowercased(file.lastPathComponent()).find("filters.plist") != std::string::npos)
        return true;
    if (platform::asciiLowercased(file.pathExtension()) != "txt")
        return false;
    if (!file.isFileURL())
        return true;
    auto contents = platform::readFile(file.path());
    if (!contents)
        return true;
    std::string_view text(reinterpret_cast<const char*>(contents->data()), contents->size());
    // Lists begin "[Adblock Plus 2.0]": the header is compared without regard to case.
    auto beginning = platform::asciiLowercased(text.substr(0, 9));
    if (beginning.starts_with("[adblock") || beginning.starts_with("![adblock"))
        return true;
    // Reached only without an Adblock header, so the whole text is scanned just for possible hosts
    // files.
    for (auto line : ABPListReader::lines(text)) {
        if (line.starts_with("0.0.0.0"))
            return true;
    }
    return false;
}

bool isPropertyListData(const platform::Data& data)
{
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (bytes.starts_with("bplist00"))
        return true;
    // The whitespace search below would stop at a byte order mark, so its three bytes go first.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    auto start = bytes.find_first_not_of(" \t\r\n");
    // Blank data gives npos, which substr() would answer with an exception.
    return start != std::string_view::npos && bytes.substr(start).starts_with("<?xml");
}

} // namespace vu
