/*
 * Builds and refreshes the control inside one toolbar element: an icon button, an address or
 * search field, or the favourites bar. setup() is the centre: it picks the form by command and
 * width, reuses or replaces the control and renews the constraints, and it can run any number of
 * times. The update methods then change single parts, such as icon, progress or reload button, and
 * return quietly when the current form lacks that part. Taps, long presses and drops do no work
 * here; they go to the element's handlers or the active tab, some of them as a short-lived element
 * that stands for another command.
 */
#include "screens/commands/toolbar/ToolbarButton.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/AddressText.h"
#include "ui/menus/PopupMenuController.h"
#include "models/commands/CommandState.h"
#include "commands/CommandTab.h"
#include "screens/commands/toolbar/AddressDisplay.h"
#include "screens/commands/toolbar/FavoritesBar.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/TextField.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>

namespace vu {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

namespace {

using C = ToolbarItemType;

constexpr double kLongPressDuration = 0.4;

double buttonBodyPointSize()
{
    return platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
}

double calloutPointSize()
{
    return platform::Font::preferredFont(platform::Font::TextStyle::Callout).pointSize;
}

// The narrow form of the commands that have one.
ToolbarItemType compactCommand(ToolbarItemType type)
{
    switch (type) {
    case C::addressField:
        return C::addressButton;
    case C::favorites:
        return C::favoritesButton;
    // Commands without a narrow form keep their type, so a flexible space below its minimum width
    // is still built as a space.
    default:
        return type;
    }
}

// Without a second attribute, both sides use the first one. The constraint comes back inactive:
// the caller either activates it, for parts that live and die with the control, or adds it to
// m_layoutConstraints, for ties that setup() renews.
std::shared_ptr<LayoutConstraint> tie(platform::LayoutItem& first, LayoutAttribute attribute,
    platform::LayoutItem& second, double constant, LayoutAttribute secondAttribute = LayoutAttribute::NotAnAttribute)
{
    if (secondAttribute == LayoutAttribute::NotAnAttribute)
        secondAttribute = attribute;
    return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, &second, secondAttribute, 1, constant);
}

bool isDarkAppearance(const platform::View& view)
{
    // A view outside a window counts as light.
    auto* window = view.window();
    return window && window->traitCollection().userInterfaceStyle == platform::UserInterfaceStyle::Dark;
}

// Only symbols have a weight. Pictures and null come back unchanged, and so does a symbol for
// which no weighted image can be made.
std::shared_ptr<platform::Image> weighted(std::shared_ptr<platform::Image> image, User* user)
{
    if (!image || image->kind() != platform::Image::Kind::Symbol)
        return image;
    auto withWeight = image->withSymbolWeight(symbolWeightOfIconStyle(user));
    return withWeight ? withWeight : image;
}

SearchEngines* searchEnginesOf(User* user)
{
    return user ? &user->searchEngines() : nullptr;
}

} // namespace

// setup() cannot move into the constructor: the callbacks it installs take a weak pointer from
// sharedView(), and the element has no shared owner until make_shared has returned.
std::shared_ptr<ToolbarButton> ToolbarButton::make(ToolbarItemType type)
{
    auto element = std::make_shared<ToolbarButton>(type);
    element->setup();
    return element;
}

void ToolbarButton::installFactory()
{
    ToolbarElement::setFactory([](ToolbarItemType type) -> std::shared_ptr<ToolbarElement> { return make(type); });
}

