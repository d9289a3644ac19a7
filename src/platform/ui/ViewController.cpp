/*
 * Manages a screen's lazily loaded view, its place in a tree of parents and children, and the
 * screens shown over it. Presentations are made from the outermost parent, which owns the next
 * screen through m_presented, while m_presenting, m_parent and m_waitsWith are plain back pointers
 * that must be cleared as links end. A screen that keeps in front makes later ones wait in its
 * presenter's queue, which dismissal empties once the answer is handled. Appearance callbacks come
 * in begin and end pairs around each change of the view tree, guarded by a state so that repeats
 * do nothing.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace platform {

ViewController::ViewController() = default;

// Views, children and presented screens are shared and may outlive this controller, so the plain
// pointers they hold to it are cleared here.
ViewController::~ViewController()
{
    if (m_view)
        m_view->m_viewController = nullptr;
    for (auto& child : m_children)
        child->m_parent = nullptr;
    if (m_presented)
        m_presented->m_presenting = nullptr;
    for (auto& waiting : m_waitingPresentations)
        waiting.controller->m_waitsWith = nullptr;
}

// Loads on first use. viewDidLoad runs with m_view already set, so it may call view() freely; a
// loadView that called view() before setView would recurse, since m_view is still null then.
View& ViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_shared<View>());
        viewDidLoad();
    }
    return *m_view;
}

void ViewController::loadView()
{
    setView(std::make_shared<View>());
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // The old view is unlinked before the new one is linked, so passing the same view again still
    // ends with its pointer set.
    if (m_view)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::setTitle(std::optional<std::string> title)
{
    m_title = title;
    m_navigationItem.setTitle(std::move(title));
    // A shown screen's bar shows the new title at once (one its page gave, after it loaded).
    if (isViewLoaded())
        view().notifyChange(kViewChangeText);
}

// The news goes to one place: the parent if there is one, else the window when this is a presented
// screen on show. An equal size stops early and tells nobody.
void ViewController::setPreferredContentSize(Size size)
{
    if (size == m_preferredContentSize)
        return;
    m_preferredContentSize = size;
    if (m_parent)
        m_parent->preferredContentSizeDidChange(*this);
    else if (m_presenting && m_view && m_view->window())
        m_view->window()->presentedContentSizeDidChange();
}

// Adding a child twice to the same parent changes nothing, so the list holds no duplicates. A
// child of another parent leaves that one first, and willMoveToParent runs before m_parent is set
// to this controller.
void ViewController::addChild(std::shared_ptr<ViewController> child)
{
    assert(child && child.get() != this);
    if (child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParent();
    child->willMoveToParent(this);
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParent()
{
    auto* parent = m_parent;
    if (!parent)
        return;
    // The parent's list may hold the last reference; without this one the erase could destroy the
    // controller while its method still runs.
    auto keepAlive = sharedController();
    std::erase_if(parent->m_children, [&](auto& child) { return child.get() == this; });
    m_parent = nullptr;
    didMoveToParent(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    // Starts at the parent, so a navigation controller asking for its own gets an enclosing one,
    // not itself.
    for (auto* controller = m_parent; controller; controller = controller->m_parent) {
        if (auto* navigation = dynamic_cast<NavigationController*>(controller))
            return navigation;
    }
    return nullptr;
}

SplitViewController* ViewController::splitViewController() const
{
    for (auto* controller = m_parent; controller; controller = controller->m_parent) {
        if (auto* split = dynamic_cast<SplitViewController*>(controller))
            return split;
    }
    return nullptr;
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style)
{
    if (style == m_modalPresentationStyle)
        return;
    // The cached presentation controller fits the old style, so it is dropped and made anew on
    // demand. While the screen is presented it is kept, because it is in use.
    m_modalPresentationStyle = style;
    if (!m_presenting)
        m_presentationController = nullptr;
}

PresentationController& ViewController::presentationController()
{
    if (!m_presentationController) {
        if (m_modalPresentationStyle == ModalPresentationStyle::Popover)
            m_presentationController = std::make_shared<PopoverPresentationController>(*this);
        else
            m_presentationController = std::make_shared<PresentationController>(*this);
    }
    return *m_presentationController;
}

PopoverPresentationController* ViewController::popoverPresentationController()
{
    // Checked first so that asking about another style does not create a presentation controller.
    // The cast still gives null if the cached one was made for another style and kept during a
    // presentation.
    if (m_modalPresentationStyle != ModalPresentationStyle::Popover)
        return nullptr;
    return dynamic_cast<PopoverPresentationController*>(&presentationController());
}

ViewController* ViewController::presentationContext()
{
    auto* context = this;
    while (context->m_parent)
        context = context->m_parent;
    return context;
}

// Returns true when the screen is shown or queued, and false when it is refused, in which case the
// completion does not run. A controller that is already presented, waiting or a child is refused.
bool ViewController::present(std::shared_ptr<ViewController> controller, bool animated, Completion completion)
{
    if (!controller || controller->m_presenting || controller->m_waitsWith || controller->m_parent
        || controller.get() == this)
        return false;
    auto* presenter = presentationContext();
    // The queue belongs to the presenter below, not to the screen in front, because that presenter
    // remains after the dismissal and then shows what waited.
    if (presenter->m_keepsInFront && !presenter->m_presented && presenter->m_presenting) {
        auto* owner = presenter->m_presenting;
        controller->m_waitsWith = owner;
        owner->m_waitingPresentations.push_back({ std::move(controller), animated, std::move(completion) });
        return true;
    }
    // A context presents one screen at a time. The loaded check comes before view(), so a refusal
    // does not load the presenter's view.
    if (presenter->m_presented || !presenter->isViewLoaded())
        return false;
    auto* window = presenter->view().window();
    if (!window || (controller->isViewLoaded() && controller->view().window()))
        return false;

    // The appearance callbacks and the completion run other code that may drop the last outside
    // reference to the presenter.
    auto keepPresenter = presenter->sharedController();
    controller->loadViewIfNeeded();
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    auto* responder = window->firstResponder();
    // Held weakly, so the record does not keep a responder alive; dismissal uses it to give the
    // keyboard back.
    controller->m_responderBeforePresentation = responder ? responder->weak_from_this() : std::weak_ptr<Responder> {};
    auto style = controller->presentationController().adaptedStyle(window->traitCollection());
    // Just a full screen style makes the presenter disappear and later reappear. The answer is
    // stored so that dismissal mirrors it even if the window's traits have changed since.
    controller->m_hidesPresenter = style == ModalPresentationStyle::FullScreen;

    if (controller->m_hidesPresenter)
        presenter->beginAppearance(false);
    // viewWillAppear comes before the view joins the window, and viewDidAppear after it has been
    // laid out there.
    controller->beginAppearance(true);
    window->addSubview(controller->view().sharedView());
    window->layoutPresentedViews();
    window->layoutIfNeeded();
    controller->endAppearance(true);
    if (controller->m_hidesPresenter)
        presenter->endAppearance(false);
    (void)animated;
    if (completion)
        completion();
    return true;
}

// Climbs from this controller through its parents and acts at the first one that waits, presents
// or is presented. What lies on top is checked first: if A presents B and B presents C, then B's
// dismiss removes C, C's dismiss also removes just C, and A's removes both. With nothing to
// dismiss the completion still runs.
void ViewController::dismiss(bool, Completion completion)
{
    ViewController* target = nullptr;
    for (auto* controller = this; controller; controller = controller->m_parent) {
        if (auto* owner = controller->m_waitsWith) {
            // The queue may hold the only reference to the waiting controller, which may be this
            // one or its owner.
            auto keepAlive = controller->sharedController();
            owner->withdrawWaitingPresentation(*controller);
            if (completion)
                completion();
            return;
        }
        if (controller->m_presented) {
            target = controller;
            break;
        }
        if (controller->m_presenting) {
            target = controller->m_presenting;
            break;
        }
    }
    if (!target) {
        if (completion)
            completion();
        return;
    }
    target->dismissPresented(std::move(completion));
}

void ViewController::dismissPresented(Completion completion)
{
    auto keepAlive = sharedController();
    std::vector<std::shared_ptr<ViewController>> chain;
    // Strong references, lowest screen first, keep each one alive after its presenter's
    // m_presented is cleared below.
    for (auto presented = m_presented; presented; presented = presented->m_presented)
        chain.push_back(presented);
    // What waited with a screen that leaves waits on with this one.
    for (auto& controller : chain) {
        for (auto& waiting : std::exchange(controller->m_waitingPresentations, {})) {
            waiting.controller->m_waitsWith = this;
            m_waitingPresentations.push_back(std::move(waiting));
        }
    }
    // From the top of the chain down, so each screen leaves before the one below it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& controller = *it;
        auto* presenter = controller->m_presenting;
        bool revealsPresenter = controller->m_hidesPresenter && presenter;
        if (revealsPresenter)
            presenter->beginAppearance(true);
        controller->beginAppearance(false);
        // The presenter is free before the screen (or a screen inside it, as its view leaves the
        // window) is told it disappeared: what it does then (present the next question) can
        // be presented. It still knows its presenter, as one being dismissed does.
        if (presenter)
            presenter->m_presented = nullptr;
        // Read before the view is removed, since afterwards it has no window, and the responder is
        // restored within this one.
        auto* window = controller->isViewLoaded() ? controller->view().window() : nullptr;
        if (controller->isViewLoaded())
            controller->view().removeFromSuperview();
        controller->endAppearance(false);
        controller->m_presenting = nullptr;
        if (revealsPresenter)
            presenter->endAppearance(true);
        restoreResponderAfterDismissal(*controller, window);
    }
    // The answer of the screen that kept in front is handled before anything that waited comes:
    // a lock-out drops it, and a question asked again keeps it waiting.
    if (completion)
        completion();
    presentWaitingPresentations();
}

void ViewController::presentWaitingPresentations()
{
    // If the completion presented something, the queue stays as it is until a later dismissal.
    if (m_presented || m_waitingPresentations.empty())
        return;
    auto keepAlive = sharedController();
    // The list is emptied first because present may append to it again. With X and Y waiting, X
    // comes over this screen and Y over X; if X keeps in front, Y is queued here once more.
    for (auto& waiting : std::exchange(m_waitingPresentations, {})) {
        // present refuses a controller that still waits.
        waiting.controller->m_waitsWith = nullptr;
        // Each comes over the one before; over one that keeps in front it waits again.
        auto* target = this;
        while (target->m_presented)
            target = target->m_presented.get();
        target->present(std::move(waiting.controller), waiting.animated, std::move(waiting.completion));
    }
}

void ViewController::withdrawWaitingPresentation(ViewController& controller)
{
    // Cleared before the erase, which may destroy the controller unless the caller holds a
    // reference, as dismiss does.
    controller.m_waitsWith = nullptr;
    std::erase_if(m_waitingPresentations, [&](auto& waiting) { return waiting.controller.get() == &controller; });
}

void ViewController::dropWaitingPresentations()
{
    // Empties the queues from this controller's context up through the screens over it. The
    // completions of dropped screens do not run.
    for (auto* controller = presentationContext(); controller; controller = controller->m_presented.get()) {
        for (auto& waiting : std::exchange(controller->m_waitingPresentations, {}))
            waiting.controller->m_waitsWith = nullptr;
    }
}

// A screen that took the keyboard (a list that answers its own shortcuts) drops it as it
// leaves, and the window would be left with no first responder: the shortcuts of the screen
// below answer only from within its own chain. The keyboard goes back to whoever had it before,
// unless something else took it meanwhile.
void ViewController::restoreResponderAfterDismissal(ViewController& dismissed, Window* window)
{
    auto previous = std::exchange(dismissed.m_responderBeforePresentation, {}).lock();
    // A responder that has meanwhile left this window is passed over, as focus there would serve
    // another window or none.
    if (!window || window->firstResponder() || !previous || previous->responderWindow() != window)
        return;
    previous->becomeFirstResponder();
}

ViewController* ViewController::presentedViewController() const
{
    // Parents are searched too, since present records the link on the outermost one and a child
    // must still find it.
    for (auto* controller = this; controller; controller = controller->m_parent) {
        if (controller->m_presented)
            return controller->m_presented.get();
    }
    return nullptr;
}

ViewController* ViewController::presentingViewController() const
{
    for (auto* controller = this; controller; controller = controller->m_parent) {
        if (controller->m_presenting)
            return controller->m_presenting;
    }
    return nullptr;
}

void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
}

const std::shared_ptr<BarButtonItem>& ViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        // The controller owns the item, so a strong capture in its action would form a cycle and
        // neither would be freed.
        std::weak_ptr<Responder> weakSelf = weak_from_this();
        m_editButtonItem = BarButtonItem::makeSystem(BarButtonItem::SystemItem::Edit, "editButtonAction", [weakSelf](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<ViewController>(weakSelf.lock()))
                self->setEditing(!self->isEditing(), true);
        });
    }
    return m_editButtonItem;
}

TraitCollection ViewController::traitCollection() const
{
    if (auto* window = responderWindow())
        return window->traitCollection();
    return {};
}

Responder* ViewController::nextResponder() const
{
    // The presenter and then the parent take over just when the view has no superview. m_view is
    // read directly, so walking the chain does not load a view.
    if (m_view && m_view->superview())
        return m_view->superview();
    if (m_presenting)
        return m_presenting;
    return m_parent;
}

Window* ViewController::responderWindow() const
{
    if (m_view) {
        if (auto* window = m_view->window())
            return window;
    }
    return nullptr;
}

std::vector<ViewController*> ViewController::appearanceChildren() const
{
    std::vector<ViewController*> children;
    for (auto& child : m_children) {
        // A child that is not loaded, or whose view lies outside this one's, is not on show and
        // gets no callbacks from here.
        if (child->isViewLoaded() && m_view && child->view().isDescendant(*m_view))
            children.push_back(child.get());
    }
    return children;
}

void ViewController::beginAppearance(bool appearing)
{
    auto wanted = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    auto settled = appearing ? AppearanceState::Appeared : AppearanceState::Disappeared;
    // Repeats stop here, but a change of direction passes: from Disappearing, a begin with true
    // moves to Appearing, and the pending end with false is then ignored by endAppearance.
    if (m_appearanceState == wanted || m_appearanceState == settled)
        return;
    loadViewIfNeeded();
    m_appearanceState = wanted;
    if (appearing)
        viewWillAppear(true);
    else
        viewWillDisappear(true);
    // Listed after the callback, so children it added to the view are included.
    for (auto* child : appearanceChildren())
        child->beginAppearance(appearing);
}

void ViewController::endAppearance(bool appearing)
{
    auto wanted = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    if (m_appearanceState != wanted)
        return;
    // Set before the callback, so code run from it sees the settled state and a repeated end does
    // nothing.
    m_appearanceState = appearing ? AppearanceState::Appeared : AppearanceState::Disappeared;
    if (appearing)
        viewDidAppear(true);
    else
        viewDidDisappear(true);
    for (auto* child : appearanceChildren())
        child->endAppearance(appearing);
}

void ViewController::viewMovedToWindow()
{
    // Children follow their view in and out of a shown window; roots and presented screens
    // are brought in and out by their window and presenter.
    if (!m_parent)
        return;
    bool inWindow = m_view && m_view->window() && m_view->window()->isVisible();
    auto parentState = m_parent->m_appearanceState;
    bool parentShown = parentState == AppearanceState::Appeared || parentState == AppearanceState::Appearing;
    if (inWindow && parentShown) {
        beginAppearance(true);
        // While the parent is still Appearing, its own endAppearance completes the child later; an
        // Appeared parent has none to come, so both halves run now.
        if (parentState == AppearanceState::Appeared)
            endAppearance(true);
    } else if (!inWindow && m_appearanceState != AppearanceState::Disappeared) {
        // In a dismissal the child is already Disappearing, so this does nothing and the next call
        // completes it, before its parent's own end.
        beginAppearance(false);
        endAppearance(false);
    }
}

} // namespace platform
