#pragma once

#include <memory>
#include <variant>

namespace platform {

class BarButtonItem;
class View;

// What a popover points at, and what a tap came from: a bar button, a view, or nothing.
using PopoverSource = std::variant<std::monostate, std::shared_ptr<BarButtonItem>, std::shared_ptr<View>>;

// The view of a source; nothing for a bar button or no source.
inline View* sourceView(const PopoverSource& source)
{
    auto* view = std::get_if<std::shared_ptr<View>>(&source);
    return view ? view->get() : nullptr;
}

} // namespace platform
