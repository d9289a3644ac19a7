#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Button;
class Image;
class ImageView;
class Switch;
}

namespace vu {

// One row of the users list: the user's picture and name, a switch that enables the user and a
// button that opens the user's settings. It keeps nothing itself: the switch and the button
// report to the owner.
class UserAccountCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(bool isOn)>;
    using ConfigHandler = std::function<void()>;

    // A plain table cell when the description yields no user row.
    static std::shared_ptr<TableViewCell> create(
        std::string name, std::shared_ptr<platform::Image>, bool isOn, ResultHandler, ConfigHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Switch* switchButton() const { return m_switchButton.lock().get(); }
    platform::Button* configButton() const { return m_configButton.lock().get(); }
    platform::ImageView* avatarView() const { return m_avatarView.lock().get(); }

    void releaseHandlers() override;
    void switchAction();
    void configAction();

private:
    std::weak_ptr<platform::Switch> m_switchButton;
    std::weak_ptr<platform::Button> m_configButton;
    std::weak_ptr<platform::ImageView> m_avatarView;
    ResultHandler m_resultHandler;
    ConfigHandler m_configHandler;
};

} // namespace vu
