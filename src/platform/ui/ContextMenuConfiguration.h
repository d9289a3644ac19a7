#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <memory>

namespace platform {

class ViewController;

// What a long press (or secondary click) on a row or view offers: a menu made on demand from
// the suggested elements, and optionally a preview.
struct ContextMenuConfiguration {
    using ActionProvider = std::function<std::shared_ptr<Menu>(const Menu::Children& suggestedActions)>;
    using PreviewProvider = std::function<std::shared_ptr<ViewController>()>;

    Value identifier;
    PreviewProvider previewProvider;
    ActionProvider actionProvider;
};

} // namespace platform