ToolbarButton::ToolbarButton(ToolbarItemType type)
    : ToolbarElement(type)
{
    setFrame({ { 0, 0 }, { 32, 32 } });
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

ToolbarButton::~ToolbarButton()
{
    // The field may outlive the element (someone still holds it): it must not call back.
    if (auto* textField = field()) {
        // The text drop and drag delegates are plain pointers to this element, so they must be
        // cleared by hand. The delegate set in refreshField() is a shared pointer instead.
        textField->setTextDropDelegate(nullptr);
        if (auto* left = textField->leftView()) {
            for (auto& interaction : left->dragInteractions())
                interaction->setDelegate(nullptr);
        }
    }
}

// The tag comes from type(), not from the form shown, so the address field and its narrow button
// carry the same tag. field() tells them apart by their class.
platform::View* ToolbarButton::mainControl() const
{
    for (auto& subview : subviews()) {
        if (subview->tag() == tagOf(type()))
            return subview.get();
    }
    return nullptr;
}

void ToolbarButton::removeMainControl()
{
    if (auto* control = mainControl())
        control->removeFromSuperview();
}

// The old ties go first, build() collects new ones, and they are activated together at the end.
// Changing this order would leave ties of a removed control in the collection or new ones without
// effect.
void ToolbarButton::setup()
{
    m_layoutConstraints.removeAll();
    if (type() == C::addressField || type() == C::favorites || type() == C::flexibleSpace) {
        // An element that has no width yet counts as 0 wide and so falls below any positive
        // minimum.
        double width = this->width().value_or(0);
        if (width < type().minimumWidth()) {
            auto shown = compactCommand(type());
            m_currentType = shown;
            // The narrow form is built anew on each setup, while the wide form below is replaced
            // only when the form changes, so a field keeps its parts through repeated setups.
            removeMainControl();
            build(shown);
        } else {
            // Both forms of the address field share a tag, so the narrow button has to go before
            // the field is built; otherwise mainControl() could return the wrong one of the two.
            if (m_currentType != type()) {
                removeMainControl();
                m_currentType = type();
            }
            build(type());
        }
    } else {
        build(type());
    }
    m_layoutConstraints.activate();
}

// Takes the form to show, which may differ from type(). The narrow forms of the address field and
// the favourites have no case of their own and end up in setupButton().
void ToolbarButton::build(ToolbarItemType shown)
{
    switch (shown) {
    case C::addressField:
    case C::searchField:
        setupAddressField();
        return;
    case C::favorites:
        setupFavoritesBar();
        return;
    case C::fixedSpace:
    case C::flexibleSpace:
        // A space shows nothing; it only takes up room in the toolbar.
        setHidden(true);
        return;
    default:
        setupButton();
        return;
    }
}

// The element's own value comes first: a number of 2 gives 2, -1 gives 0, and true gives 1. Only
// the fullscreen and twin commands fall back to the user's settings; the others are in state 0.
// The result is never negative, which showGroupMenu() needs when it uses it as an index.
int ToolbarButton::stateNumber(User* user) const
{
    if (auto* number = std::get_if<int>(&value()))
        return std::max(0, *number);
    if (auto* flag = std::get_if<bool>(&value()))
        return *flag ? 1 : 0;
    if (type() != C::fullscreen && type() != C::twinBrowser)
        return 0;
    if (!user)
        return 0;
    auto key = type() == C::fullscreen ? "fullscreenMode" : "twinMode2";
    auto stored = user->settings().valueForKey(key);
    if (stored.isInteger())
        return static_cast<int>(std::max<std::int64_t>(0, stored.integerValue()));
    // A stored switch reads as the states the command set defines: on is 1, off 0.
    return user->settings().boolForKey(key, false) ? 1 : 0;
}

void ToolbarButton::setupButton()
{
    auto* user = vu::user(*this);
    int state = stateNumber(user);
    auto [image, isProfilePicture] = type().stateIcon(state, user);
    // A command without an icon for its state gets no button.
    if (!image)
        return;

    auto* button = dynamic_cast<platform::Button*>(mainControl());
    // The button and its tap action are made once. Later setups find the button by its tag and
    // only renew its looks, so a tap is not handled twice.
    if (!button) {
        auto made = std::make_shared<platform::Button>(platform::Button::Type::Custom);
        made->setTag(tagOf(type()));
        made->setTranslatesAutoresizingMaskIntoConstraints(false);
        made->setPointerInteractionEnabled(true);
        // The element holds the button and the button holds this action, so a strong pointer here
        // would keep the element alive for good.
        made->addAction(platform::kControlEventTouchUpInside,
            [weak = std::weak_ptr(std::static_pointer_cast<ToolbarButton>(sharedView()))](platform::Control& sender) {
                if (auto self = weak.lock())
                    self->handleTap(sender);
            });
        addSubview(made);
        button = made.get();
    }

    bool large = user && user->settings().iconSize();
    auto configuration = button->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale
        = large ? platform::ButtonConfiguration::SymbolScale::Large : platform::ButtonConfiguration::SymbolScale::Medium;
    if (isProfilePicture)
        configuration.backgroundColor = tintColor().withAlphaComponent(0.3);
    if (image->kind() != platform::Image::Kind::Symbol) {
        // A picture is drawn at the size a symbol of the text size takes.
        double longer = std::max(image->size().width, image->size().height);
        // With a body text size of 17 the target is floor(20.4) * 1.6 * 0.8 = 25.6 for the longer
        // side: a picture of 64 x 32 gets the factor 0.4 and becomes 25.6 x 12.8. An image without
        // a size is left alone, as it would divide by zero.
        if (longer > 0) {
            double s = std::floor(1.2 * buttonBodyPointSize()) * 1.6 / longer * 0.8;
            image = scaledImage(image, { image->size().width * s, image->size().height * s }, std::nullopt, false, true);
        }
    }
    configuration.image = image;
    button->setConfiguration(configuration);
    button->setClipsToBounds(true);
    button->setCornerRadius(7);
    button->setAccessibilityLabel(type().titleForState(state));

    // The element is the first item here, so the signs read outward: it reaches 2 points past the
    // button on the left and right and 3 above and below. An element of 32 x 32 holds a button of
    // 28 x 26.
    m_layoutConstraints.add(tie(*this, LayoutAttribute::Left, *button, -2));
    m_layoutConstraints.add(tie(*this, LayoutAttribute::Right, *button, 2));
    m_layoutConstraints.add(tie(*this, LayoutAttribute::Top, *button, -3));
    m_layoutConstraints.add(tie(*this, LayoutAttribute::Bottom, *button, 3));

    // The recognizer sits on the element, not on the button, so it survives when the button is
    // replaced. A handler that is set after this point takes effect with the next setup.
    if (longPressHandler())
        addLongPressRecognizer(*this);
}

void ToolbarButton::addLongPressRecognizer(platform::View& target)
{
    // Setup runs repeatedly on the same views, so a view that already has a long press recognizer
    // gets no second one, which would call the handler twice.
    for (auto& recognizer : target.gestureRecognizers()) {
        if (recognizer->kind() == platform::GestureRecognizer::Kind::LongPress)
            return;
    }
    auto recognizer = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress,
        [weak = std::weak_ptr(std::static_pointer_cast<ToolbarButton>(sharedView()))](
            platform::GestureRecognizer& gesture) {
            auto self = weak.lock();
            // The recognizer also reports when the finger moves and lifts; reacting to the start
            // alone gives one call for each press.
            if (self && gesture.state() == platform::GestureRecognizer::State::Began)
                self->handleLongPress(gesture);
        });
    recognizer->setMinimumPressDuration(kLongPressDuration);
    target.addGestureRecognizer(recognizer);
}

