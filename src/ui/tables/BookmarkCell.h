#pragma once

#include "foundation/url/URLDestionation.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class GestureRecognizer;
class Image;
class ImageView;
}

namespace vu {

class WebURL;

// A row of a bookmark, a folder, a history or feed entry or a start-page tile: an optional icon,
// a title and, on request, the address below it. A tap opens the address (a folder asks its
// owner to enter it, and in edit mode the owner is asked to edit the row); a long press opens
// the bookmark menu. The cell keeps no entry: it turns taps into requests for its owner.
class BookmarkCell : public TableViewCell {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    // true: edit the row (a tap while editing); false: a row without address was tapped.
    using SelectHandler = std::function<void(bool edit)>;

    struct Options {
        bool showDetail { false };
        bool bordered { false };
        bool alternativeLayout { false };
        std::optional<URLDestionation> defaultDestination;
        // The host display mode of "displayIDN2".
        int hostDisplayMode { 0 };
        std::shared_ptr<platform::Image> icon;
        std::optional<platform::Color> iconTint;
    };

    static std::shared_ptr<BookmarkCell> make(std::string title, std::optional<platform::URL> url,
        std::optional<platform::Array> childs, Options, SelectHandler, OpenURLHandler);
    // The four layouts: with and without detail line, standard and alternative.
    static std::shared_ptr<platform::View> instantiateNib(bool detailLine, bool alternative);

    platform::Label* detail() const { return m_detail.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    const std::shared_ptr<platform::LayoutConstraint>& iconLabelMarginConstraint() const { return m_iconLabelMarginConstraint; }
    const std::shared_ptr<platform::LayoutConstraint>& leftLabelConstraint() const { return m_leftLabelConstraint; }
    const std::optional<platform::URL>& url() const { return m_url; }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

private:
    void longPressGesture(platform::GestureRecognizer&);

    std::weak_ptr<platform::Label> m_detail;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::LayoutConstraint> m_iconLabelMarginConstraint;
    std::shared_ptr<platform::LayoutConstraint> m_leftLabelConstraint;
    std::optional<platform::URL> m_url;
    std::optional<platform::Array> m_childs;
    OpenURLHandler m_openURLHandler;
    SelectHandler m_selectHandler;
    std::optional<URLDestionation> m_defaultDestination;
};

// Where a tap on a bookmark or reading-list row opens by default: a new tab when the user of the
// row's screen asks for it ("openBookmarksInNewTabs"), else the current tab.
URLDestionation defaultBookmarkDestination(platform::Responder& row);

// Opens the bookmark menu for a long-pressed row, as a popover at the pressed view.
void presentBookmarkMenu(TableViewCell& row, platform::View& pressed, std::optional<platform::URL>, std::optional<platform::Array> childs,
    std::function<void(const WebURL&)> openURLHandler);

} // namespace vu
