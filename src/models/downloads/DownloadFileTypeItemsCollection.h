#pragma once

#include "models/downloads/DownloadActionItemsCollection.h"

namespace vu {

// The MIME-type download rules of the setting "downloadMimeTypes", edited as a collection: each
// rule {"state": DownloadActionType raw value, "value": MIME pattern} is an item.
class DownloadFileTypeItemsCollection final : public DownloadActionItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "downloadMimeTypes";
    static constexpr std::string_view kNewMimeType = "application/x-type";

    explicit DownloadFileTypeItemsCollection(Settings&);
};

} // namespace vu
