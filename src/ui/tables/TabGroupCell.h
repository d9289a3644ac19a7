#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Button;
class Image;
class ImageView;
}

namespace vu {

// A row of the tab-group list: icon, name, the number of tabs in parentheses, a check mark for
// the current group and an edit button.
class TabGroupCell : public TableViewCell {
public:
    using Handler = std::function<void()>;

    // An empty tab-group cell when the description yields none.
    static std::shared_ptr<TabGroupCell> make(std::string name, std::shared_ptr<platform::Image> icon, bool isCurrent, int tabCount,
        Handler selectHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* editButton() const { return m_editButton.lock().get(); }
    platform::Button* checkMark() const { return m_checkMark.lock().get(); }
    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    // Set by the owner after make.
    void setEditHandler(Handler handler) { m_editHandler = std::move(handler); }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_editButton;
    std::weak_ptr<platform::Button> m_checkMark;
    std::weak_ptr<platform::Label> m_detailLabel;
    Handler m_selectHandler;
    Handler m_editHandler;
};

} // namespace vu
