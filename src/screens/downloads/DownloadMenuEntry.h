#pragma once

#include "ui/menus/PopupItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vu {

class User;

// One row of a menu of the downloads screens: the text key of its title, a symbol and the id its
// action dispatches on. An entry without id is a separator line, which cannot be chosen.
struct DownloadMenuEntry {
    std::string title;
    std::string icon;
    std::string id;
    // The row is a row of colour labels.
    bool labelColorItem { false };

    static DownloadMenuEntry separator() { return {}; }
    bool isSeparator() const { return id.empty(); }
};

// The popup rows of the entries: titles looked up, separators as untitled rows.
std::vector<PopupItem> downloadMenuItems(const std::vector<DownloadMenuEntry>&);
// The ids of the entries in order, separators as "-": what a person sees as the menu's shape.
std::vector<std::string> downloadMenuShape(const std::vector<DownloadMenuEntry>&);

// The shared reports of uploads and imports started from the downloads screens: a success is a
// short-lived notice, a failure an alert with the error text.
void reportExportResult(std::optional<std::string> errorText);
void reportImportResult(bool success);
// The completion the uploads of the menus give the accounts: reports through reportExportResult.
void reportUploadResult(bool success, std::optional<std::string> errorText);

// Whether the user can upload to Dropbox now (signed in and the feature on), or to WebDAV.
bool isDropboxAvailable(User*);
bool isWebDAVAvailable(User*);

// The extension of a file's name without its dot ("" when it has none): what the MIME table is
// asked with.
std::string pathExtensionOf(const std::filesystem::path&);

} // namespace vu
