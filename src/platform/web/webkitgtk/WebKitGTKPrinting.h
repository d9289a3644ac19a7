#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// The engine's print dialog for the page, over the window that shows it, starting from the print
// settings given as a dictionary of texts (GTK's print setting keys). The completion gets the
// settings of the job once it finished printing, nothing when the dialog was cancelled.
void runPrintDialog(WebKitWebView*, const Dictionary& settings, std::function<void(std::optional<Dictionary>)> finished);

} // namespace platform
