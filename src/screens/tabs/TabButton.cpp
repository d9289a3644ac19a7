/*
 * Builds and styles the button that stands for one tab, turning state fields set from outside into
 * text, colours, constraints and a close image. The instantiator creates the subviews with their
 * fixed sizes and vertical alignment; the factory adds rounding, drop handling and a first
 * horizontal layout. Setters only store values, so a caller has to run the matching update method
 * before a change shows. Subviews and tab are held weakly, and an update skips what is missing.
 * Drops go on to the tab for as long as it exists.
 */
#include "screens/tabs/TabButton.h"

#include "models/commands/CommandState.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "screens/tabs/StripTab.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

// The initialiser runs for its side effect: it registers the class under the name that make()
// later passes to CellNibs, so both strings have to stay equal.
[[maybe_unused]] const bool tabButtonRegistered = registerCellNib<TabButton>("TabButton");

constexpr double kCornerRadius = 7;
constexpr double kBorderWidth = 1.5;
constexpr double kIconCornerRadius = 4;
constexpr double kTabIconSide = 16;
constexpr double kCloseButtonSide = 22;
constexpr double kCloseInset = 2;
constexpr double kInactiveAlpha = 0.5;

// The system's sixth grey, the lightest.
platform::Color systemGray6() { return platform::Color(242 / 255.0, 242 / 255.0, 247 / 255.0); }

// One horizontal constraint of the layout table: first.left/right = second.left/right + constant.
std::shared_ptr<LayoutConstraint> edge(platform::View& first, LayoutAttribute firstAttribute, platform::View& second,
    LayoutAttribute secondAttribute, double constant)
{
    return LayoutConstraint::make(first, firstAttribute, LayoutRelation::Equal, &second, secondAttribute, 1, constant);
}

} // namespace

