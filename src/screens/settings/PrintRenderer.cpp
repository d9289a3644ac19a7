/*
 * Stretches the printable area into the paper's margins and draws one line of text in the header
 * and footer bands. printableRect() measures the vertical margin into m_yMargin, which the band
 * heights then read, so a height asked for earlier counts that margin as 0. Without a user the
 * bands still take up room but stay blank.
 */
#include "screens/settings/PrintRenderer.h"

#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <string>

namespace vu {

namespace {

// The line of text in each band, and what a band holds beyond the paper's margin.
constexpr double kPrintLineBand = 24;
constexpr double kPrintLinePointSize = 10;
// Matches none of the content values; being other than 0, it makes heightForContent() reserve a
// band.
constexpr int kPrintCodeWithoutUser = 4;

// The values of "printMargin" and of "printHeader" and "printFooter".
enum class PrintMargin { narrow = 0, normal = 1, wide = 2 };
enum class PrintContent { nothing = 0, address = 1, title = 2, pageNumber = 3 };

} // namespace

PrintRenderer::PrintRenderer(User* user, std::optional<std::string> url, std::optional<std::string> title)
    : m_user(user)
    , m_url(std::move(url))
    , m_title(std::move(title))
{
}

platform::Rect PrintRenderer::printableRect()
{
    auto paper = paperRect();
    auto printable = PrintPageRenderer::printableRect();
    double top = printable.minY() - paper.minY();
    double bottom = paper.height() - printable.height() - top;
    // The smaller margin is used on both sides so that the stretched area stays on the paper. On a
    // paper 800 high with a printable area 750 high starting at 30, the margins are 30 and 20: the
    // area grows by 20 each way, to 790 high starting at 10.
    m_yMargin = std::min(top, bottom);

    double left = printable.minX() - paper.minX();
    double right = paper.width() - printable.width() - left;
    double inset = std::min(left, right);

    double x = printable.minX();
    double width = printable.width();
    if (m_user) {
        // With an inset of 20, x 20 and width 560, wide gives x 40 and width 520, and narrow gives
        // x 5 and width 590. Other values leave the width alone.
        switch (static_cast<PrintMargin>(m_user->settings().printMargin())) {
        case PrintMargin::wide:
            x += inset;
            width -= 2 * inset;
            break;
        case PrintMargin::narrow:
            x -= 0.75 * inset;
            width += 1.5 * inset;
            break;
        default:
            break;
        }
    }
    return { x, printable.minY() - m_yMargin, width, printable.height() + 2 * m_yMargin };
}

int PrintRenderer::headerCode() const { return m_user ? m_user->settings().printHeader() : kPrintCodeWithoutUser; }

int PrintRenderer::footerCode() const { return m_user ? m_user->settings().printFooter() : kPrintCodeWithoutUser; }

double PrintRenderer::heightForContent(int code, double setHeight)
{
    if (static_cast<PrintContent>(code) == PrintContent::nothing)
        return setHeight;
    if (!m_user)
        return m_yMargin + kPrintLineBand;
    // With a vertical margin of 20 the bands are 24 (narrow), 44 (normal) and 64 (wide) high. The
    // margin is added back because printableRect() has taken it into the area.
    switch (static_cast<PrintMargin>(m_user->settings().printMargin())) {
    case PrintMargin::narrow:
        return kPrintLineBand;
    case PrintMargin::wide:
        return 2 * m_yMargin + kPrintLineBand;
    default:
        return m_yMargin + kPrintLineBand;
    }
}

void PrintRenderer::drawHeaderForPage(int index, const platform::Rect& rect, platform::PrintTextCanvas& canvas)
{
    if (m_user)
        drawContent(m_user->settings().printHeader(), index, rect, canvas);
}

void PrintRenderer::drawFooterForPage(int index, const platform::Rect& rect, platform::PrintTextCanvas& canvas)
{
    if (m_user)
        drawContent(m_user->settings().printFooter(), index, rect, canvas);
}

void PrintRenderer::drawContent(int code, int index, const platform::Rect& rect, platform::PrintTextCanvas& canvas) const
{
    std::optional<std::string> text;
    switch (static_cast<PrintContent>(code)) {
    case PrintContent::nothing:
        return;
    case PrintContent::title:
        text = m_title;
        break;
    case PrintContent::pageNumber:
        // The index counts from 0, so the first page reads "- 1 -".
        text = "- " + std::to_string(index + 1) + " -";
        break;
    // Any code not listed above draws the address.
    default:
        text = m_url;
        break;
    }
    // A missing address or title leaves the band blank without changing its height.
    if (!text)
        return;
    const platform::PrintTextStyle style { kPrintLinePointSize, platform::Color::white(1.0 / 3), true };
    // Centred in the band: the line starts half the free height below the band's top.
    double offset = (rect.height() - canvas.textHeight(*text, style)) / 2;
    canvas.drawText(*text, { rect.minX(), rect.minY() + offset, rect.width(), rect.height() - offset }, style);
}

} // namespace vu
