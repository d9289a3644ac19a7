/*
 * Turns download menu entries into popup items and reports the outcome of exports and imports.
 * Titles are stored as localization keys and translated only when the popup items are built. Both
 * reports go through the same alert call, where a missing error text stands for success.
 */
#include "downloads/ui/DownloadMenuEntry.h"

#include "foundation/locale/LocalizedString.h"
#include "ui/controls/AlertController.h"

namespace vu {

std::vector<PopupItem> downloadMenuItems(const std::vector<DownloadMenuEntry>& entries)
{
    std::vector<PopupItem> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.isSeparator()) {
            // An empty item stands for the separator, so items and entries keep the same indexes.
            items.push_back({});
            continue;
        }
        items.push_back({ .title = localizedString(entry.title),
            .icon = std::vector { entry.icon },
            .labelColorItem = entry.labelColorItem });
    }
    return items;
}

std::vector<std::string> downloadMenuShape(const std::vector<DownloadMenuEntry>& entries)
{
    std::vector<std::string> shape;
    shape.reserve(entries.size());
    for (const auto& entry : entries)
        shape.push_back(entry.isSeparator() ? "-" : entry.id);
    return shape;
}

void reportExportResult(std::optional<std::string> errorText)
{
    AlertController::notify(localizedString("Export"), localizedString("ExportSuccessful"), std::move(errorText), nullptr);
}

void reportImportResult(bool success)
{
    // The flag becomes an optional error text: nothing on success, the localized failure text
    // otherwise.
    AlertController::notify(localizedString("Import"), localizedString("ImportSuccessful"),
        success ? std::nullopt : std::optional(localizedString("ImportFailed")), nullptr);
}

} // namespace vu
