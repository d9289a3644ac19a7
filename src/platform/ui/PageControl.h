#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

#include <optional>

namespace platform {

// A row of dots, one for each page, the current one marked. A click on a dot makes its page the
// current one and reports a value change.
class PageControl : public Control {
public:
    // The colours every page control takes unless it is given its own (the appearance proxy).
    struct Appearance {
        std::optional<Color> pageIndicatorTintColor;
        std::optional<Color> currentPageIndicatorTintColor;
    };
    static Appearance& appearance();

    int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int);
    int currentPage() const { return m_currentPage; }
    // Kept within the pages.
    void setCurrentPage(int);

    Color pageIndicatorTintColor() const;
    void setPageIndicatorTintColor(std::optional<Color>);
    Color currentPageIndicatorTintColor() const;
    void setCurrentPageIndicatorTintColor(std::optional<Color>);

    // The user clicks the dot of a page: it becomes current and a value change is reported.
    void userSelectPage(int);

    Size intrinsicContentSize() const override;

private:
    int m_numberOfPages { 0 };
    int m_currentPage { 0 };
    std::optional<Color> m_pageIndicatorTintColor;
    std::optional<Color> m_currentPageIndicatorTintColor;
};

} // namespace platform
