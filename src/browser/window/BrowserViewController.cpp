/*
 * Creates a browser pane, starts it, takes it apart and answers queries about its tabs. The
 * factory's make copies the configuration into a new pane; viewDidLoad then registers the
 * observers, adds the tab container and posts the start, which restores the tabs and lays out the
 * bars. Later notices and size changes reach the pane through weak pointers and mostly end in
 * buildLayout. The vector m_tabs holds the tabs and m_activeTabIdx is a position in it, so code
 * that changes one must keep the other in step.
 */
#include "browser/window/BrowserViewController.h"

#include "browser/window/PaneView.h"

#include "screens/addressbar/SuggestionsTextField.h"
#include "models/tabs/shell/ShellTab.h"
#include "browser/tab/BrowserTabView.h"
#include "screens/commands/toolbar/ScrollbarControl.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

namespace vu {

std::shared_ptr<BrowserViewController> BrowserViewController::make(const WindowPaneConfiguration& configuration)
{
    auto pane = std::make_shared<BrowserViewController>();
    // An empty id counts as none, and the pane keeps the identifier its constructor generated.
    if (configuration.id && !configuration.id->empty())
        pane->m_id = *configuration.id;
    pane->m_sessionId = configuration.sessionId;
    pane->m_user = configuration.user;
    pane->m_fullscreenMode = configuration.fullscreenMode;
    pane->m_twinIndex = configuration.twinIndex;
    return pane;
}

WindowPaneFactory BrowserViewController::paneFactory()
{
    return [](const WindowPaneConfiguration& configuration) -> std::shared_ptr<platform::ViewController> {
        return make(configuration);
    };
}

BrowserViewController::BrowserViewController()
    : m_id(User::makeIdentifier())
{
}

BrowserViewController::~BrowserViewController() = default;

// Shares ownership with the pointer that already manages this controller, so it can be used only
// while the pane is held by a shared pointer.
std::weak_ptr<BrowserViewController> BrowserViewController::weakPane()
{
    return std::static_pointer_cast<BrowserViewController>(sharedController());
}

// The cast goes down to the pane first because BrowserTabController is a separate base, not
// related to platform::ViewController; the return then converts up to it.
std::shared_ptr<BrowserTabController> BrowserViewController::tabController()
{
    return std::static_pointer_cast<BrowserViewController>(sharedController());
}

// MARK: Queries

BrowserTabView* BrowserViewController::activeTab() const
{
    // Covers the -1 of a pane without tabs as well as an index left behind by a shorter list, so
    // callers must expect null.
    if (m_activeTabIdx < 0 || m_activeTabIdx >= static_cast<int>(m_tabs.size()))
        return nullptr;
    return m_tabs[m_activeTabIdx].get();
}

BrowserWindowRoot* BrowserViewController::parentController() const
{
    return dynamic_cast<BrowserWindowRoot*>(parent());
}

// Counts the children of the window's root controller, so a pane with no parent or under another
// kind of controller is never in twin mode.
bool BrowserViewController::isInTwinMode() const
{
    return parentController() && parent()->children().size() > 1;
}

SuggestionsTextField* BrowserViewController::addressTextField() const
{
    // Returns before view() is touched, so that a mere query does not depend on the view being
    // there.
    if (!isViewLoaded())
        return nullptr;
    for (auto& subview : const_cast<BrowserViewController*>(this)->view().subviews()) {
        if (auto* field = dynamic_cast<SuggestionsTextField*>(subview.get()))
            return field;
    }
    return nullptr;
}

bool BrowserViewController::isTextEntryActive() const { return m_keyboardIsOpen || addressTextField(); }

// The pointers are a snapshot and do not own the tabs: they must not be kept past a change of
// m_tabs, such as closing a tab.
std::vector<BrowserTabView*> BrowserViewController::tabs() const
{
    std::vector<BrowserTabView*> all;
    all.reserve(m_tabs.size());
    for (auto& tab : m_tabs)
        all.push_back(tab.get());
    return all;
}

std::vector<SessionTab*> BrowserViewController::sessionTabs() const
{
    std::vector<SessionTab*> all;
    all.reserve(m_tabs.size());
    for (auto& tab : m_tabs)
        all.push_back(tab.get());
    return all;
}

// Tabs of other kinds are left out, so a position in this list need not be the same position in
// m_tabs.
std::vector<ShellTab*> BrowserViewController::shellTabs() const
{
    std::vector<ShellTab*> all;
    all.reserve(m_tabs.size());
    for (auto& tab : m_tabs) {
        if (auto* shellTab = dynamic_cast<ShellTab*>(tab.get()))
            all.push_back(shellTab);
    }
    return all;
}

CommandTab* BrowserViewController::activeCommandTab() const { return activeTab(); }

bool BrowserViewController::isActiveTabPrivate() const
{
    auto* tab = activeTab();
    return tab && tab->isPrivate();
}

// MARK: Life cycle

void BrowserViewController::loadView() { setView(std::make_shared<PaneView>()); }

void BrowserViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    // The observers are registered before the posted start, so a notice can arrive while the pane
    // has no tabs yet.
    observeNotifications();
    observeKeyboardNotifications();
    view().setTranslatesAutoresizingMaskIntoConstraints(false);
    m_tabContainer = std::make_shared<platform::View>();
    m_tabContainer->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_tabContainer->setBackgroundColor(platform::Color::clear());
    view().addSubview(m_tabContainer);
    // The pane is held strongly: its tabs must be restored even when nobody else keeps it. Its
    // user may be deleted before the start runs (a window closed at once); the pane then starts
    // without one instead of reading a user that is gone.
    auto self = std::static_pointer_cast<BrowserViewController>(sharedController());
    auto* user = m_user;
    // The weak token is taken while the user still exists. The posted start only compares the raw
    // pointer and asks the token whether it has expired; it does not read through the pointer
    // before that.
    auto userAlive = user ? user->weakUser() : std::weak_ptr<User*>();
    platform::RunLoop::main().post([self, user, userAlive] {
        // A pane its window let go of meanwhile would fetch its pages only to throw them away.
        if (self->m_hasLeftWindow)
            return;
        // If another user was set in the meantime, the expired token says nothing about that one,
        // and it stays.
        if (user && self->m_user == user && userAlive.expired())
            self->setUser(nullptr);
        self->restoreTabs(false);
        self->buildLayout();
    });
}

