#include "platform/ui/ColorPickerViewController.h"

namespace platform {

void ColorPickerViewController::userSelectColor(Color color)
{
    m_selectedColor = m_supportsAlpha ? color : color.withAlphaComponent(1);
    if (m_delegate)
        m_delegate->colorPickerViewControllerDidSelectColor(*this);
}

void ColorPickerViewController::userFinish()
{
    auto keep = sharedController();
    if (m_delegate)
        m_delegate->colorPickerViewControllerDidFinish(*this);
    dismiss(true);
}

} // namespace platform
