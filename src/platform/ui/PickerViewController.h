#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ItemProvider;

// The system's picker of the user's files (photos, documents) by type. It shows no view of its
// own: the presenter of the windowing system (a file chooser) or a test answers it by calling
// finishPicking with what was chosen, or nothing for a cancel.
class PickerViewController : public ViewController {
public:
    struct Configuration {
        // Type identifiers of what may be chosen ("public.image").
        std::vector<std::string> filter;
        // At most this many items; 0 is any number.
        int selectionLimit { 1 };
    };
    using FinishHandler = std::function<void(PickerViewController&, std::vector<std::shared_ptr<ItemProvider>>)>;

    explicit PickerViewController(Configuration);

    const Configuration& configuration() const { return m_configuration; }
    void setFinishHandler(FinishHandler handler) { m_finishHandler = std::move(handler); }

    // The choice made (at most the selection limit of it); runs the finish handler once.
    void finishPicking(std::vector<std::shared_ptr<ItemProvider>>);

private:
    Configuration m_configuration;
    FinishHandler m_finishHandler;
};

} // namespace platform