void ToolbarButton::handleTap(platform::View& sender)
{
    platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
    // An element whose value is a list of elements is a group, and a tap opens a menu of its
    // members. Outside a pane there is nothing to present the menu on, so the tap goes to the
    // handler like that of a plain button.
    if (auto* members = std::get_if<std::vector<std::shared_ptr<ToolbarElement>>>(&value())) {
        if (browserViewController(*this)) {
            showGroupMenu(*members, sender);
            return;
        }
    }
    if (tapHandler())
        tapHandler()(*this, *this, std::nullopt, false);
}

void ToolbarButton::showGroupMenu(const std::vector<std::shared_ptr<ToolbarElement>>& members, platform::View& sender)
{
    auto* pane = browserViewController(*this);
    // The cast also yields null when there is no pane, so the check below covers both cases.
    auto* presenter = dynamic_cast<platform::ViewController*>(pane);
    if (!presenter)
        return;
    std::vector<PopupItem> items;
    for (auto& member : members) {
        auto* button = dynamic_cast<ToolbarButton*>(member.get());
        int state = button ? button->stateNumber(pane->user()) : 0;
        auto titles = member->type().titles();
        // A state beyond the last title uses the last one: state 5 with two titles takes index 1.
        // The titles must not be empty, or size() - 1 would wrap around.
        PopupItem item { .title = titles[std::min<std::size_t>(state, titles.size() - 1)] };
        if (auto names = member->type().iconNamesFromState(state); !names.empty())
            item.icon = std::move(names);
        auto* control = button ? dynamic_cast<platform::Control*>(button->mainControl()) : nullptr;
        // An entry mirrors its member's control. A member that is no ToolbarButton, or that has
        // built no control, appears disabled.
        item.disabled = !control || !control->isEnabled();
        items.push_back(std::move(item));
    }
    // The callback keeps its own copy of the member list, so the members outlive a change of this
    // element's value while the menu is open. Each member added exactly one item, so the chosen
    // row is also the index into the list. The element and the source view are held weakly, and a
    // choice made after either is gone does nothing.
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sharedView(), std::nullopt,
        *presenter, -1,
        [weak = std::weak_ptr(std::static_pointer_cast<ToolbarButton>(sharedView())), members,
            source = std::weak_ptr(sender.sharedView())](int row, std::optional<int>) {
            auto self = weak.lock();
            auto view = source.lock();
            if (!self || !view || !self->tapHandler() || row < 0 || row >= static_cast<int>(members.size()))
                return;
            self->tapHandler()(*members[row], *view, std::nullopt, false);
        });
}

