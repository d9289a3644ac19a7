/*
 * Reduces an intent to the two strings the app needs, its action name and its text parameter, by
 * visiting whichever struct the variant holds.
 */
#include "extensions/widgets/WidgetIntents.h"

#include "extensions/widgets/WidgetData.h"

namespace vu::widgets {

void BookmarkAppIntent::perform() const
{
    WidgetManager::shared();
}

void ShortcutAppIntent::perform() const
{
    WidgetManager::shared();
}

std::string actionName(const WidgetIntent& intent)
{
    return std::visit([](auto& value) { return std::string(value.kDescription.name); }, intent);
}

std::string actionParameter(const WidgetIntent& intent)
{
    // The field has a different name in each struct, hence one overload for each.
    struct Parameter {
        std::string operator()(const BookmarkAppIntent& value) const { return value.bookmark.value_or(""); }
        std::string operator()(const ShortcutAppIntent& value) const { return value.shortcut.value_or(""); }
    };
    return std::visit(Parameter {}, intent);
}

} // namespace vu::widgets
