#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class PageControl;
class PageViewController;

// Gives a page view controller the pages beside the one it shows, and, for the page dots, the
// number of pages and the index of the shown one.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    // Nothing at either end.
    virtual std::shared_ptr<ViewController> pageViewControllerBefore(PageViewController&, ViewController& page) = 0;
    virtual std::shared_ptr<ViewController> pageViewControllerAfter(PageViewController&, ViewController& page) = 0;
    // No dots unless the source gives a count.
    virtual std::optional<int> presentationCount(PageViewController&) { return std::nullopt; }
    virtual int presentationIndex(PageViewController&) { return 0; }
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    // After every page turn the user made (a swipe or a dot), whether or not it completed.
    virtual void pageViewControllerDidFinishAnimating(PageViewController&, bool finished,
        const std::vector<std::shared_ptr<ViewController>>& previousViewControllers, bool completed) = 0;
};

// The view of a page view controller: the shown page above a row of page dots. The user swipes
// on it to turn the page.
class PageView : public View {
};

// Shows one page at a time and turns to the page beside it, which the data source gives, when
// the user swipes or clicks a page dot.
class PageViewController : public ViewController {
public:
    enum class TransitionStyle { PageCurl, Scroll };
    enum class NavigationOrientation { Horizontal, Vertical };
    enum class NavigationDirection { Forward, Reverse };

    PageViewController(TransitionStyle, NavigationOrientation);
    ~PageViewController() override;

    TransitionStyle transitionStyle() const { return m_transitionStyle; }
    NavigationOrientation navigationOrientation() const { return m_navigationOrientation; }
    // Neither is owned: a screen is often its own source and delegate.
    void setDataSource(PageViewControllerDataSource* source) { m_dataSource = source; }
    void setDelegate(PageViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The shown page (one, or none yet).
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_viewControllers; }
    // Shows the page in place of the one shown; the delegate is not told (the caller turned it).
    void setViewControllers(std::shared_ptr<ViewController>, NavigationDirection, bool animated, Completion = {});
    NavigationDirection lastDirection() const { return m_lastDirection; }

    // What the user does: a swipe turns one page in the direction, a dot click turns to that
    // dot's page. False when there is no page to turn to.
    bool userSwipe(NavigationDirection);
    bool userSelectPage(int index);

    PageControl& pageControl() { return *m_pageControl; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<ViewController> pageBeside(NavigationDirection);
    void show(std::shared_ptr<ViewController>, NavigationDirection);
    void updatePageControl();

    TransitionStyle m_transitionStyle;
    NavigationOrientation m_navigationOrientation;
    PageViewControllerDataSource* m_dataSource { nullptr };
    PageViewControllerDelegate* m_delegate { nullptr };
    std::vector<std::shared_ptr<ViewController>> m_viewControllers;
    NavigationDirection m_lastDirection { NavigationDirection::Forward };
    std::shared_ptr<PageControl> m_pageControl;
};

} // namespace platform
