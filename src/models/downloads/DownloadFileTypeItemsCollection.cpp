/*
 * Supplies the MIME-type variant of the rule list; the base keeps a reference to the constant,
 * which therefore lives at namespace scope, and reads through its getter.
 */
#include "models/downloads/DownloadFileTypeItemsCollection.h"

#include "users/Settings.h"

namespace vu {

namespace {

const DownloadActionItemsCollection::Kind kMimeTypeRules { DownloadFileTypeItemsCollection::kSettingKey, "AddMimeType",
    DownloadFileTypeItemsCollection::kNewMimeType,
    { "StandardDownload", "AlwaysDownload", "DeclaredDownload", "NeverDownload" },
    &Settings::downloadMimeTypes };

} // namespace

DownloadFileTypeItemsCollection::DownloadFileTypeItemsCollection(Settings& settings)
    : DownloadActionItemsCollection(settings, kMimeTypeRules)
{
}

} // namespace vu
