#include "extensions/widgets/WidgetIntents.h"

namespace vu::widgets {

std::string actionName(const WidgetIntent& intent)
{
    return std::visit([](auto& value) { return std::string(value.kDescription.name); }, intent);
}

std::string actionParameter(const WidgetIntent& intent)
{
    struct Parameter {
        std::string operator()(const BookmarkAppIntent& value) const { return value.bookmark.value_or(""); }
        std::string operator()(const ShortcutAppIntent& value) const { return value.shortcut.value_or(""); }
    };
    return std::visit(Parameter {}, intent);
}

} // namespace vu::widgets
