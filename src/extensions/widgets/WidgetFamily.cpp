/*
 * Keeps the name and point size of each widget family in one table, read by position for a family
 * and searched for a name.
 */
#include "extensions/widgets/WidgetFamily.h"

#include <array>

namespace vu::widgets {

namespace {

    struct FamilyRecord {
        WidgetFamily family;
        std::string_view name;
        platform::Size size;
    };

    // The rows must follow the order of the enumeration, because record() uses its value as the
    // index: Medium is 1 and reads the second row.
    constexpr std::array<FamilyRecord, 3> kFamilies { {
        { WidgetFamily::Small, "small", { 170, 170 } },
        { WidgetFamily::Medium, "medium", { 364, 170 } },
        { WidgetFamily::Large, "large", { 364, 382 } },
    } };

    const FamilyRecord& record(WidgetFamily family)
    {
        return kFamilies[static_cast<std::size_t>(family)];
    }

} // namespace

platform::Size widgetSize(WidgetFamily family)
{
    return record(family).size;
}

std::string_view familyName(WidgetFamily family)
{
    return record(family).name;
}

std::optional<WidgetFamily> familyNamed(std::string_view name)
{
    // Only an exact match counts, so "Small" with a capital finds nothing.
    for (auto& entry : kFamilies) {
        if (entry.name == name)
            return entry.family;
    }
    return std::nullopt;
}

} // namespace vu::widgets
