/*
 * Stores the shown colour and the alpha setting; userChooseColor calls setColor before
 * sendActions, so a value-changed handler that reads color() already gets the new choice.
 */
#include "platform/ui/ColorChooserView.h"

namespace platform {

void ColorChooserView::setColor(std::optional<Color> color)
{
    m_color = std::move(color);
    notifyChange(kViewChangeValue);
}

void ColorChooserView::setSupportsAlpha(bool supports)
{
    m_supportsAlpha = supports;
    notifyChange(kViewChangeValue);
}

void ColorChooserView::userChooseColor(Color color)
{
    if (!isEnabled())
        return;
    setColor(m_supportsAlpha ? color : color.withAlphaComponent(1));
    sendActions(kControlEventValueChanged);
}

} // namespace platform
