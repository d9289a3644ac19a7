/*
 * Keeps one factory for the whole process and makes toolbar elements through it.
 */
#include "ui/controls/ToolbarElement.h"

namespace vu {

namespace {

ToolbarElement::Factory& factory()
{
    // Constructed on first use, so setFactory may run during static initialisation.
    static ToolbarElement::Factory installed;
    return installed;
}

} // namespace

std::shared_ptr<ToolbarElement> ToolbarElement::make(ToolbarItemType type)
{
    auto& make = factory();
    return make ? make(type) : nullptr;
}

void ToolbarElement::setFactory(Factory newFactory)
{
    factory() = std::move(newFactory);
}

} // namespace vu
