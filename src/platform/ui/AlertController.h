#pragma once

#include "platform/ui/AlertAction.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A modal box with a title, a message, optional text fields and buttons; or an action sheet.
// Tapping a button closes the box, then runs the button's handler.
class AlertController : public ViewController {
public:
    enum class Style { ActionSheet = 0, Alert = 1 };
    using KeyCommandProvider = std::function<std::vector<std::shared_ptr<KeyCommand>>(AlertController&)>;

    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message, Style style);

    const std::optional<std::string>& message() const { return m_message; }
    // A shown alert shows the new text at once (a progress alert's growing share).
    void setMessage(std::optional<std::string>);
    Style preferredStyle() const { return m_style; }

    void addAction(std::shared_ptr<AlertAction>);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }
    AlertAction* preferredAction() const { return m_preferredAction.get(); }
    // The button that a key or the close of the alert's window presses for a style (Return the
    // default one, Escape and the close the cancel one): the first of that style, else the only
    // button whatever its style; nothing when there are several of other styles, or none.
    AlertAction* actionOfStyle(AlertAction::Style) const;
    void setPreferredAction(std::shared_ptr<AlertAction> action) { m_preferredAction = std::move(action); }
    // Only alerts (not action sheets) take text fields.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_textFields; }

    // A tap on one of the alert's buttons: dismisses the alert, then runs the handler.
    // Disabled buttons do nothing.
    void tapAction(AlertAction&);

    // The app adds key commands to every alert (Return, Escape); this installs the provider.
    static void setKeyCommandProvider(KeyCommandProvider);
    std::vector<std::shared_ptr<KeyCommand>> keyCommands() override;
    bool canBecomeFirstResponder() const override { return true; }
    // Whether the window waits for the answer (true unless set). A web page's question does not
    // hold its window: the person may type another address instead, which takes the question away.
    bool holdsWindow() const { return m_holdsWindow; }
    void setHoldsWindow(bool holds) { m_holdsWindow = holds; }
    void viewDidAppear(bool) override;

private:
    std::optional<std::string> m_message;
    Style m_style { Style::Alert };
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::shared_ptr<AlertAction> m_preferredAction;
    std::vector<std::shared_ptr<TextField>> m_textFields;
    bool m_holdsWindow { true };
};

} // namespace platform