// Sizes and vertical centring are set once here and stay outside m_constraints, so updateLayout
// can replace the horizontal constraints without touching them.
std::shared_ptr<platform::View> TabButton::instantiateNib()
{
    auto button = std::make_shared<TabButton>();
    auto icon = addConstrainedSubview(*button, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(*button, std::make_shared<platform::Label>());
    auto close = addConstrainedSubview(*button, std::make_shared<platform::Button>(platform::Button::Type::Custom));
    auto busy = addConstrainedSubview(*button, std::make_shared<platform::ActivityIndicatorView>());
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    title->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    title->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    makeSizeConstraint(*icon, LayoutAttribute::Width, kTabIconSide, "iconWidth");
    makeSizeConstraint(*icon, LayoutAttribute::Height, kTabIconSide, "iconHeight");
    makeSizeConstraint(*close, LayoutAttribute::Width, kCloseButtonSide, "closeWidth");
    makeSizeConstraint(*close, LayoutAttribute::Height, kCloseButtonSide, "closeHeight");
    for (platform::View* view : { static_cast<platform::View*>(icon.get()), static_cast<platform::View*>(title.get()),
             static_cast<platform::View*>(close.get()), static_cast<platform::View*>(busy.get()) })
        pinAttribute(*view, LayoutAttribute::CenterY, *button, LayoutAttribute::CenterY);
    // The spinner sits at the end of the title, over its last characters while the page loads.
    pinAttribute(*busy, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    // The close button belongs to this button and keeps the action, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<platform::Responder> weakButton = button;
    close->addAction(platform::kControlEventTouchUpInside, [weakButton](platform::Control&) {
        // The locked pointer keeps the button alive until closeAction returns, even if the close
        // handler drops the last other reference to it.
        if (auto button = std::static_pointer_cast<TabButton>(weakButton.lock()))
            button->closeAction();
    });
    button->m_iconView = icon;
    button->m_titleLabel = title;
    button->m_closeButton = close;
    button->m_busyIndicator = busy;
    return button;
}

std::shared_ptr<TabButton> TabButton::make(std::weak_ptr<StripTab> tab)
{
    auto button = std::dynamic_pointer_cast<TabButton>(CellNibs::instantiate("TabButton"));
    if (!button)
        return std::make_shared<TabButton>();
    button->setCornerRadius(kCornerRadius);
    button->setBorderWidth(kBorderWidth);
    button->setClipsToBounds(true);
    button->m_webView = std::move(tab);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setDropInteractionDelegate(std::weak_ptr<platform::DropInteractionDelegate>(button));
    if (auto* close = button->closeButton())
        close->setPointerInteractionEnabled(true);
    if (auto* icon = button->iconView()) {
        icon->setCornerRadius(kIconCornerRadius);
        icon->setClipsToBounds(true);
    }
    button->updateLayout();
    return button;
}

void TabButton::updateTitle()
{
    auto* label = titleLabel();
    if (!label)
        return;
    label->setText(m_title && !m_title->empty() ? *m_title : localizedString("Untitled"));
    // The accessibility text is read back from the label, so it has to be set after the text and
    // then includes the fallback as well.
    label->setAccessibilityLabel(localizedString("ActivateTab") + ": " + label->text().value_or(""));
}

void TabButton::updateBusyIndicator()
{
    auto* indicator = busyIndicator();
    if (!indicator)
        return;
    if (!m_isLoading) {
        if (indicator->isAnimating())
            indicator->stopAnimating();
        indicator->setHidden(true);
        return;
    }
    if (!indicator->isAnimating()) {
        indicator->setHidden(false);
        indicator->startAnimating();
    }
}

// Rebuilds the horizontal constraints from m_closerPlacement and m_showsIcon. In a button 200 wide
// with the icon shown, the left placement gives close 4 to 26, icon 30 to 46 and title 51 to 196;
// the right placement gives icon 4 to 20, title 25 to 169 and close 174 to 196.
void TabButton::updateLayout()
{
    m_constraints.removeAll();
    auto* icon = iconView();
    auto* title = titleLabel();
    auto* close = closeButton();
    if (icon)
        icon->setHidden(!m_showsIcon);
    if (!icon || !title || !close)
        return;
    using enum LayoutAttribute;
    auto add = [this](std::shared_ptr<LayoutConstraint> constraint) { m_constraints.add(std::move(constraint)); };
    // The button keeps this order in right-to-left interfaces too.
    if (m_closerPlacement == TabCloserPlacementType::left) {
        add(edge(*close, Left, *this, Left, 4));
        // Hiding the icon does not take it out of the constraints, so without it the title is tied
        // to the close button instead and no gap remains.
        if (m_showsIcon) {
            add(edge(*icon, Left, *close, Right, 4));
            add(edge(*title, Left, *icon, Right, 5));
        } else
            add(edge(*title, Left, *close, Right, 5));
        add(edge(*title, Right, *this, Right, -4));
    } else {
        if (m_showsIcon) {
            add(edge(*icon, Left, *this, Left, 4));
            add(edge(*title, Left, *icon, Right, 5));
        } else
            add(edge(*title, Left, *this, Left, 5));
        // close.left = title.right + 5, stated from the title's side so that the title takes
        // the room the close button leaves.
        add(edge(*title, Right, *close, Left, -5));
        add(edge(*close, Right, *this, Right, -4));
    }
    m_constraints.activate();
}

platform::Color TabButton::activeBackground() const
{
    auto* window = this->window();
    bool dark = window && window->traitCollection().userInterfaceStyle == platform::UserInterfaceStyle::Dark;
    return platform::Color::white(dark ? 0.2 : 0.97);
}

std::shared_ptr<platform::Image> TabButton::closeImage(User* owner) const
{
    auto image = firstAvailableImage({ m_isPinned ? "pin" : "xmark" });
    // Only symbol images take a weight, and the weight comes from the user's icon style, so
    // without an owner the image stays as it was found.
    if (image && owner && image->kind() == platform::Image::Kind::Symbol)
        image = image->withSymbolWeight(symbolWeightOfIconStyle(owner));
    return image;
}

void TabButton::configureCloseButton(User* owner)
{
    auto* close = closeButton();
    if (!close)
        return;
    // Starting from the present configuration keeps its other settings. Insets of 2 on each side
    // leave 18 of the 22 points for the image.
    auto configuration = close->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { kCloseInset, kCloseInset, kCloseInset, kCloseInset };
    configuration.preferredSymbolScale = platform::Image::SymbolScale::Medium;
    configuration.image = closeImage(owner);
    close->setConfiguration(std::move(configuration));
}

// Private outranks pinned in the choice of colours, while the close button follows the pinned
// state in either case. Clearing the update block does not repaint by itself; this has to be
// called again.
void TabButton::updateAppearance()
{
    if (m_updateBlockActive)
        return;
    auto* owner = vu::user(*this);
    std::optional<platform::Color> pinnedColor;
    if (m_isPinned && owner)
        pinnedColor = owner->settings().color("pinnedTabColor", 0, true);
    configureCloseButton(owner);
    if (auto* close = closeButton()) {
        close->setAccessibilityLabel(localizedString("CloseTab"));
        close->setEnabled(!m_isPinned);
    }
    using platform::Color;
    if (m_isActive) {
        if (m_isPrivate) {
            setBackgroundColor(Color::systemRed().withAlphaComponent(0.1));
            setBorderColor(Color::systemRed());
        } else if (m_isPinned) {
            setBackgroundColor(systemGray6());
            setBorderColor(pinnedColor.value_or(Color::systemGray3()));
        } else {
            setBackgroundColor(activeBackground());
            setBorderColor(Color::systemGray3());
        }
        setAlpha(1);
        return;
    }
    if (m_isPrivate) {
        setBackgroundColor(Color::systemRed().withAlphaComponent(0.1));
        setBorderColor(Color::systemRed().withAlphaComponent(0.7));
    } else {
        setBackgroundColor(Color::systemGray3());
        setBorderColor(m_isPinned ? pinnedColor.value_or(Color::systemGray()) : Color::systemGray());
    }
    // This comes on top of the colours' own alpha: an inactive private tab's border shows at 0.7 *
    // 0.5 = 0.35.
    setAlpha(kInactiveAlpha);
}

// Only the active look that is neither private nor pinned computes its background from the
// interface style, so the same conditions as in updateAppearance are repeated here.
void TabButton::traitCollectionDidChange()
{
    if (m_isActive && !m_isPrivate && !m_isPinned && !m_updateBlockActive)
        setBackgroundColor(activeBackground());
}

void TabButton::didMoveToSuperview()
{
    View::didMoveToSuperview();
    // On removal there is no superview, and so no responder chain in which to look for the user.
    if (!superview())
        return;
    // With the button in the hierarchy its user can be found, so the close image now gets that
    // user's symbol weight.
    if (auto* owner = vu::user(*this))
        configureCloseButton(owner);
}

void TabButton::closeAction()
{
    if (m_closeHandler)
        m_closeHandler();
}

// Swaps the drag's context for the marker while the tab decides, then restores it. A drag without
// a local session is judged without a marker.
bool TabButton::canHandleDrop(const platform::DropSession& session)
{
    auto tab = m_webView.lock();
    auto* local = session.localDragSession();
    std::optional<std::string> remembered;
    if (local) {
        remembered = local->localContext();
        local->setLocalContext(std::string(kLocalDragContext));
    }
    bool canHandle = tab && tab->canHandleDrop(session);
    if (local)
        local->setLocalContext(std::move(remembered));
    return canHandle;
}

// Unlike canHandleDrop, this and performDrop leave the drag's own context in place. Once the tab
// is gone the proposal is Cancel.
platform::DropProposal TabButton::dropSessionDidUpdate(const platform::DropSession& session)
{
    auto tab = m_webView.lock();
    return tab ? tab->dropSessionDidUpdate(session) : platform::DropProposal { platform::DropOperation::Cancel };
}

void TabButton::performDrop(const platform::DropSession& session)
{
    if (auto tab = m_webView.lock())
        tab->performDrop(session);
}

} // namespace vu
