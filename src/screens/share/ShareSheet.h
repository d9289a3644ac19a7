#pragma once

#include "ui/shell/ShareContent.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class Image;
class View;
class ViewController;
}

namespace vu {

class User;

// The share sheet: a popup menu of what the app itself does with the items. It copies them to
// the clipboard, mails texts and links (with the first picture attached) through the app's mail
// controller, or as a "mailto:" address where the desktop has no mail program, and stores files
// and images among the user's downloads. Sending messages is not possible here.
class ShareSheet {
public:
    enum class Action { copy, mail, saveToDownloads };

    // What can be done with these items, in menu order.
    static std::vector<Action> actions(const std::vector<ShareSheetItem>&);

    // Shows the menu at the source view; the completion runs when the menu has gone, whatever
    // was chosen. Nothing is shown, and the completion runs at once, without a source or user.
    static void present(std::vector<ShareSheetItem>, platform::View* source, platform::ViewController& presenter,
        User*, std::function<void()> completion);

    // The sheet as the stores below the screens open it.
    static SharePresenting& presenting();

    // Performs one action; the completion gets the error text, nothing on success.
    static void perform(Action, const std::vector<ShareSheetItem>&, User*,
        std::function<void(std::optional<std::string>)> completion);

    // The "mailto:" address of a mail with the subject and the body.
    static std::string mailtoAddress(const std::optional<std::string>& subject, const std::string& body);
};

} // namespace vu
