#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a line of a printed page's header or footer looks.
struct PrintTextStyle {
    double pointSize { 10 };
    Color color { Color::systemGray() };
    bool isCentered { true };
};

// Where a page renderer draws its lines: a page of the PDF being stamped, or a test's record.
class PrintTextCanvas {
public:
    virtual ~PrintTextCanvas() = default;
    // The height of the text set in the style, one line.
    virtual double textHeight(std::string_view text, const PrintTextStyle&) = 0;
    // Draws the text in the rectangle from its top, centred across it when the style says so.
    virtual void drawText(std::string_view text, const Rect&, const PrintTextStyle&) = 0;
};

// Lays out the printed pages of a web page, as the engine prints them into the content area:
// the printable rectangle (which a subclass may reach into the paper's margins) holds a header
// band at its top, a footer band at its bottom and the content between. A subclass draws the
// header and footer of each page. All lengths are points from the paper's top left corner.
class PrintPageRenderer {
public:
    virtual ~PrintPageRenderer() = default;

    // The paper and the part of it the printer prints on; the print setup sets them.
    void setPaper(Rect paper, Rect printable);
    Rect paperRect() const { return m_paperRect; }
    virtual Rect printableRect() { return m_printableRect; }

    // 0 unless someone set one.
    virtual double headerHeight() { return m_headerHeight; }
    virtual void setHeaderHeight(double height) { m_headerHeight = height; }
    virtual double footerHeight() { return m_footerHeight; }
    virtual void setFooterHeight(double height) { m_footerHeight = height; }

    virtual void drawHeaderForPage(int /*index*/, const Rect& /*headerRect*/, PrintTextCanvas&) { }
    virtual void drawFooterForPage(int /*index*/, const Rect& /*footerRect*/, PrintTextCanvas&) { }

    struct PageLayout {
        Rect header;
        Rect content;
        Rect footer;
    };
    // The bands of every page, from the printable rectangle and the two heights.
    PageLayout pageLayout();
    // The header and footer of one page, in the bands of `layout`.
    void drawPage(int index, const PageLayout& layout, PrintTextCanvas&);

private:
    Rect m_paperRect;
    Rect m_printableRect;
    double m_headerHeight { 0 };
    double m_footerHeight { 0 };
};

// Remembers every line drawn on it; a line is 1.2 times its point size high, as the headless
// fonts measure.
class RecordingPrintTextCanvas final : public PrintTextCanvas {
public:
    struct Line {
        int page { 0 };
        std::string text;
        Rect rect;
        PrintTextStyle style;
    };

    double textHeight(std::string_view, const PrintTextStyle& style) override { return style.pointSize * 1.2; }
    void drawText(std::string_view text, const Rect& rect, const PrintTextStyle& style) override
    {
        lines.push_back({ page, std::string(text), rect, style });
    }

    // The page that the next lines belong to.
    int page { 0 };
    std::vector<Line> lines;
};

} // namespace platform
