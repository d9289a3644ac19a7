#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PrintPageRenderer.h"

namespace platform {

// The engine prints a page into the content band of each sheet and knows nothing of headers
// and footers; this draws them afterwards. Gives a copy of the PDF in which the renderer drew
// each page's header and footer in the bands of `layout`; a PDF that does not read fails.
Expected<Data> stampPDF(const Data& pdf, PrintPageRenderer&, const PrintPageRenderer::PageLayout& layout);

// The text of a PDF's page that lies inside the rectangle (points from the page's top left),
// for checking what a stamp wrote; nothing when the PDF or the page does not read.
std::optional<std::string> textOfPDFPage(const Data& pdf, int page, const Rect&);
// The number of pages; 0 for a PDF that does not read.
int pageCountOfPDF(const Data& pdf);

} // namespace platform
