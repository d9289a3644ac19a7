/*
 * Declares a colour row that acts as its own picker delegate and presentation delegate, so
 * selecting, finishing and dismissing all come back to the cell that opened the picker.
 */
#pragma once

#include "platform/ui/ColorPickerViewController.h"
#include "platform/ui/PresentationController.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class LayoutConstraint;
}

namespace vu {

// A settings row that picks one colour, with an optional Default button that clears it. The
// swatch (and the keyboard) opens the system colour picker; the colour last picked is reported
// when the picker closes.
class ColorCell : public TableViewCell,
                  public platform::ColorPickerViewControllerDelegate,
                  public platform::AdaptivePresentationControllerDelegate {
public:
    using ResultHandler = std::function<void(std::optional<platform::Color>)>;

    // An absent colour means none is set, and the handler receives the same absent value when the
    // user taps Default. The return type is the base class because a plain cell is returned if
    // loading fails.
    static std::shared_ptr<TableViewCell> make(const std::string& text, std::optional<platform::Color>, bool offersDefault, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    // Null once the button is gone, as the cell does not own it.
    platform::Button* colorWell() const { return m_colorWell.lock().get(); }
    platform::Button* defaultButton() const { return m_defaultButton.lock().get(); }
    platform::LayoutConstraint* noDefaultColorLinkContraint() const { return m_noDefaultColorLinkContraint.get(); }
    platform::LayoutConstraint* defaultColorLinkConstraint() const { return m_defaultColorLinkConstraint.get(); }

    void defaultAction();
    void colorAction();

    void releaseHandlers() override;
    void keyboardSelect(TableViewController&, bool editing) override;

    void colorPickerViewControllerDidSelectColor(platform::ColorPickerViewController&) override;
    void colorPickerViewControllerDidFinish(platform::ColorPickerViewController&) override;
    void presentationControllerDidDismiss(platform::PresentationController&) override;

private:
    void report();

    // Weak because the content view owns both buttons as its subviews.
    std::weak_ptr<platform::Button> m_colorWell;
    std::weak_ptr<platform::Button> m_defaultButton;
    // Owned here because an inactive constraint is not kept by any view, and make needs both at
    // hand to choose between them.
    std::shared_ptr<platform::LayoutConstraint> m_noDefaultColorLinkContraint;
    std::shared_ptr<platform::LayoutConstraint> m_defaultColorLinkConstraint;
    ResultHandler m_resultHandler;
};

} // namespace vu
