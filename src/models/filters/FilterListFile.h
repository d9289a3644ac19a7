#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace vu {

// Whether a file is one the filter import takes: a filters property list (its name holds
// "filters.plist"), or a ".txt" list in Adblock Plus syntax ("[Adblock" or "![Adblock" first)
// or a hosts file (a line beginning "0.0.0.0"). A ".txt" address that is no local file, or a
// file that cannot be read, counts as a list.
bool isFilterListFile(const platform::URL&);

// Whether data are a property list (binary, or XML with its declaration), told apart before any
// text decoding: a decoder that falls back to Latin 1 takes any bytes for text.
bool isPropertyListData(const platform::Data&);

} // namespace vu
