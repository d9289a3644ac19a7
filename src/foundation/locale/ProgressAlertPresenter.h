#pragma once

#include "foundation/locale/ProgressAlert.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace vu {

// Shows progress alerts for a language load. The shared interface controls implement it
// with their alert controller; until one is installed, a load shows no alert.
class ProgressAlertPresenter {
public:
    virtual ~ProgressAlertPresenter() = default;

    // An alert with the title, the message "0 %" and, when a handler is given, an "Abort"
    // button that calls it, shown on the presenter (none: the topmost screen of the key
    // window). Nothing when there is no screen to show it on.
    virtual std::shared_ptr<ProgressAlert> showProgress(
        std::optional<std::string> title, platform::ViewController* presenter, std::function<void()> abortHandler)
        = 0;
};

} // namespace vu