void ToolbarButton::handleLongPress(platform::GestureRecognizer& gesture)
{
    auto* view = gesture.view();
    if (!view || !longPressHandler())
        return;
    if (type() == C::addressField) {
        // The element for the reload menu is made for this call and held by nobody here, so a
        // handler that needs it later must take a share in it. Since type() stays the same in the
        // narrow form, that button sends the same command.
        longPressHandler()(*make(C::reloadMenu), *view, std::nullopt, std::nullopt);
        return;
    }
    if (type() == C::favorites && m_favoritesBar) {
        // The bar gets the gesture itself, because it needs the finger's position to find the
        // entry.
        m_favoritesBar->longPress(gesture);
        return;
    }
    longPressHandler()(*this, *view, std::nullopt, std::nullopt);
}

// Restyles whichever control is shown. On a field, a later refreshField() sets the background and
// border colour again, but the corner radius, border width and transparency set here stay.
void ToolbarButton::updateFieldBackground()
{
    auto* control = mainControl();
    if (!control)
        return;
    auto* user = vu::user(*this);
    auto* window = this->window();
    // Without a window the default traits decide the colour, and without a user the system
    // background and an alpha of 0.75 are used.
    auto traits = window ? window->traitCollection() : platform::TraitCollection {};
    control->setBackgroundColor(user ? user->settings().toolbarColor(traits) : platform::Color::systemBackground());
    control->setCornerRadius(7);
    control->setBorderWidth(1);
    control->setBorderColor(platform::Color::systemGray4());
    control->setClipsToBounds(true);
    control->setAlpha(user ? user->settings().fullscreenIconTransparency() : 0.75);
}

void ToolbarButton::didMoveToSuperview()
{
    // The lookups of user, pane and window start from this view, so a setup made before it had a
    // parent may have found none of them. Being removed from a parent needs no setup.
    if (superview())
        setup();
}

// MARK: - The address and search field

platform::TextField* ToolbarButton::field() const
{
    // Null while the narrow button is shown or nothing is built yet. The accessors below build on
    // this and pass the null on.
    return dynamic_cast<platform::TextField*>(mainControl());
}

