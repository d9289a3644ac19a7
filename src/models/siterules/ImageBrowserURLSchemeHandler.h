#pragma once

#include "platform/ui/Geometry.h"
#include "platform/web/URLSchemeHandler.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class URL;
class WebViewConfiguration;
}

namespace vu {

class User;

// Answers "imagebrowser" addresses: a folder's file address with the scheme "imagebrowser",
// shown as a grid of thumbnails ("?preview=" name) linking to a viewer page ("?file=" name) of
// the picture ("?image=" name); paths beginning "/img_" are the pages' toolbar icons. Only
// folders inside the user's own downloads folder are shown, only the pictures the folder lists
// are served, and names and addresses reach the pages HTML-escaped. Pictures decode on the
// worker pool; everything else answers at once. Failures are 404s of the domain
// "<prefix>.pageload.error".
class ImageBrowserURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    static constexpr const char* kScheme = "imagebrowser";
    static constexpr platform::Size kThumbnailBox { 140, 140 };
    static constexpr platform::Size kIconBox { 80, 80 };

    explicit ImageBrowserURLSchemeHandler(User&);

    // Sets a handler for the user on the configuration.
    static void registerOn(platform::WebViewConfiguration&, User*);

    // The pictures of a folder: entries not beginning with ".", with an extension whose MIME type
    // is an image's, sorted by plain text comparison.
    static std::vector<std::string> pictureNames(const std::filesystem::path& folder);
    // The symbol of an icon path ("/img_fwd" ...).
    static std::string iconSymbolName(std::string_view path);

    void startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask>) override;

private:
    std::optional<std::filesystem::path> folderOf(const platform::URL&) const;

    std::weak_ptr<User*> m_user;
};

} // namespace vu