void BrowserViewController::willMoveToParent(platform::ViewController* parent)
{
    platform::ViewController::willMoveToParent(parent);
    // Only a pane that leaves a parent is marked, not one that never had any. The posted start in
    // viewDidLoad reads the mark and then restores nothing.
    if (!parent && this->parent())
        m_hasLeftWindow = true;
}

void BrowserViewController::viewDidAppear(bool animated)
{
    platform::ViewController::viewDidAppear(animated);
    // Done at every appearance, unlike the steps below, which run only at the first.
    takeUnclaimedKeys();
    if (m_isInitialized)
        return;
    m_isInitialized = true;
    updateTabCount(true);
    if (m_user && m_user->type() == UserType::kiosk)
        buildLayout();
}

void BrowserViewController::viewDidLayoutSubviews()
{
    // A field that closes (the address entry) leaves the window without a first responder, and
    // no on-screen keyboard hides on a desktop to say so: the pane's layout after the field went
    // is where it takes the keys again.
    takeUnclaimedKeys();
    // The bars have their places now (a new layout, a new size, bars that slid away).
    updatePageInsets();
}

// The work is posted to the main loop instead of being done inside the call. The pane is held
// weakly here, unlike in viewDidLoad: one that is gone by then needs no new layout.
void BrowserViewController::viewWillTransitionToSize(platform::Size)
{
    auto weak = weakPane();
    platform::RunLoop::main().post([weak] {
        if (auto pane = weak.lock()) {
            pane->buildLayout();
            pane->applyOrientationFullscreen();
        }
    });
}

