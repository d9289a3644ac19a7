#pragma once

#include "platform/foundation/URL.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
}

namespace vu {

class WebURL;

// A row of a closed tab or of a tab of another device: title, the address below it, a tap to
// open it in a new tab, and an options button that offers "Delete" when the row's owner lets
// the row be deleted. The saved state of a closed tab does not travel with the row.
class TabsHistoryCell : public TableViewCell {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;

    // The title, else the address's host, else its last path component, else "Unknown";
    // `displayMode` is the setting "displayIDN2".
    static std::shared_ptr<TabsHistoryCell> make(
        std::string title, std::optional<platform::URL>, int displayMode, OpenURLHandler);
    // The interface description: title, detail line and options button.
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detail() const { return m_detail.lock().get(); }
    platform::Button* button() const { return m_button.lock().get(); }
    const std::optional<platform::URL>& url() const { return m_url; }

    // The options button's action: a menu with "Delete" when the row has a delete handler.
    void optionsAction(platform::Button& sender);

    void select(TableViewController&, bool editing) override;
    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Label> m_detail;
    std::weak_ptr<platform::Button> m_button;
    std::optional<platform::URL> m_url;
    OpenURLHandler m_openURLHandler;
};

} // namespace vu