platform::Button* ToolbarButton::favIconButton() const
{
    auto* textField = field();
    auto* left = textField ? textField->leftView() : nullptr;
    // Finds the button by position: buildField() must keep adding it as the first subview of the
    // left view, and the icon as the first subview of the button.
    return left && !left->subviews().empty() ? dynamic_cast<platform::Button*>(left->subviews().front().get()) : nullptr;
}

platform::ImageView* ToolbarButton::iconView() const
{
    auto* button = favIconButton();
    return button && !button->subviews().empty() ? dynamic_cast<platform::ImageView*>(button->subviews().front().get())
                                                 : nullptr;
}

platform::Button* ToolbarButton::reloadButton() const
{
    auto* textField = field();
    auto* right = textField ? textField->rightView() : nullptr;
    // The search field has no right view, so this is null there.
    return right && !right->subviews().empty() ? dynamic_cast<platform::Button*>(right->subviews().front().get())
                                               : nullptr;
}

void ToolbarButton::setupAddressField()
{
    auto* user = vu::user(*this);
    // The parts and their callbacks are created once; everything that depends on value, user or
    // tab belongs in refreshField(), which runs on each setup.
    if (!field())
        buildField(user);
    refreshField(user);
}

void ToolbarButton::buildField(User* user)
{
    // One weak pointer serves the actions below; the field belongs to the element, so they must
    // not own it.
    auto weak = std::weak_ptr(std::static_pointer_cast<ToolbarButton>(sharedView()));
    auto textField = std::make_shared<TextField>();
    textField->setTag(tagOf(type()));
    textField->setBorderColor(platform::Color::systemGray2());
    textField->setBorderWidth(1);
    textField->setCornerRadius(8);
    textField->setClipsToBounds(true);
    textField->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Body));
    textField->setTranslatesAutoresizingMaskIntoConstraints(false);

    auto left = std::make_shared<platform::View>();
    left->setTranslatesAutoresizingMaskIntoConstraints(false);
    setHeight(*left, 2.2 * calloutPointSize());
    // Height = 0.85 x width, stated from the width's side: the height decides it.
    LayoutConstraint::make(*left, LayoutAttribute::Width, LayoutRelation::Equal, left.get(), LayoutAttribute::Height, 1 / 0.85)
        ->setActive(true);

    auto favIcon = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    favIcon->setTranslatesAutoresizingMaskIntoConstraints(false);
    favIcon->setPointerInteractionEnabled(true);
    favIcon->setBorderWidth(1);
    favIcon->setBorderColor(platform::Color::systemGray2());
    favIcon->addAction(platform::kControlEventTouchUpInside, [weak](platform::Control& sender) {
        if (auto self = weak.lock())
            self->handleFavIconTap(sender);
    });
    left->addSubview(favIcon);
    tie(*favIcon, LayoutAttribute::Left, *left, 0)->setActive(true);
    pinVertically(*favIcon, *left, false, 0);
    // The button is square and as high as the left view. With a callout size of 16 the view is
    // 35.2 high and about 41.4 wide, which leaves some 6 points between the button and the text.
    LayoutConstraint::make(*favIcon, LayoutAttribute::Width, LayoutRelation::Equal, favIcon.get(), LayoutAttribute::Height)
        ->setActive(true);

    auto icon = std::make_shared<platform::ImageView>();
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Taps have to pass through the image to the button beneath it.
    icon->setUserInteractionEnabled(false);
    icon->setCornerRadius(4);
    icon->setClipsToBounds(true);
    favIcon->addSubview(icon);
    // 7 points inside the button on every side (the pin helpers' inset grows outward).
    pinVertically(*icon, *favIcon, false, -7);
    pinHorizontally(*icon, *favIcon, false, -7);

    textField->setLeftView(left, platform::TextField::ViewMode::Always);
    addSubview(textField);

    // A search field is complete here. It gets no reload button and no progress strip, which is
    // why the methods that update them check for null.
    if (type() != C::addressField)
        return;
    favIcon->setAccessibilityLabel(localizedString("FavIconMenu"));

    auto right = std::make_shared<platform::View>();
    right->setTranslatesAutoresizingMaskIntoConstraints(false);
    setHeight(*right, 2 * calloutPointSize());
    LayoutConstraint::make(*right, LayoutAttribute::Width, LayoutRelation::Equal, right.get(), LayoutAttribute::Height)
        ->setActive(true);
    auto reload = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    reload->setTranslatesAutoresizingMaskIntoConstraints(false);
    reload->setPointerInteractionEnabled(true);
    reload->setAccessibilityLabel(localizedString("Reload"));
    reload->addAction(platform::kControlEventTouchUpInside, [weak](platform::Control& sender) {
        if (auto self = weak.lock())
            self->startStopAction(sender);
    });
    right->addSubview(reload);
    tie(*reload, LayoutAttribute::Left, *right, 0)->setActive(true);
    pinVertically(*reload, *right, false, 0);
    LayoutConstraint::make(*reload, LayoutAttribute::Width, LayoutRelation::Equal, reload.get(), LayoutAttribute::Height)
        ->setActive(true);
    textField->setRightView(right, platform::TextField::ViewMode::Always);
    // The recognizer goes on the reload button alone, so a long press elsewhere in the field is
    // left to the field. The handler is looked at only while the field is being built, so it has
    // to be set by then.
    if (longPressHandler())
        addLongPressRecognizer(*reload);

    m_progressView = std::make_shared<platform::View>();
    m_progressView->setHidden(true);
    // The strip lies over the text, so it must let touches through to the field.
    m_progressView->setUserInteractionEnabled(false);
    m_progressView->setCornerRadius(2);
    m_progressView->setClipsToBounds(true);
    m_progressView->setTranslatesAutoresizingMaskIntoConstraints(false);
    bool dark = isDarkAppearance(*this);
    auto tint = user ? user->settings().color(dark ? "tintColorDarkMode" : "tintColorLightMode", 0, true) : std::nullopt;
    m_progressView->setBackgroundColor(tint.value_or(platform::Color::systemBlue()).withAlphaComponent(dark ? 0.5 : 0.15));
    textField->addSubview(m_progressView);
    tie(*m_progressView, LayoutAttribute::Top, *textField, 2)->setActive(true);
    tie(*m_progressView, LayoutAttribute::Bottom, *textField, -2)->setActive(true);
    // The strip starts to the right of the icon: 1.98 * 17 is about 33.7 points for a body size of
    // 17.
    tie(*m_progressView, LayoutAttribute::Left, *textField, 1.98 * buttonBodyPointSize())->setActive(true);
    // Starts at zero width. The constraint is kept in a member because updateProgress() moves the
    // strip by changing this constant alone.
    m_progressWidthConstraint = LayoutConstraint::make(
        *m_progressView, LayoutAttribute::Width, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 0);
    m_progressWidthConstraint->setActive(true);
}

