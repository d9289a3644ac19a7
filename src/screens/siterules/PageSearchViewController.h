#pragma once

#include "platform/ui/TextField.h"
#include "ui/controls/KeyCommandViewController.h"

#include <memory>

namespace platform {
class Button;
}

namespace vu {

class CommandTab;

// The find bar of a tab whose web view has no find interaction of its own: a search field and
// buttons for the previous and next match and for clearing the marks. It calls the page functions
// of the script "searchpage" (selectKeywords, selectKeyword, unselectKeywords) in the page's main
// frame and feeds the user's search history.
class PageSearchViewController : public KeyCommandViewController, public platform::TextFieldDelegate {
public:
    // Puts the page script into the tab's page and presents the bar as a popover at the view,
    // over the presenter (none: the bar is made but not shown).
    static std::shared_ptr<PageSearchViewController> present(
        CommandTab&, platform::ViewController* presenter, platform::View* anchor);

    void setBrowser(std::weak_ptr<CommandTab> tab) { m_browser = std::move(tab); }

    platform::TextField* searchField() const { return m_searchField.lock().get(); }
    platform::Button* prevButton() const { return m_prevButton.lock().get(); }
    platform::Button* nextButton() const { return m_nextButton.lock().get(); }
    platform::Button* clearButton() const { return m_clearButton.lock().get(); }

    void prevAction();
    void nextAction();
    void clearAction();
    // Marks the matches of the field's text (without double quotes); with recording the text
    // joins the search history, unless the tab is private or the user browses privately.
    void search(bool record);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    void evaluate(std::string script);

    std::weak_ptr<platform::TextField> m_searchField;
    std::weak_ptr<platform::Button> m_prevButton;
    std::weak_ptr<platform::Button> m_nextButton;
    std::weak_ptr<platform::Button> m_clearButton;
    std::weak_ptr<CommandTab> m_browser;
};

} // namespace vu
