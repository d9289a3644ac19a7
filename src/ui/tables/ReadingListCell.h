#pragma once

#include "platform/foundation/URL.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class GestureRecognizer;
class ImageView;
}

namespace vu {

class WebURL;

// A row of the reading list: a read or unread mark, the title, optionally the address, the
// summary and a read-now button. A tap opens the entry, read-now opens it in reading mode, a
// long press opens the bookmark menu.
class ReadingListCell : public TableViewCell {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;

    // A plain cell when the description yields no reading-list cell.
    static std::shared_ptr<TableViewCell> make(std::string title, platform::URL, std::optional<std::string> summary, int hostDisplayMode,
        bool showURL, bool isRead, OpenURLHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* urlLabel() const { return m_urlLabel.lock().get(); }
    platform::Label* summaryLabel() const { return m_summaryLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* readNowButton() const { return m_readNowButton.lock().get(); }
    platform::LayoutConstraint* bottomMarginConstraint() const { return m_bottomMarginConstraint.lock().get(); }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    void open(bool readNow);
    void longPressGesture(platform::GestureRecognizer&);

    std::weak_ptr<platform::Label> m_urlLabel;
    std::weak_ptr<platform::Label> m_summaryLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_readNowButton;
    std::weak_ptr<platform::LayoutConstraint> m_bottomMarginConstraint;
    std::optional<platform::URL> m_url;
    OpenURLHandler m_openURLHandler;
};

} // namespace vu
