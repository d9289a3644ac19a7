#pragma once

#include "ui/tables/TableViewController.h"

#include <functional>
#include <optional>
#include <string>

namespace vu {

class WebURL;

// The synced Firefox bookmarks. Nothing brings them here yet, so the list is empty under its
// title; the folder it was opened at is kept for when they come.
class FirefoxBookmarksViewController final : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;

    // Titled "FirefoxBookmarks" (localized) when no title is given.
    FirefoxBookmarksViewController(
        User&, std::optional<std::string> folderId, std::optional<std::string> title, OpenURLHandler);

    const std::optional<std::string>& folderId() const { return m_folderId; }
    const OpenURLHandler& openURLHandler() const { return m_openURLHandler; }

private:
    std::optional<std::string> m_folderId;
    OpenURLHandler m_openURLHandler;
};

} // namespace vu
