#pragma once

#include "users/settings/NewInApp.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PageViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
}

namespace vu {

class DocumentViewController;

// The paged news screen: the general introduction, then one page for each news entry of a
// version newer than the one the user has seen. Pages may post choices; the screen collects
// them and hands them to its finished handler when the user is done. It is its own page source
// (which also gives the page dots) and page delegate.
class OnboardingViewController : public platform::PageViewController,
                                 public platform::PageViewControllerDataSource,
                                 public platform::PageViewControllerDelegate {
public:
    using FinishedHandler = std::function<void(std::optional<platform::Dictionary>)>;

    static constexpr std::int64_t kCurrentAppVersion = 6;

    // Shows the screen in a form sheet over the last controller the presenter presents.
    static std::shared_ptr<OnboardingViewController> presentNewInApp(platform::ViewController& presenter, FinishedHandler);

    OnboardingViewController(TransitionStyle, NavigationOrientation);

    const std::vector<std::string>& items() const { return m_items; }
    std::size_t currentIndex() const { return m_currentIndex; }
    const platform::Dictionary& settings() const { return m_settings; }
    DocumentViewController* currentPage() const;
    const std::shared_ptr<platform::BarButtonItem>& prevButton() const { return m_prevButton; }
    const std::shared_ptr<platform::BarButtonItem>& nextButton() const { return m_nextButton; }

    virtual void updatePagingButtons();
    void prevAction();
    void nextAction();
    void finishedAction();
    // Folds one page's posted choices into the collected ones: a key "group option" is an
    // exclusive choice that replaces the option the same group stored before.
    void mergePageChoices(const platform::Dictionary&);

    // Paging by swipe: the pages beside a given one (none at either end).
    std::shared_ptr<DocumentViewController> pageBefore(const platform::ViewController&);
    std::shared_ptr<DocumentViewController> pageAfter(const platform::ViewController&);

    // Page source and delegate.
    std::shared_ptr<platform::ViewController> pageViewControllerBefore(PageViewController&, platform::ViewController& page) override;
    std::shared_ptr<platform::ViewController> pageViewControllerAfter(PageViewController&, platform::ViewController& page) override;
    std::optional<int> presentationCount(PageViewController&) override;
    int presentationIndex(PageViewController&) override;
    void pageViewControllerDidFinishAnimating(PageViewController&, bool finished,
        const std::vector<std::shared_ptr<platform::ViewController>>& previousViewControllers, bool completed) override;

    void viewDidLoad() override;

private:
    std::shared_ptr<DocumentViewController> makePage(const std::string& item);

    std::size_t m_currentIndex { 0 };
    std::vector<std::string> m_items { "HelpUpdate" };
    FinishedHandler m_finishedHandler;
    platform::Dictionary m_settings;
    // The key each group stored last, so a new option of the group removes exactly that one.
    std::map<std::string, std::string, std::less<>> m_groupKeys;
    std::shared_ptr<platform::BarButtonItem> m_prevButton;
    std::shared_ptr<platform::BarButtonItem> m_nextButton;
};

// Answers the app's what's-new seam with the news screen.
class OnboardingNewInAppScreen final : public NewInAppScreen {
public:
    void presentNewInApp(platform::ViewController& presenter, Completion) override;
};

} // namespace vu
