#pragma once

#include "models/downloads/DownloadActionItemsCollection.h"

namespace vu {

// The user's download decisions by file extension, the setting "downloadFileExtensions", edited
// as a collection: each decision {"state": DownloadActionType raw value, "value": extension
// pattern} is an item; every change writes the whole list, which the download engine reads at its
// next decision.
class DownloadFileExtensionItemsCollection final : public DownloadActionItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "downloadFileExtensions";
    static constexpr std::string_view kNewExtension = "bin";

    explicit DownloadFileExtensionItemsCollection(Settings&);
};

} // namespace vu
