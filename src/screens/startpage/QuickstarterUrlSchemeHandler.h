#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/URLSchemeHandler.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class URLSchemeTask;
class WebViewConfiguration;
} // namespace platform

namespace vu {

class Quickstarter;
class User;

// Answers the start page's schemes for one user: "quickstarter:" (the page, its style and script
// files as "quickstarter:/name.ext", and the commands the page sends as "quickstarter:key=v1|v2"),
// "quickstartericon:" (symbols and the app's images) and "quickstarterimage:" (tile pictures,
// engine icons, a tile's remote favicon and a fallback picture).
//
// The page's commands change the user's start page, so only requests of a "quickstarter:" page
// are obeyed; the schemes are registered local, so other pages cannot load or link them either.
// Files are served only from the start page's folder, the engine icons and the resources.
class QuickstarterUrlSchemeHandler final : public platform::URLSchemeHandler,
                                           public std::enable_shared_from_this<QuickstarterUrlSchemeHandler> {
public:
    static constexpr std::string_view kScheme = "quickstarter";
    static constexpr std::string_view kIconScheme = "quickstartericon";
    static constexpr std::string_view kImageScheme = "quickstarterimage";
    static constexpr double kRemoteTimeout = 60.0;

    explicit QuickstarterUrlSchemeHandler(User&);

    // Draws the user's groups again on a start page the web view shows, without reloading it.
    static void refreshGroups(platform::WebView&, User*);

    // Installs one handler for the user on each of the three schemes that has none yet.
    static void registerQuickstarterSchemes(platform::WebViewConfiguration&, User*);

    void startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask>) override;
    void stopURLSchemeTask(platform::WebView&, platform::URLSchemeTask&) override;

    // A command of the page: its key and its values, each a number truncated toward zero
    // (unreadable, non-finite or out-of-range texts count as 0).
    struct Command {
        std::string key;
        std::vector<int> values;
    };
    // Nothing for a specifier that is no command (the page itself).
    static std::optional<Command> parseCommand(std::string_view specifier);

private:
    User* user() const;
    void answerIcon(platform::URLSchemeTask&, std::string_view specifier);
    void answerImage(platform::WebView&, const std::shared_ptr<platform::URLSchemeTask>&, std::string_view specifier,
        const std::optional<std::string>& remoteAddress);
    void answerPage(platform::WebView&, platform::URLSchemeTask&, std::string_view specifier);
    void perform(platform::WebView&, const Command&);
    void refreshGroups(platform::WebView&);
    std::optional<std::filesystem::path> servableImageFile(const std::string& path) const;
    // Whether the path names a tile's snapshot or favicon file in the start page's folder that
    // is not there.
    bool isTilePictureFile(const std::string& path) const;
    bool isStoredFavicon(std::string_view address) const;
    void fetchRemoteImage(const std::shared_ptr<platform::URLSchemeTask>&, std::string_view address);

    std::weak_ptr<User*> m_user;
};

// The picture every image request without a file of its own gets: the bookmark symbol at 128
// points on white with a margin of 24, as PNG.
std::optional<platform::Data> quickstarterFallbackImage();

} // namespace vu
