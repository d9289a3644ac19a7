#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>

namespace vu {

class User;

// Stored file addresses that survive a move of the app's data folders. A file address (or an
// image browser's "imagebrowser" address of the same form) is stored with its path relative
// to the folder it lies in: the user's private downloads, the shared downloads, or the
// documents folder; a path of an earlier location is recognised by its "/Documents/" or
// "/File Provider Storage/" part. Loading maps the stored path onto the user's current
// downloads folder.

// A "file" or "imagebrowser" address: the kinds stored by their path and made again for the
// user's current folders.
bool isContainerFileURL(const platform::URL&);

// The stored path ("/" for the folder itself); nothing for other addresses and for files in
// the temporary folder, which are not kept.
std::optional<std::string> currentFilePath(User*, const platform::URL&);

// The stored form: the "file" (or "imagebrowser") address of the stored path; any other
// address unchanged.
platform::URL fileURLForCurrentContainer(const platform::URL&, User*);

// The address in the user's current downloads folder (an "imagebrowser" address keeps its
// scheme and query); other addresses unchanged. Nothing for a stored path that would leave
// the downloads folder (a ".." component): such an address is not loaded.
std::optional<platform::URL> fileURLForUser(const platform::URL&, User*);

} // namespace vu
