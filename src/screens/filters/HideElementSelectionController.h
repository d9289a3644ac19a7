#pragma once

#include "ui/controls/KeyCommandViewController.h"
#include "users/settings/SettingsValueEnums.h"

#include <functional>
#include <memory>

namespace platform {
class Button;
class Label;
}

namespace vu {

// The small panel in which the person steps through the elements around the touched point, picks
// whether the marked one is hidden on this page or the whole site, and confirms or cancels. It
// reports each newly marked element and, when it goes away however that happens, the decision.
class HideElementSelectionController final : public KeyCommandViewController {
public:
    using SelectHandler = std::function<void(int value)>;
    using FinishedHandler = std::function<void(HideElementType, int value)>;

    static std::shared_ptr<HideElementSelectionController> make(
        int value, int count, HideElementType defaultHideMode, SelectHandler, FinishedHandler);

    int value() const { return m_value; }
    int count() const { return m_count; }
    HideElementType hideType() const { return m_hideType; }
    platform::Button* prevButton() const { return m_prevButton.get(); }
    platform::Button* nextButton() const { return m_nextButton.get(); }
    platform::Button* cancelButton() const { return m_cancelButton.get(); }
    platform::Button* hideButton() const { return m_hideButton.get(); }
    platform::Button* popupButton() const { return m_popupButton.get(); }
    platform::Label* label() const { return m_label.get(); }
    platform::Label* filterLabel() const { return m_filterLabel.get(); }

    void prevAction();
    void nextAction();
    void cancelAction();
    void hideAction();
    void destinationAction();
    // The destination chosen in the menu: 0 this page, 1 the whole site.
    void chooseDestination(int item);
    void updateControls();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void step(int delta);

    int m_value { 0 };
    int m_count { 0 };
    HideElementType m_defaultHideMode { HideElementType::page };
    HideElementType m_hideType { HideElementType::off };
    bool m_isConfirmed { false };
    SelectHandler m_selectHandler;
    FinishedHandler m_finishedHandler;
    std::shared_ptr<platform::Button> m_prevButton;
    std::shared_ptr<platform::Button> m_nextButton;
    std::shared_ptr<platform::Button> m_cancelButton;
    std::shared_ptr<platform::Button> m_hideButton;
    std::shared_ptr<platform::Button> m_popupButton;
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::Label> m_filterLabel;
};

} // namespace vu