// Needs a field, which setupAddressField() makes sure of before the call.
void ToolbarButton::refreshField(User* user)
{
    auto* textField = field();
    // Set again on each setup, since the preferred text size can change after the field was built.
    setHeight(*textField->leftView(), 2.2 * calloutPointSize());

    auto* pane = browserViewController(*this);
    auto* activeTab = pane ? pane->activeCommandTab() : nullptr;
    bool privateTab = activeTab && activeTab->isPrivate();
    bool privateMode = user && user->settings().boolForKey("privateMode", false);
    // A private tab colours both background and border; the user's private mode without a private
    // tab colours the border only.
    textField->setBackgroundColor(
        privateTab ? platform::Color::systemRed().withAlphaComponent(0.1) : platform::Color::systemBackground());
    textField->setBorderColor(privateTab || privateMode ? platform::Color::systemRed() : platform::Color::systemGray2());
    textField->setAccessibilityLabel(type().titles().front());
    // The delegate is a private base of the button and lives as long as the button does.
    textField->setDelegate(std::shared_ptr<platform::TextFieldDelegate>(sharedView(), this));

    if (type() == C::searchField) {
        auto* engines = searchEnginesOf(user);
        auto title = engines ? engines->defaultEngineTitle() : std::nullopt;
        textField->setPlaceholder(title.value_or(type().titles().front()));
        auto* term = std::get_if<std::string>(&value());
        // A search field whose value is no text is emptied. The address field below differs: with
        // a value that is neither address nor text it keeps what it shows.
        textField->setText(term ? *term : std::string());
    } else {
        textField->setPlaceholder(type().titles().front());
        if (auto* url = std::get_if<platform::URL>(&value()))
            textField->setAttributedText(addressFieldText(*url, user, isDarkAppearance(*this)));
        else if (auto* text = std::get_if<std::string>(&value()))
            textField->setText(*text);
        updateReloadButton();
        updateSecurityColor();
        updateProgress();
    }
    updateIcon();
    updateDragSupport(user);

    // Here the field is the first item, so the signs are the reverse of those in setupButton():
    // the field lies 3 points inside the element on all sides.
    m_layoutConstraints.add(tie(*textField, LayoutAttribute::Left, *this, 3));
    m_layoutConstraints.add(tie(*textField, LayoutAttribute::Right, *this, -3));
    m_layoutConstraints.add(tie(*textField, LayoutAttribute::Top, *this, 3));
    m_layoutConstraints.add(tie(*textField, LayoutAttribute::Bottom, *this, -3));
}

