// The keyboard state of the pane and the form-fill buttons that come with it.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/FormFillPanel.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyboardNotificationInfo.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "ui/controls/QRCodeScannerOpener.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// Follows the keyboard of the pane's window and floats a panel of three buttons near it while a
// field of the page has the focus. The show and hide notices keep m_keyboardIsOpen, frame changes
// are turned into one of those two, and the panel is built once the keyboard is up. The button row
// is made once and moved into a fresh panel each time. positionFormFillPanel places the panel from
// m_keyboardTopBorder and the stored placement, which swipes change.
constexpr std::string_view kFormFillPlacementKey = "formFillPanelPlacement";
// The order is that of the button tags: 0 opens the scanner, 1 fills the form and 2 saves it. The
// loop that builds the buttons and the switch that runs them depend on it.
constexpr std::string_view kFormFillButtonImages[] { "qrcode.viewfinder", "rectangle.and.pencil.and.ellipsis",
    "tray.and.arrow.down" };

} // namespace

void BrowserViewController::observeKeyboardNotifications()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](std::string_view name, void (BrowserViewController::*handler)(const platform::Notification&)) {
        // The returned tokens are collected in m_observers. The handler is a member pointer,
        // called only after the pane has been locked.
        m_observers.push_back(center.addObserver(std::string(name), [weak = weakPane(), handler](auto& notice) {
            auto pane = weak.lock();
            // Only the keyboard of the pane's own window counts.
            if (pane && pane->isViewLoaded() && pane->view().window()
                && notice.object == platform::NotificationObject(pane->view().window()))
                ((*pane).*handler)(notice);
        }));
    };
    observe(platform::kKeyboardWillShowNotification, &BrowserViewController::keyboardWillShow);
    observe(platform::kKeyboardWillHideNotification, &BrowserViewController::keyboardWillHide);
    observe(platform::kKeyboardWillChangeFrameNotification, &BrowserViewController::keyboardFrameChanged);
    observe(platform::kKeyboardDidShowNotification, &BrowserViewController::showFormFillPanel);
}

// Sets the flag and no more; the panel waits for the did-show notice.
void BrowserViewController::keyboardWillShow(const platform::Notification&)
{
    m_keyboardIsOpen = true;
}

void BrowserViewController::keyboardWillHide(const platform::Notification&)
{
    // This also clears m_keyboardIsOpen, so takeUnclaimedKeys runs with the keyboard already
    // counted as closed.
    removeFormFillPanel();
    takeUnclaimedKeys();
}

// The panel is thrown away, but the button row is just taken out of its parent and kept for the
// next time. Calling it with no panel up still clears the flag.
void BrowserViewController::removeFormFillPanel()
{
    m_keyboardIsOpen = false;
    if (m_formFillAccessoryView)
        m_formFillAccessoryView->removeFromSuperview();
    if (m_formFillAccessoryViewPanel) {
        m_formFillAccessoryViewPanel->removeFromSuperview();
        m_formFillAccessoryViewPanel = nullptr;
    }
}

void BrowserViewController::keyboardFrameChanged(const platform::Notification& notice)
{
    auto info = platform::KeyboardNotificationInfo::from(notice.userInfo);
    // Only the presence of an animation curve counts, not its value. A "shows" result may come on
    // top of the will-show notice, which does no harm, as the flag is merely set again.
    switch (FormFillPanel::keyboardChange(info.frameEnd, info.animationCurve.has_value(), view().frame().size.height)) {
    case FormFillPanel::KeyboardChange::shows:
        keyboardWillShow(notice);
        return;
    case FormFillPanel::KeyboardChange::hides:
        keyboardWillHide(notice);
        return;
    case FormFillPanel::KeyboardChange::nothing:
        return;
    }
}

platform::View& BrowserViewController::formFillAccessoryView()
{
    // The row is built on the first call and reused afterwards, so its buttons and their actions
    // are set up once.
    if (m_formFillAccessoryView)
        return *m_formFillAccessoryView;
    auto row = std::make_shared<platform::View>(platform::Rect { {}, FormFillPanel::kButtonRowSize });
    for (int tag = 0; tag < 3; ++tag) {
        auto button = std::make_shared<platform::Button>(platform::Button::Type::Custom);
        button->setTag(tag);
        // The tag also gives the place: the left edges are at 0, one stride and two strides.
        button->setFrame({ { FormFillPanel::kButtonStride * tag, 0 }, { FormFillPanel::kButtonSide, FormFillPanel::kButtonSide } });
        auto image = platform::Image::systemImage(kFormFillButtonImages[tag]);
        // A name the system has no symbol for is looked up among the app's own images.
        button->setImage(image ? image : platform::Image::named(kFormFillButtonImages[tag]));
        button->setTintColor(platform::Color::label());
        button->addAction(platform::kControlEventTouchUpInside, [weak = weakPane()](platform::Control& sender) {
            if (auto pane = weak.lock())
                pane->performFormFillButton(sender.tag(), &sender);
        });
        row->addSubview(button);
    }
    m_formFillAccessoryView = row;
    return *row;
}

