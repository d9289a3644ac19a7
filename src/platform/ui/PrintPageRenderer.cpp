/*
 * Splits the printable rectangle into header, content and footer bands, then has the subclass draw
 * the outer two for each page. The layout is passed back in to drawPage, so one result can serve
 * many pages.
 */
#include "platform/ui/PrintPageRenderer.h"

#include <algorithm>

namespace platform {

void PrintPageRenderer::setPaper(Rect paper, Rect printable)
{
    m_paperRect = paper;
    m_printableRect = printable;
}

PrintPageRenderer::PageLayout PrintPageRenderer::pageLayout()
{
    // The printable rectangle first: a subclass's heights may depend on what it measured.
    auto printable = printableRect();
    double header = std::clamp(headerHeight(), 0.0, printable.height());
    // The header is served first and the footer gets what remains: in 700 points, a header of 50
    // cuts a footer of 700 to 650 and leaves no content.
    double footer = std::clamp(footerHeight(), 0.0, printable.height() - header);
    PageLayout layout;
    layout.header = { printable.origin.x, printable.origin.y, printable.width(), header };
    layout.footer = { printable.origin.x, printable.maxY() - footer, printable.width(), footer };
    layout.content = { printable.origin.x, printable.origin.y + header, printable.width(), printable.height() - header - footer };
    return layout;
}

void PrintPageRenderer::drawPage(int index, const PageLayout& layout, PrintTextCanvas& canvas)
{
    if (layout.header.height() > 0)
        drawHeaderForPage(index, layout.header, canvas);
    if (layout.footer.height() > 0)
        drawFooterForPage(index, layout.footer, canvas);
}

} // namespace platform
