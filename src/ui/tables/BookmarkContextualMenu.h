#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vu {

class WebURL;

// The menu of a long-pressed bookmark, folder or reading-list entry. For an address it offers
// the ways to open it, then edit, QR code and share; for a folder, rows that open its first 5,
// 10, 25 … bookmarks and all of them (at most 200), then edit. Every row closes the menu and
// hands one request to the owner; the menu performs nothing itself.
class BookmarkContextualMenu : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using DismissHandler = std::function<void()>;
    // Address and title of a bookmark, in folder order.
    using FlatBookmarks = std::vector<std::pair<std::string, std::string>>;

    struct Options {
        bool hasDownloadOption { true };
        bool hasShareOption { true };
        bool hasTwinOption { true };
        bool hasQROption { true };
        bool hasEditOption { false };
    };

    // `url` present: a menu for that address; else, with `childs`, for a folder. `id` travels as
    // the title of an edit request.
    static std::shared_ptr<BookmarkContextualMenu> make(std::string title, std::optional<platform::URL> url,
        std::optional<std::string> id, std::optional<platform::Array> childs, Options, OpenURLHandler);
    // Makes the menu, gives it a close button and presents it as a popover.
    static std::shared_ptr<BookmarkContextualMenu> present(std::string title, std::optional<platform::URL> url,
        std::optional<std::string> id, std::optional<platform::Array> childs, PopoverSource source,
        platform::ViewController& presenter, platform::Point point, bool anchorFromSource, Options, OpenURLHandler);

    // The bookmarks of a folder's nodes, depth first: sub-folders give their content, separators
    // ("-" as title and address) and nodes without an address give nothing.
    static FlatBookmarks flattenBookmarks(const platform::Array& nodes);

    void setDismissHandler(DismissHandler handler) { m_dismissHandler = std::move(handler); }
    const std::optional<platform::URL>& url() const { return m_url; }
    const Options& options() const { return m_options; }

    void viewDidDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;

private:
    void buildAddressRows();
    void buildFolderRows();
    void addAction(std::string title, std::string_view symbol, std::function<void()> action);
    void addSeparator();
    // Closes the menu; the requests go out once it is closed.
    void dismissThen(std::vector<WebURL> requests);

    OpenURLHandler m_openURLHandler;
    std::optional<platform::URL> m_url;
    std::optional<std::string> m_id;
    std::optional<platform::Array> m_childs;
    Options m_options;
    DismissHandler m_dismissHandler;
};

} // namespace vu
