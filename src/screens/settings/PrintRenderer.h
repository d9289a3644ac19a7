#pragma once

#include "platform/ui/PrintPageRenderer.h"

#include <optional>
#include <string>

namespace vu {

class User;

// The printed pages of a web page: the user's margin choice widens or narrows the printable
// area, and a small line above and below each page's content shows the page's address, its
// title or the page number, as the user's "printHeader" and "printFooter" say.
class PrintRenderer : public platform::PrintPageRenderer {
public:
    PrintRenderer(User*, std::optional<std::string> url, std::optional<std::string> title);

    // Reaches into the paper's top and bottom margins by the smaller of them (remembered as
    // yMargin), and sideways by the margin choice.
    platform::Rect printableRect() override;
    double headerHeight() override { return heightForContent(headerCode(), PrintPageRenderer::headerHeight()); }
    double footerHeight() override { return heightForContent(footerCode(), PrintPageRenderer::footerHeight()); }
    void drawHeaderForPage(int index, const platform::Rect&, platform::PrintTextCanvas&) override;
    void drawFooterForPage(int index, const platform::Rect&, platform::PrintTextCanvas&) override;

    double yMargin() const { return m_yMargin; }

protected:
    // The band's height for a content code (0 nothing, 1 address, 2 title, 3 page number; 4
    // without a user); nothing shown keeps the height someone set.
    virtual double heightForContent(int code, double setHeight);

private:
    int headerCode() const;
    int footerCode() const;
    void drawContent(int code, int index, const platform::Rect&, platform::PrintTextCanvas&) const;

    User* m_user { nullptr };
    std::optional<std::string> m_url;
    std::optional<std::string> m_title;
    double m_yMargin { 0 };
};

} // namespace vu
