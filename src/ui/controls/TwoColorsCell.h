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
}

namespace vu {

// A settings row that picks a pair of colours, each with its own caption, and one Default
// button that clears both. Both colours are reported when a picker closes.
class TwoColorsCell : public TableViewCell,
                      public platform::ColorPickerViewControllerDelegate,
                      public platform::AdaptivePresentationControllerDelegate {
public:
    using ResultHandler = std::function<void(std::optional<platform::Color>, std::optional<platform::Color>)>;

    static std::shared_ptr<TableViewCell> make(const std::string& text, std::string_view firstCaptionKey,
        std::string_view secondCaptionKey, std::optional<platform::Color> first, std::optional<platform::Color> second, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* iconColorButton1() const { return m_iconColorButton1.lock().get(); }
    platform::Button* iconColorButton2() const { return m_iconColorButton2.lock().get(); }
    platform::Button* defaultButton() const { return m_defaultButton.lock().get(); }
    platform::Label* label1() const { return m_label1.lock().get(); }
    platform::Label* label2() const { return m_label2.lock().get(); }
    int currentSelection() const { return m_currentSelection; }

    void defaultAction();
    // The swatch of that view tag: 1 the first, any other the second.
    void colorAction(platform::Button& sender);

    void releaseHandlers() override;

    void colorPickerViewControllerDidSelectColor(platform::ColorPickerViewController&) override;
    void colorPickerViewControllerDidFinish(platform::ColorPickerViewController&) override;
    void presentationControllerDidDismiss(platform::PresentationController&) override;

private:
    platform::Button& targetSwatch() const;
    void report();

    std::weak_ptr<platform::Button> m_iconColorButton1;
    std::weak_ptr<platform::Button> m_iconColorButton2;
    std::weak_ptr<platform::Button> m_defaultButton;
    std::weak_ptr<platform::Label> m_label1;
    std::weak_ptr<platform::Label> m_label2;
    int m_currentSelection { 0 };
    ResultHandler m_resultHandler;
};

} // namespace vu
