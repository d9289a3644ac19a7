#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class GestureRecognizer;
class Image;
class ImageView;
}

namespace vu {

// A row of the tab list: page icon, title, address, and a close button that becomes a pin mark
// for pinned tabs. Icon borders mark the active, pinned and private tab. A tap selects the tab,
// the close button closes it, a long press opens the owner's tab menu at the row.
class TabCell : public TableViewCell {
public:
    using Handler = std::function<void()>;
    using MenuHandler = std::function<void(platform::View& row)>;

    struct Marks {
        bool isActive { false };
        bool isPinned { false };
        bool isPrivate { false };
        std::optional<platform::Color> pinnedColor;
        std::optional<platform::Color> activeColor;
    };

    static std::shared_ptr<TableViewCell> make(std::string title, std::string address, std::shared_ptr<platform::Image> icon, Marks,
        Handler closeHandler, Handler selectHandler, MenuHandler menuHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* closeButton() const { return m_closeButton.lock().get(); }
    platform::Label* urlLabel() const { return m_urlLabel.lock().get(); }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    void menuGesture(platform::GestureRecognizer&);

    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_closeButton;
    std::weak_ptr<platform::Label> m_urlLabel;
    Handler m_selectHandler;
    Handler m_closeHandler;
    MenuHandler m_menuHandler;
};

} // namespace vu
