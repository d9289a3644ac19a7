#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The browser's own tables of file types, used to show, name, send and open files instead of
// the system's type database. Extensions are given without a dot and compared lower-cased.

// The MIME type of a file extension; "application/octet-stream" for one the table lacks.
std::string mimeTypeForExtension(std::string_view fileExtension);

// The extension a file of the MIME type gets, by marker substrings of the lower-cased type
// ("text/html; charset=utf-8" gives "html"); nothing for a type without a known marker.
std::optional<std::string> fileKindForMIMEType(std::string_view mimeType);

bool isVideoFileExtension(std::string_view fileExtension);
bool isTextualFileExtension(std::string_view fileExtension);
bool isCertificateFileExtension(std::string_view fileExtension);
bool isArchiveFileExtension(std::string_view fileExtension);

} // namespace vu