void ToolbarButton::updateDragSupport(User* user)
{
    auto* textField = field();
    auto& left = *textField->leftView();
    // Without a user, or with the setting off, both directions are switched off again, so a
    // changed setting takes effect with the next setup.
    if (!user || !user->settings().boolForKey("supportDragForUI", false)) {
        textField->setTextDropDelegate(nullptr);
        if (!left.dragInteractions().empty())
            left.removeDragInteraction(*left.dragInteractions().front());
        return;
    }
    textField->setTextDropDelegate(this);
    // The check keeps the left view at one interaction however often setup runs, which is also why
    // removing the first one above is enough.
    if (left.dragInteractions().empty())
        left.addDragInteraction(std::make_shared<platform::DragInteraction>(static_cast<platform::DragInteractionDelegate*>(this)));
}

std::vector<platform::DragItem> ToolbarButton::itemsForBeginningSession(platform::DragInteraction&, platform::DragSession&)
{
    // The text of the field wins if it is a whole address, even when it differs from the page's.
    // An empty list means there is nothing to drag.
    auto* textField = field();
    auto url = textField ? makeURLFromText(textField->text()) : std::nullopt;
    // A field that shows the host alone (or host and path) holds no whole address: the page's
    // own goes instead of a relative one.
    if (url && !url->scheme())
        url = std::nullopt;
    if (auto* page = std::get_if<platform::URL>(&value()); !url && page)
        url = *page;
    if (!url)
        return {};
    auto provider = platform::ItemProvider::withURL(url->absoluteString());
    provider->setSuggestedName(url->host());
    return { { std::move(provider), std::nullopt } };
}

platform::View* ToolbarButton::previewForLiftingItem(platform::DragInteraction&, const platform::DragItem&, platform::DragSession& session)
{
    // Tells the app's own drop targets (the favourites bar) that the address field is the source.
    session.setLocalContext(std::string(kAddressDragContext));
    // The drag starts on the left view, but the whole field is shown as being lifted.
    return field();
}

// A drop on the field is handed to the active tab instead of being inserted as text. Without a
// pane or an active tab it has no effect.
void ToolbarButton::willPerformDrop(platform::TextField&, platform::DropSession& session)
{
    auto* pane = browserViewController(*this);
    if (auto* tab = pane ? pane->activeCommandTab() : nullptr)
        tab->performDrop(session);
}

bool ToolbarButton::textFieldShouldBeginEditing(platform::TextField&)
{
    // The field is never edited in place: a tap into it goes to the handler like a tap on a
    // button, and the refusal below keeps the keyboard away.
    if (tapHandler())
        tapHandler()(*this, *this, std::nullopt, false);
    return false;
}

