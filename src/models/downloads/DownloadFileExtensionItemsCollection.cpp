/*
 * Binds the shared rule list to the file-extension setting: one constant gives the key, the titles
 * in raw-value order and the getter, and the base class does the rest.
 */
#include "models/downloads/DownloadFileExtensionItemsCollection.h"

#include "users/Settings.h"

namespace vu {

namespace {

const DownloadActionItemsCollection::Kind kExtensionDecisions { DownloadFileExtensionItemsCollection::kSettingKey,
    "AddFileExtension", DownloadFileExtensionItemsCollection::kNewExtension,
    { "StandardDownload", "AlwaysDownload", "DeclaredDownload", "NeverDownload" }, &Settings::downloadFileExtensions };

} // namespace

DownloadFileExtensionItemsCollection::DownloadFileExtensionItemsCollection(Settings& settings)
    : DownloadActionItemsCollection(settings, kExtensionDecisions)
{
}

} // namespace vu