void BrowserViewController::showFormFillPanel(const platform::Notification& notice)
{
    // Without a window, an active tab or its web view there is no page field to fill.
    auto* window = view().window();
    auto* tab = activeTab();
    if (!window || !tab || !tab->webView())
        return;
    // Only the page's own fields get the buttons; the pane's text fields type as they are.
    if (window->firstResponder() != tab->webView())
        return;
    auto& row = formFillAccessoryView();
    // The row leaves the old panel before that panel is dropped, so it can move into the new one.
    row.removeFromSuperview();
    if (m_formFillAccessoryViewPanel) {
        m_formFillAccessoryViewPanel->removeFromSuperview();
        m_formFillAccessoryViewPanel = nullptr;
    }
    auto panel = std::make_shared<platform::View>(platform::Rect { {}, FormFillPanel::kPanelSize });
    panel->setUserInteractionEnabled(true);
    panel->setBackgroundColor(platform::Color::systemGray4());
    panel->setClipsToBounds(true);
    panel->setCornerRadius(9);
    // The row was created at the zero origin, so it gets its place inside the panel here.
    row.setFrame({ FormFillPanel::kButtonRowOrigin, FormFillPanel::kButtonRowSize });
    panel->addSubview(row.sharedView());
    auto info = platform::KeyboardNotificationInfo::from(notice.userInfo);
    // A notice without an end frame leaves the last known keyboard top in use.
    if (info.frameEnd)
        m_keyboardTopBorder = info.frameEnd->origin.y - FormFillPanel::kKeyboardBorderHeight;
    using Direction = platform::GestureRecognizer::Direction;
    // Each direction gets its own recognizer, and the handler reads the direction back from it.
    // Left and right count as one horizontal move, up and down as one vertical move.
    for (auto direction : { Direction::Left, Direction::Right, Direction::Up, Direction::Down }) {
        auto swipe = std::make_shared<platform::GestureRecognizer>(
            platform::GestureRecognizer::Kind::Swipe, [weak = weakPane()](platform::GestureRecognizer& gesture) {
                auto pane = weak.lock();
                if (!pane)
                    return;
                bool horizontal = gesture.direction() == Direction::Left || gesture.direction() == Direction::Right;
                pane->moveFormFillPanel(horizontal ? FormFillPanel::Swipe::horizontal : FormFillPanel::Swipe::vertical);
            });
        swipe->setDirection(direction);
        panel->addGestureRecognizer(std::move(swipe));
    }
    // The member has to be set before positioning, which returns at once when it finds no panel.
    m_formFillAccessoryViewPanel = panel;
    positionFormFillPanel();
}

int BrowserViewController::formFillPanelPlacement() const
{
    // Without a user or a stored value the placement is 0.
    return m_user ? static_cast<int>(m_user->settings().intForKey(kFormFillPlacementKey).value_or(0)) : 0;
}

void BrowserViewController::positionFormFillPanel()
{
    if (!m_formFillAccessoryViewPanel)
        return;
    // Stays empty without a tab container, which leaves FormFillPanel to work out the origin
    // without that limit.
    std::optional<double> tabAreaTop;
    if (m_tabContainer)
        tabAreaTop = m_tabContainer->frame().origin.y;
    auto origin = FormFillPanel::origin(formFillPanelPlacement(), m_keyboardTopBorder, tabAreaTop, view().frame().size.width);
    // The panel fades in where it belongs; the layer does not animate, so it is there at once.
    if (!m_formFillAccessoryViewPanel->superview()) {
        m_formFillAccessoryViewPanel->setAlpha(0);
        view().addSubview(m_formFillAccessoryViewPanel);
    }
    // The frame is set for a panel already on screen too, so the same call moves it after a swipe.
    m_formFillAccessoryViewPanel->setFrame({ origin, FormFillPanel::kPanelSize });
    m_formFillAccessoryViewPanel->setAlpha(1);
}

void BrowserViewController::moveFormFillPanel(FormFillPanel::Swipe swipe)
{
    auto placement = FormFillPanel::placementAfterSwipe(formFillPanelPlacement(), swipe);
    // The new placement reaches positionFormFillPanel through the settings. Without a user nothing
    // is stored, and the panel is placed as for 0 again.
    if (m_user)
        m_user->settings().setValue(platform::Value(placement), kFormFillPlacementKey);
    positionFormFillPanel();
}

void BrowserViewController::performFormFillButton(int tag, platform::View* sender)
{
    auto* tab = activeTab();
    if (!tab || !m_user)
        return;
    switch (tag) {
    case 0: {
        auto& opener = qrCodeScannerOpener();
        // No scanner has been set up, so the button does nothing.
        if (!opener)
            return;
        // The page's field keeps the keyboard while the scanner is up; what it reads goes into it.
        auto insert = [weak = weakPane(), weakTab = std::weak_ptr<platform::View>(tab->sharedView())](const std::string& text) {
            auto pane = weak.lock();
            auto tabView = std::static_pointer_cast<BrowserTabView>(weakTab.lock());
            if (pane && tabView)
                pane->insertTextIntoActiveElement(*tabView, text);
        };
        // The reverse of openQRCodeScanner's call: no handler for addresses, just one for the text
        // that was read.
        opener(*m_user, *this, sender ? sender->sharedView() : nullptr, false, nullptr, nullptr, std::move(insert));
        return;
    }
    case 1:
        TabServices::current().fillForm(*tab, this, false);
        return;
    // Tag 2 lands here, as would a tag added later without a case of its own.
    default:
        performAction(ToolbarItemType::saveForm);
        return;
    }
}

// Replaces the whole value of the focused element, including what was already typed. The script
// runs in the client's own content world, which shares the document with the page but not its
// script variables.
void BrowserViewController::insertTextIntoActiveElement(BrowserTabView& tab, std::string_view text)
{
    // The text is the page's data, never its code: it goes in as one string literal.
    tab.evaluateJavaScript("document.activeElement.value = " + javaScriptStringLiteral(text), std::nullopt,
        platform::ContentWorld::defaultClient());
}

} // namespace vu
