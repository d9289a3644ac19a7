/*
 * Shows a row of document pages in a modal sheet, one at a time, and gathers the choices those
 * pages post. Loading the view settles the page list; after that the buttons move through it by
 * index, while swipes look up the neighbours of a page by its document id. A page is built anew
 * for each turn and refers to the screen only weakly, so the collected choices live in the screen
 * and outlast the pages. The finished handler receives them after the sheet has been dismissed.
 */
#include "screens/settings/OnboardingViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/View.h"
#include "screens/settings/DocumentViewController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/UserManager.h"

#include <algorithm>

namespace vu {

namespace {

// The news pages of versions after `knownVersion`, in the list's order.
std::vector<std::string> newsSince(std::int64_t knownVersion)
{
    std::vector<std::string> ids;
    auto list = PropertyList::load("UpdateList", "plist");
    // A list that is missing or not an array gives no news rather than an error, so the screen
    // still opens with its introduction.
    if (!list || !list->array())
        return ids;
    for (const auto& entry : *list->array()) {
        const auto* fields = entry.dictionary();
        if (!fields)
            continue;
        auto version = fields->find("version");
        auto id = fields->find("id");
        // The comparison is strict: with a known version of 4, entries of 5 and 6 are kept and one
        // of 4 is dropped. An entry without a version is dropped too.
        if (version == fields->end() || version->second.integerValue(0) <= knownVersion)
            continue;
        if (id != fields->end() && id->second.string())
            ids.push_back(*id->second.string());
    }
    return ids;
}

} // namespace

std::shared_ptr<OnboardingViewController> OnboardingViewController::presentNewInApp(platform::ViewController& presenter,
    FinishedHandler handler)
{
    auto screen = std::make_shared<OnboardingViewController>(TransitionStyle::Scroll, NavigationOrientation::Horizontal);
    screen->setTitle(localizedString("NewInApp"));
    // Set before the screen is presented, since the user can finish at any time from then on.
    screen->m_finishedHandler = std::move(handler);
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    topmostViewController(presenter).present(navigation, true);
    return screen;
}

OnboardingViewController::OnboardingViewController(TransitionStyle style, NavigationOrientation orientation)
    : PageViewController(style, orientation)
{
    // Only the source and delegate are set here. Whatever needs weak_from_this() waits for
    // viewDidLoad(): no shared_ptr owns the object during construction, so the weak pointer would
    // be empty.
    setDataSource(this);
    setDelegate(this);
}

void OnboardingViewController::viewDidLoad()
{
    auto& defaults = platform::UserDefaults::standard();
    // Read before the write below. In the other order the news would be compared with the current
    // version, and entries up to it would be dropped.
    auto knownVersion = defaults.integerForKey(kKnownAppVersionKey);
    // Written at once: the news is offered once, even when the screen is closed early.
    defaults.setObject(kKnownAppVersionKey, platform::Value(kCurrentAppVersion));
    if (UserManager::shared().adminUser().isLoggedIn())
        std::ranges::move(newsSince(knownVersion), std::back_inserter(m_items));

    view().setBackgroundColor(platform::Color::systemBackground());
    // The tints go to the shared page control appearance, not to a control of this screen.
    auto& dots = platform::PageControl::appearance();
    dots.pageIndicatorTintColor = platform::Color::tertiaryLabel();
    dots.currentPageIndicatorTintColor = platform::Color::label();
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::makeSystem(
        platform::BarButtonItem::SystemItem::Done, "finishedAction:", [weak](platform::BarButtonItem&) {
            if (auto screen = std::static_pointer_cast<OnboardingViewController>(weak.lock()))
                screen->finishedAction();
        }));
    // The list has its introduction from the start and entries are only appended, so front() has a
    // page to show even without news.
    setViewControllers(makePage(m_items.front()), NavigationDirection::Forward, false);
    updatePagingButtons();
}

// The cast relies on makePage() being the source of every page this class shows or hands out as a
// neighbour. Returns null until viewDidLoad() has set the first page.
DocumentViewController* OnboardingViewController::currentPage() const
{
    return viewControllers().empty() ? nullptr : static_cast<DocumentViewController*>(viewControllers().front().get());
}

std::shared_ptr<DocumentViewController> OnboardingViewController::makePage(const std::string& item)
{
    // The screen holds the page and the page holds this callback, so a strong pointer here would
    // keep both alive for good.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    return std::make_shared<DocumentViewController>(nullptr, item, [weak](const platform::Dictionary& choices) {
        if (auto screen = std::static_pointer_cast<OnboardingViewController>(weak.lock()))
            screen->mergePageChoices(choices);
    });
}

// Splits a grouped key at its first space and stores it without the space. Posting "size big"
// stores "sizebig"; posting "size small" later erases "sizebig" and stores "sizesmall". A key
// without a space is stored as it is and simply overwrites its earlier value.
void OnboardingViewController::mergePageChoices(const platform::Dictionary& choices)
{
    for (const auto& [key, value] : choices) {
        auto space = key.find(' ');
        std::string storedKey = key;
        if (space != std::string::npos) {
            auto group = key.substr(0, space);
            storedKey = group + key.substr(space + 1);
            // The lookup creates an empty string for a group seen for the first time, which means
            // there is nothing to erase yet.
            auto& last = m_groupKeys[group];
            if (!last.empty())
                m_settings.erase(last);
            last = storedKey;
        }
        m_settings.insert_or_assign(std::move(storedKey), value);
    }
}

