#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PrintPageRenderer.h"
#include "platform/web/PDFConfiguration.h"

#include <functional>
#include <memory>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// The engine's print dialog for the page, over the window that shows it, starting from the print
// settings given as a dictionary of texts (GTK's print setting keys). The completion gets the
// settings of the job once it finished printing, nothing when the dialog was cancelled.
void runPrintDialog(WebKitWebView*, const Dictionary& settings, std::function<void(std::optional<Dictionary>)> finished);

// Prints the page as a PDF (through `createPDF`, the engine's own) on paper of `paper` points
// whose printer prints inside `printerMargins`: the renderer's content band holds the page, and
// the renderer then draws each page's header and footer into the PDF.
using PDFMaker = std::function<void(PDFConfiguration, std::function<void(Expected<Data>)>)>;
void printStampedPDF(const PDFMaker& createPDF, std::shared_ptr<PrintPageRenderer>, Size paper, EdgeInsets printerMargins,
    std::function<void(Expected<Data>)> completion);

// GTK's print dialog chooses the printer, the paper and the settings (starting from `settings`);
// the page then goes to that printer as the renderer's stamped PDF. The completion gets the
// settings of a job sent, nothing when the dialog was cancelled or the job failed.
void runStampedPrintDialog(WebKitWebView*, const Dictionary& settings, std::shared_ptr<PrintPageRenderer>,
    PDFMaker createPDF, std::function<void(std::optional<Dictionary>)> finished);

} // namespace platform
