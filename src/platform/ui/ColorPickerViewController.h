#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace platform {

class Button;
class ColorChooserView;
class ColorPickerViewController;

// What a colour picker tells the screen that opened it.
class ColorPickerViewControllerDelegate {
public:
    virtual ~ColorPickerViewControllerDelegate() = default;
    virtual void colorPickerViewControllerDidSelectColor(ColorPickerViewController&) { }
    virtual void colorPickerViewControllerDidFinish(ColorPickerViewController&) { }
};

// The system's colour chooser, shown as a sheet: the chooser fills it above its close button.
// Choosing a colour tells the delegate at once; closing it with its close control tells it the
// picker finished.
class ColorPickerViewController : public ViewController {
public:
    ColorChooserView* chooser() const { return m_chooser.get(); }
    Button* closeButton() const { return m_closeButton.get(); }

    const std::optional<Color>& selectedColor() const { return m_selectedColor; }
    void setSelectedColor(std::optional<Color>);
    bool supportsAlpha() const { return m_supportsAlpha; }
    void setSupportsAlpha(bool);
    ColorPickerViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ColorPickerViewControllerDelegate* delegate) { m_delegate = delegate; }

    // What a person does: picks a colour (alpha dropped unless the picker offers it), and
    // closes the picker with its close control.
    void userSelectColor(Color);
    void userFinish();

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<ColorChooserView> m_chooser;
    std::shared_ptr<Button> m_closeButton;
    std::optional<Color> m_selectedColor;
    bool m_supportsAlpha { true };
    ColorPickerViewControllerDelegate* m_delegate { nullptr };
};

} // namespace platform