void ToolbarButton::updateIcon()
{
    auto* view = iconView();
    if (!view)
        return;
    auto* user = vu::user(*this);
    // The order is the icon set on the element, then a globe for the address field or the default
    // search engine's icon for the search field, and last a question mark.
    auto image = m_icon;
    if (!image && type() == C::addressField)
        image = platform::Image::systemImage("globe");
    if (!image) {
        auto* engines = searchEnginesOf(user);
        image = engines ? engines->defaultEngineIcon() : nullptr;
        if (!image)
            image = platform::Image::systemImage("questionmark.circle");
    }
    if (image && image->kind() == platform::Image::Kind::Symbol) {
        image = weighted(image, user);
    } else if (image) {
        // Symbols take their size from the text, but a picture has to be scaled: 1.2 * 17 gives a
        // square of 20.4. field() cannot be null here, because iconView() was reached through it.
        double side = 1.2 * field()->font().pointSize;
        image = scaledImage(image, { side, side }, std::nullopt, false, true);
    }
    view->setImage(image);
}

void ToolbarButton::updateReloadButton()
{
    auto* button = reloadButton();
    if (!button)
        return;
    // One button serves for both reloading and stopping, so its image and its spoken label must
    // change together.
    auto image = weighted(platform::Image::systemImage(m_isLoading ? "xmark" : "arrow.counterclockwise"), vu::user(*this));
    button->setAccessibilityLabel(localizedString(m_isLoading ? "Stop" : "Reload"));
    auto configuration = button->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
    configuration.image = image;
    button->setConfiguration(configuration);
}

void ToolbarButton::updateProgress()
{
    if (!m_progressView || !m_progressWidthConstraint)
        return;
    m_progressView->setHidden(!m_isLoading);
    auto* textField = field();
    // A field 338 wide at half progress gives (338 - 38) * 0.5 = 150. Before the first layout the
    // width is 0 and the product is negative, so it is cut to 0 below.
    double width = textField ? (textField->bounds().size.width - 38) * m_progress : 0;
    m_progressWidthConstraint->setConstant(width > 0 ? width : 0);
}

void ToolbarButton::updateSecurityColor()
{
    if (auto* button = favIconButton()) {
        // An empty colour takes the green tint away again when the page is no longer secure.
        button->setBackgroundColor(
            m_isSecure ? std::optional(platform::Color::systemGreen().withAlphaComponent(0.25)) : std::nullopt);
    }
}

void ToolbarButton::handleFavIconTap(platform::View& sender)
{
    // The search field has the same icon button, but a tap on it does nothing.
    if (type() == C::addressField && tapHandler())
        tapHandler()(*make(C::favIconMenu), sender, std::nullopt, false);
}

void ToolbarButton::startStopAction(platform::View& sender)
{
    // The same command is sent whether the page is loading or not; choosing between stop and
    // reload is up to the handler.
    if (tapHandler())
        tapHandler()(*make(C::reloadStop), sender, std::nullopt, false);
}

// MARK: - The favourites bar

void ToolbarButton::setupFavoritesBar()
{
    // The bar object is kept when the element turns narrow and is used again when it grows wide.
    if (!m_favoritesBar)
        m_favoritesBar = std::make_unique<FavoritesBar>(*this);
    // Has to run on each setup, because setup() has emptied the collection that holds the bar's
    // ties.
    m_favoritesBar->setup(m_layoutConstraints);
}

void ToolbarButton::refreshFavorites()
{
    // The bar object may still exist while the narrow button is shown, so the current form is
    // checked as well. An element with a field instead renews its reload button and the label of
    // its icon button.
    if (m_favoritesBar && m_currentType == C::favorites) {
        m_favoritesBar->reload();
        return;
    }
    if (field()) {
        updateReloadButton();
        if (auto* button = favIconButton(); button && type() == C::addressField)
            button->setAccessibilityLabel(localizedString("FavIconMenu"));
    }
}

} // namespace vu