void OnboardingViewController::updatePagingButtons()
{
    // A single page has nowhere to turn to, so the buttons are not even made.
    if (m_items.size() < 2)
        return;
    // Made on the first call only; later calls just refresh the enabled states.
    if (!m_prevButton) {
        std::weak_ptr<platform::Responder> weak = weak_from_this();
        // Turns a member function into a button handler that does nothing once the screen is gone.
        auto action = [weak](void (OnboardingViewController::*member)()) {
            return [weak, member](platform::BarButtonItem&) {
                if (auto screen = std::static_pointer_cast<OnboardingViewController>(weak.lock()))
                    ((*screen).*member)();
            };
        };
        m_prevButton = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "chevron.left" }),
            platform::BarButtonItem::Style::Plain, "prevAction:", action(&OnboardingViewController::prevAction));
        m_nextButton = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "chevron.right" }),
            platform::BarButtonItem::Style::Plain, "nextAction:", action(&OnboardingViewController::nextAction));
        navigationItem().setLeftBarButtonItems({ m_prevButton, m_nextButton });
    }
    m_prevButton->setEnabled(m_currentIndex > 0);
    // Adding 1 to the index avoids subtracting from an unsigned size. With 3 pages, index 2 gives
    // 3 < 3 and disables the button.
    m_nextButton->setEnabled(m_currentIndex + 1 < m_items.size());
}

void OnboardingViewController::prevAction()
{
    // The index is unsigned: decrementing it at 0 would wrap around to a huge value and read far
    // outside the list.
    if (m_currentIndex == 0)
        return;
    // The index moves before the page is made, so the page, the page dots and the buttons all go
    // by the new position.
    --m_currentIndex;
    setViewControllers(makePage(m_items[m_currentIndex]), NavigationDirection::Reverse, true);
    updatePagingButtons();
}

void OnboardingViewController::nextAction()
{
    if (m_currentIndex + 1 >= m_items.size())
        return;
    ++m_currentIndex;
    setViewControllers(makePage(m_items[m_currentIndex]), NavigationDirection::Forward, true);
    updatePagingButtons();
}

// Starts from the given page's id and not from m_currentIndex, because the page controller may ask
// about a page other than the one the index names.
std::shared_ptr<DocumentViewController> OnboardingViewController::pageBefore(const platform::ViewController& page)
{
    const auto* document = dynamic_cast<const DocumentViewController*>(&page);
    if (!document)
        return nullptr;
    auto found = std::ranges::find(m_items, document->documentId());
    if (found == m_items.end() || found == m_items.begin())
        return nullptr;
    return makePage(*std::prev(found));
}

std::shared_ptr<DocumentViewController> OnboardingViewController::pageAfter(const platform::ViewController& page)
{
    const auto* document = dynamic_cast<const DocumentViewController*>(&page);
    if (!document)
        return nullptr;
    auto found = std::ranges::find(m_items, document->documentId());
    // An unknown page and the last page both end the row: there is no wrapping round to the first.
    if (found == m_items.end() || std::next(found) == m_items.end())
        return nullptr;
    return makePage(*std::next(found));
}

std::shared_ptr<platform::ViewController> OnboardingViewController::pageViewControllerBefore(PageViewController&,
    platform::ViewController& page)
{
    return pageBefore(page);
}

std::shared_ptr<platform::ViewController> OnboardingViewController::pageViewControllerAfter(PageViewController&,
    platform::ViewController& page)
{
    return pageAfter(page);
}

std::optional<int> OnboardingViewController::presentationCount(PageViewController&)
{
    return static_cast<int>(m_items.size());
}

int OnboardingViewController::presentationIndex(PageViewController&)
{
    return static_cast<int>(m_currentIndex);
}

void OnboardingViewController::pageViewControllerDidFinishAnimating(PageViewController&, bool,
    const std::vector<std::shared_ptr<platform::ViewController>>&, bool)
{
    // Whether or not the turn completed, the index follows the page now shown.
    if (auto* shown = currentPage()) {
        // An id that is not in the list leaves the index where it was.
        auto found = std::ranges::find(m_items, shown->documentId());
        if (found != m_items.end())
            m_currentIndex = static_cast<std::size_t>(found - m_items.begin());
    }
    updatePagingButtons();
}

void OnboardingViewController::finishedAction()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The handler runs once the sheet is gone. The weak pointer is locked for the whole call, so
    // the settings stay valid during it; if the screen has been destroyed by then, the handler is
    // not called.
    dismiss(true, [weak] {
        auto screen = std::static_pointer_cast<OnboardingViewController>(weak.lock());
        if (!screen || !screen->m_finishedHandler)
            return;
        // No choices arrive as nullopt, not as an empty dictionary.
        screen->m_finishedHandler(screen->m_settings.empty() ? std::nullopt : std::optional(screen->m_settings));
    });
}

void OnboardingNewInAppScreen::presentNewInApp(platform::ViewController& presenter, Completion completion)
{
    OnboardingViewController::presentNewInApp(presenter, std::move(completion));
}

} // namespace vu
