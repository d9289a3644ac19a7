#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
}

namespace vu {

// A row of the address entry's lists: a title, an address, the icon of its source or engine,
// and a fill button that copies the row's address (else its title) into the entry. Made from
// the interface description "SuggestionsCell".
class SuggestionsCell : public platform::TableViewCell {
public:
    using FillHandler = std::function<void(const std::string&)>;

    // A row with the title (followed by " [keyword]" when a keyword is given), the address
    // (none hides it) and the image. The fill button points up towards an entry at the top
    // and down towards one at the bottom; without a handler it is hidden and takes no room.
    // Nothing when the description makes no such cell.
    static std::shared_ptr<SuggestionsCell> make(const std::string& title, const std::optional<std::string>& address,
        std::shared_ptr<platform::Image>, const std::optional<std::string>& keyword, bool fieldAtTop, FillHandler);
    // The description's view tree.
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* titleLabel() const { return m_titleLabel.lock().get(); }
    platform::Label* urlLabel() const { return m_urlLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* fillButton() const { return m_fillButton.lock().get(); }
    const FillHandler& fillHandler() const { return m_fillHandler; }
    void setFillHandler(FillHandler handler) { m_fillHandler = std::move(handler); }

    // The fill button's action: the shown address, else the shown title, to the handler.
    void fill();

private:
    std::weak_ptr<platform::Label> m_titleLabel;
    std::weak_ptr<platform::Label> m_urlLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_fillButton;
    FillHandler m_fillHandler;
};

} // namespace vu