// Each callback holds the pane weakly, so a registration does not keep it alive, and a notice that
// comes after its end does nothing. Locking the pointer keeps the pane in existence while its
// handler runs.
void BrowserViewController::observeNotifications()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](std::string name, void (BrowserViewController::*handler)(const platform::Notification&)) {
        auto weak = weakPane();
        m_observers.push_back(center.addObserver(std::move(name), [weak, handler](const platform::Notification& notice) {
            if (auto pane = weak.lock())
                ((*pane).*handler)(notice);
        }));
    };
    observe("brightnessChanged", &BrowserViewController::brightnessChanged);
    observe("localeHasChanged", &BrowserViewController::localeChangedNotification);
    observe("downloadProgressUpdate", &BrowserViewController::downloadProgressUpdate);
    observe("settingsHaveChanged", &BrowserViewController::settingsHaveChanged);
    observe(std::string(TabSession::kTabGroupHasChangedNotification), &BrowserViewController::tabGroupHasChanged);
    observe(std::string(TabSession::kTabsWereClosedNotification), &BrowserViewController::tabsWereClosed);
}

// The registered handlers for locale, closed tabs and tab groups only pass the notice on to
// virtual methods, which a subclass can override.
void BrowserViewController::localeChangedNotification(const platform::Notification& notice) { handleLocaleChange(notice); }

// The notice is not examined, so the pane is laid out again whatever object it carries.
void BrowserViewController::settingsHaveChanged(const platform::Notification&) { buildLayout(); }

void BrowserViewController::windowAppearanceDidChange() { buildLayout(); }

void BrowserViewController::tabsWereClosed(const platform::Notification& notice) { handleTabsWereClosed(notice); }

void BrowserViewController::tabGroupHasChanged(const platform::Notification& notice) { restoreTabsFromSession(notice); }

// A notice without an object concerns every pane, and one with an identifier only the panes of the
// user with that id. Any other object concerns only panes without a user. For the identifier "u1",
// a pane of user "u2" and a pane without a user both keep their labels.
void BrowserViewController::handleLocaleChange(const platform::Notification& notice)
{
    const auto& object = notice.object;
    bool concernsPane = object.isNone();
    if (auto* identifier = object.identifier())
        concernsPane = m_user && *identifier == m_user->id();
    else if (!object.isNone())
        concernsPane = !m_user;
    if (concernsPane)
        relabelToolbarButtons();
}

// Removes the dimming view, the scrollbar and the tabs, but leaves the observers, the bars and the
// tab container. A second call finds null pointers and an empty list and does nothing more.
void BrowserViewController::tearDown()
{
    if (m_brightnessView) {
        m_brightnessView->removeFromSuperview();
        m_brightnessView.reset();
    }
    if (m_scrollbar) {
        m_scrollbar->removeFromSuperview();
        m_scrollbar.reset();
    }
    for (auto& tab : m_tabs) {
        // The handlers go first, so that tearing the tab down cannot call back into the pane while
        // this loop walks m_tabs.
        tab->clearHandlers();
        tab->tearDown();
        tab->removeFromSuperview();
    }
    m_tabs.clear();
    // With the list empty, -1 is the only index that fits; activeTab answers null from here on.
    m_activeTabIdx = -1;
    // Questions about media playback that are still waiting are dropped along with the tabs they
    // were put to.
    m_mediaPlaybackQueries.clear();
}

void BrowserViewController::removeAllTabs()
{
    // The container is missing when the view was never loaded. Only its place in the view tree is
    // given up; the pane keeps the object.
    if (m_tabContainer)
        m_tabContainer->removeFromSuperview();
    tearDown();
}

// The pane does not own the user, so the caller must replace the pointer before the user goes
// away. Tabs and layout stay as they are until someone restores or rebuilds them.
void BrowserViewController::setUser(User* user) { m_user = user; }

void BrowserViewController::focusActiveTab()
{
    if (auto* tab = activeTab())
        tab->becomeFirstResponder();
    // Called even without an active tab, since whether the window fills the screen depends on the
    // pane with the focus, not on its tabs.
    showFullscreenInWindow();
}

} // namespace vu
