/*
 * Supplies the default download rules as settings dictionaries. Two constant tables pair a MIME
 * type pattern or a file extension with a download action, and makeRules turns a table into a list
 * in the same order. Each call builds a new list, so a caller can change its copy without touching
 * the defaults.
 */
#include "users/settings/DownloadRuleDefaults.h"

#include "users/settings/SettingsValueEnums.h"

#include <span>
#include <string_view>
#include <utility>

namespace vu {

namespace {

using Rule = std::pair<std::string_view, DownloadActionType>;

constexpr auto kAlways = DownloadActionType::always;
constexpr auto kDownload = DownloadActionType::download;
constexpr auto kNever = DownloadActionType::never;

// The two tables are independent and may differ for one format: zip is kAlways here but kDownload
// as an extension.
constexpr Rule kMimeTypeRules[] { { "application/vnd.google-earth.kml+xml", kDownload },
    { "application/gzip", kAlways }, { "application/zip", kAlways }, { "video/*", kDownload },
    { "audio/*", kDownload }, { "application/pdf", kDownload }, { "application/*torrent", kAlways },
    { "application/*bzip", kAlways }, { "application/epub*", kAlways }, { "application/*octet-stream", kDownload },
    { "application/*-ebook", kAlways }, { "application/x-nzb", kAlways }, { "application/*download", kAlways },
    { "application/*iso*image", kAlways }, { "application/*ca-cert*", kAlways }, { "application/*font*", kNever },
    { "text/calendar", kAlways }, { "text/vcard", kAlways }, { "application/gpx*", kAlways } };

// Extensions are written in lower case, without a dot or wildcard.
constexpr Rule kFileExtensionRules[] { { "kml", kDownload }, { "gpx", kDownload }, { "gz", kDownload },
    { "zip", kDownload }, { "dmg", kDownload }, { "pdf", kDownload }, { "bz", kDownload }, { "bz2", kDownload },
    { "torrent", kDownload }, { "epub", kDownload }, { "rar", kDownload }, { "tar", kDownload }, { "sit", kDownload },
    { "gzip", kDownload }, { "lzh", kDownload }, { "lha", kDownload }, { "bzip", kDownload }, { "mobi", kDownload },
    { "nzb", kDownload }, { "woff", kNever }, { "ttf", kNever }, { "otf", kNever }, { "woff2", kNever },
    { "pkpass", kDownload }, { "pbf", kNever }, { "enc", kNever } };

// The entry "zip" with kDownload becomes a dictionary whose "value" is "zip" and whose "state" is
// the raw value of kDownload.
std::vector<platform::Dictionary> makeRules(std::span<const Rule> rules)
{
    std::vector<platform::Dictionary> result;
    for (auto& [value, state] : rules)
        result.push_back({ { "state", rawValue(state) }, { "value", value } });
    return result;
}

} // namespace

std::vector<platform::Dictionary> defaultDownloadMimeTypeRules()
{
    return makeRules(kMimeTypeRules);
}

std::vector<platform::Dictionary> defaultDownloadFileExtensionRules()
{
    return makeRules(kFileExtensionRules);
}

} // namespace vu
