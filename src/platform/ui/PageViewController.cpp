/*
 * Turns pages one at a time: a swipe, a dot click or setViewControllers ends up in show, which
 * swaps the child controller, lays out the view and refreshes the dots. No page index is kept
 * here; the data source answers for both the neighbouring pages and the index. A dot click
 * therefore becomes a run of swipes, and the page control is set from the source again after each
 * turn.
 */
#include "platform/ui/PageViewController.h"

#include "platform/ui/PageControl.h"

namespace platform {

PageViewController::PageViewController(TransitionStyle style, NavigationOrientation orientation)
    : m_transitionStyle(style)
    , m_navigationOrientation(orientation)
    , m_pageControl(std::make_shared<PageControl>())
{
    m_pageControl->addAction(kControlEventValueChanged, [this](Control&) {
        // The dot shows the clicked page at once; the turn puts it back where no page was found.
        int wanted = m_pageControl->currentPage();
        // The control already stands on the clicked dot, so the wanted index is saved before this
        // sets the source's index again.
        updatePageControl();
        userSelectPage(wanted);
    });
}

PageViewController::~PageViewController() = default;

void PageViewController::loadView()
{
    auto view = std::make_shared<PageView>();
    view->addSubview(m_pageControl);
    setView(view);
}

void PageViewController::setViewControllers(std::shared_ptr<ViewController> page, NavigationDirection direction,
    bool /*animated*/, Completion completion)
{
    show(std::move(page), direction);
    if (completion)
        completion();
}

std::shared_ptr<ViewController> PageViewController::pageBeside(NavigationDirection direction)
{
    if (!m_dataSource || m_viewControllers.empty())
        return nullptr;
    auto& shown = *m_viewControllers.front();
    return direction == NavigationDirection::Forward ? m_dataSource->pageViewControllerAfter(*this, shown)
                                                     : m_dataSource->pageViewControllerBefore(*this, shown);
}

bool PageViewController::userSwipe(NavigationDirection direction)
{
    auto page = pageBeside(direction);
    if (!page)
        return false;
    // Copied first, because show empties the list and the delegate is given the page that was
    // left.
    auto previous = m_viewControllers;
    show(std::move(page), direction);
    if (m_delegate)
        m_delegate->pageViewControllerDidFinishAnimating(*this, true, previous, true);
    // The delegate may be what moves the index the source answers.
    updatePageControl();
    return true;
}

bool PageViewController::userSelectPage(int index)
{
    if (!m_dataSource || !m_dataSource->presentationCount(*this))
        return false;
    // The source only knows the neighbours of a page, so the turn goes page by page, each told
    // to the delegate, which may keep the index the source answers.
    bool turned = false;
    // With page 1 shown and 3 wanted, two forward swipes bring the index to 2 and then 3, which
    // ends the loop.
    for (int shown = m_dataSource->presentationIndex(*this); shown != index;) {
        if (!userSwipe(index > shown ? NavigationDirection::Forward : NavigationDirection::Reverse))
            break;
        turned = true;
        int now = m_dataSource->presentationIndex(*this);
        // An index that stays put after a turn gives no progress to measure; without this stop the
        // loop could go on turning.
        if (now == shown)
            break;
        shown = now;
    }
    updatePageControl();
    return turned;
}

void PageViewController::show(std::shared_ptr<ViewController> page, NavigationDirection direction)
{
    // The page shown before leaves.
    for (auto& old : m_viewControllers) {
        old->willMoveToParent(nullptr);
        if (old->isViewLoaded())
            old->view().removeFromSuperview();
        old->removeFromParent();
    }
    m_viewControllers.clear();
    m_lastDirection = direction;
    // A null page just leaves the list empty, and pageBeside then finds no neighbour.
    if (page) {
        addChild(page);
        // Index 0 puts the page beneath the page control, which loadView added earlier.
        view().insertSubview(page->view().sharedView(), 0);
        page->didMoveToParent(this);
        m_viewControllers.push_back(std::move(page));
    }
    viewDidLayoutSubviews();
    updatePageControl();
}

void PageViewController::updatePageControl()
{
    auto count = m_dataSource ? m_dataSource->presentationCount(*this) : std::nullopt;
    m_pageControl->setHidden(!count || *count < 2);
    if (!count)
        return;
    // The count goes first, since the control keeps its current page within the number of pages it
    // has.
    m_pageControl->setNumberOfPages(*count);
    m_pageControl->setCurrentPage(m_dataSource->presentationIndex(*this));
}

void PageViewController::viewDidLayoutSubviews()
{
    auto bounds = view().bounds();
    // Hidden dots take no room. With bounds 600 high and dots 20 high, the page gets 580 and the
    // dots start at 580.
    double dots = m_pageControl->isHidden() ? 0 : m_pageControl->intrinsicContentSize().height;
    m_pageControl->setFrame({ { 0, bounds.height() - dots }, { bounds.width(), dots } });
    for (auto& page : m_viewControllers)
        page->view().setFrame({ {}, { bounds.width(), bounds.height() - dots } });
}

} // namespace platform
