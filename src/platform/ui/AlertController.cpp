/*
 * Keeps the content of an alert and turns a press on one of its buttons into a dismissal followed
 * by the button's handler. Key commands come from one provider shared by all alerts, asked anew
 * each time.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// A static inside the function is built on first use, so a provider can be installed even during
// static initialization elsewhere.
AlertController::KeyCommandProvider& keyCommandProvider()
{
    static AlertController::KeyCommandProvider provider;
    return provider;
}

} // namespace

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title, std::optional<std::string> message, Style style)
{
    auto alert = std::make_shared<AlertController>();
    alert->setTitle(std::move(title));
    alert->m_message = std::move(message);
    alert->m_style = style;
    alert->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    return alert;
}

void AlertController::setMessage(std::optional<std::string> message)
{
    m_message = std::move(message);
    // Asking for the view would load it, so an alert not yet shown just stores the text.
    if (isViewLoaded())
        view().notifyChange(kViewChangeText);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action)
{
    m_actions.push_back(std::move(action));
}

// With "OK" (Default) and "Delete" (Destructive), asking for Cancel gives null; with "OK" alone it
// gives "OK". The alert keeps ownership of the result.
AlertAction* AlertController::actionOfStyle(AlertAction::Style style) const
{
    auto found = std::ranges::find_if(m_actions, [style](auto& action) { return action->style() == style; });
    if (found != m_actions.end())
        return found->get();
    return m_actions.size() == 1 ? m_actions.front().get() : nullptr;
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure)
{
    assert(m_style == Style::Alert && "text fields belong to alerts, not action sheets");
    auto field = std::make_shared<TextField>();
    // An alert's field is drawn with its frame, as the system draws one.
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    // Runs after the border is set and before the field joins the view, so the caller can override
    // the border.
    if (configure)
        configure(*field);
    view().addSubview(field);
    m_textFields.push_back(std::move(field));
}

void AlertController::tapAction(AlertAction& action)
{
    if (!action.isEnabled())
        return;
    // The dismissal may drop the last outside reference to the alert, so the completion holds both
    // the alert and the button until the handler has run. A button that is not in the list is not
    // held, and its caller must keep it alive that long.
    auto keepAlert = sharedController();
    auto found = std::ranges::find_if(m_actions, [&](auto& held) { return held.get() == &action; });
    auto keepAction = found != m_actions.end() ? *found : nullptr;
    dismiss(true, [keepAlert, keepAction, &action] {
        if (action.handler())
            action.handler()(action);
    });
}

void AlertController::setKeyCommandProvider(KeyCommandProvider provider)
{
    keyCommandProvider() = std::move(provider);
}

std::vector<std::shared_ptr<KeyCommand>> AlertController::keyCommands()
{
    auto& provider = keyCommandProvider();
    return provider ? provider(*this) : std::vector<std::shared_ptr<KeyCommand>> {};
}

void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The first field takes the keyboard; without one the alert takes key presses itself.
    if (!m_textFields.empty())
        m_textFields.front()->becomeFirstResponder();
    else
        becomeFirstResponder();
}

} // namespace platform
