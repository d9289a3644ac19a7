/*
 * Answers a web view's requests on the start page's own schemes with page text, symbol icons or
 * pictures. A request on the page scheme can also be a command such as "iconSize=2", which is
 * parsed, carried out on the user's settings or store when it comes from the start page, and
 * answered with a blank. Pictures are looked for locally first, then at a favicon address stored
 * in a tile, and last replaced by a drawn bookmark. The user is held weakly and looked up again
 * for a request, and changed groups go back to the page through a script call.
 */
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"

#include "models/addressbar/search/SearchEngines.h"
#include "commands/CommandTab.h"
#include "foundation/collections/MoveElement.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "models/startpage/Quickstarter.h"
#include "screens/startpage/QuickstarterGroupMenu.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ranges>
#include <system_error>

namespace vu {

namespace {

    // Marks the start of a picture's remote address, which runs to the end of the specifier.
    constexpr std::string_view kOriginalURL = "&originalURL=";
    constexpr std::string_view kTimestamp = "&timestamp=";

    // Sends the response, the data and the finish in the order a scheme task expects. A stopped or
    // completed task gets nothing, so callers can answer without checking first. The announced
    // length is the number of bytes in the body.
    void answer(platform::URLSchemeTask& task, std::string_view mimeType, std::optional<std::string> encoding,
        std::span<const std::uint8_t> body)
    {
        if (task.isStopped() || task.isCompleted())
            return;
        (void)task.didReceiveResponse(std::make_shared<platform::URLResponse>(task.request().url(), std::string(mimeType),
            static_cast<std::int64_t>(body.size()), std::move(encoding)));
        (void)task.didReceiveData(body);
        (void)task.didFinish();
    }

    // A view of the text's own memory without a copy, so the text must outlive its use.
    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
    }

    void answerText(platform::URLSchemeTask& task, std::string_view text) { answer(task, "text/html", "utf-8", bytesOf(text)); }
    // A command has nothing to show, but its request still has to be completed; a single blank
    // does that.
    void answerCommand(platform::URLSchemeTask& task) { answerText(task, " "); }
    void answerImageData(platform::URLSchemeTask& task, std::span<const std::uint8_t> png) { answer(task, "image/png", std::nullopt, png); }
    // A blank cannot be decoded as a picture, so the image element in the page reports an error
    // and the page can react to it.
    void answerNoImage(platform::URLSchemeTask& task) { answer(task, "image/png", std::nullopt, bytesOf(" ")); }

    // Draws at the image's own scale, which keeps the pixels of a 2x picture; a scale of 0 or
    // below counts as 1. The result is empty when drawing or encoding fails.
    std::optional<platform::Data> pngOf(const platform::Image& image)
    {
        auto bitmap = platform::bitmapForImage(image, image.scale() > 0 ? image.scale() : 1);
        if (!bitmap)
            return std::nullopt;
        auto png = platform::encodePNG(**bitmap);
        if (!png || png->empty())
            return std::nullopt;
        return std::move(*png);
    }

    // A name with a slash or ".." is refused before the lookup, so it cannot act as a path. System
    // symbols come first and hide a bundled image of the same name.
    std::shared_ptr<platform::Image> symbolOrImage(std::string_view name)
    {
        if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
            return nullptr;
        if (auto symbol = platform::Image::systemImage(name))
            return symbol;
        return platform::Image::named(name);
    }

    // A value text as the page sends it: a decimal number, truncated toward zero. Anything else,
    // and numbers no integer holds, count as 0.
    int commandValue(std::string_view text)
    {
        double number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The number must take up the whole text: "12.9" gives 12 and "-3.7" gives -3, but "12px"
        // and an empty text give 0.
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
            return 0;
        auto truncated = std::trunc(number);
        // The range is tested on the double, because converting one that does not fit into an int
        // is undefined.
        if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(truncated);
    }

    // The specifier without the scheme's "//".
    std::string specifierOf(const platform::URL& url)
    {
        // Two slashes go and a third one stays: "//iconSize=1" becomes "iconSize=1", while
        // "///a.html" becomes "/a.html", whose leading slash later marks a file.
        auto specifier = url.resourceSpecifier();
        if (specifier.starts_with("//"))
            specifier.erase(0, 2);
        return specifier;
    }

    // The file inside one of the folders once links and ".." are resolved.
    std::optional<std::filesystem::path> fileInside(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders)
    {
        std::error_code error;
        // A missing file already fails here, and a folder or another special file fails in the
        // next test.
        auto resolved = std::filesystem::canonical(file, error);
        if (error || !std::filesystem::is_regular_file(resolved, error))
            return std::nullopt;
        for (const auto& folder : folders) {
            // The folder is resolved too. If it were reached through a link, its path would not
            // match the start of the resolved file's path. A folder that does not exist is passed
            // over.
            auto root = std::filesystem::canonical(folder, error);
            if (error)
                continue;
            // Compares whole path parts and not text. For the folder /a/b, the file /a/b/c.png
            // gives "c.png" and is accepted, whereas /a/bc/d.png gives "../bc/d.png" and is
            // refused although its text begins the same way.
            auto relative = resolved.lexically_relative(root);
            if (!relative.empty() && *relative.begin() != "..")
                return resolved;
        }
        return std::nullopt;
    }

    // Walks up the responder chain, the start included, to the nearest view controller; null when
    // the chain ends without one.
    platform::ViewController* firstViewController(platform::Responder& start)
    {
        for (auto* responder = &start; responder; responder = responder->nextResponder()) {
            if (auto* controller = dynamic_cast<platform::ViewController*>(responder))
                return controller;
        }
        return nullptr;
    }

    // Looks at the document that caused the request and not at the requested address, so another
    // site's page that asks for this scheme does not pass. A request without a main document does
    // not pass either.
    bool isRequestOfStartPage(const platform::URLRequest& request)
    {
        auto& page = request.mainDocumentURL();
        return page && page->scheme() == QuickstarterUrlSchemeHandler::kScheme;
    }

} // namespace

// Draws the bookmark symbol at 128 by 128 points on a white background and encodes it, anew for
// each call. The result is empty when the symbol is missing or a step fails.
std::optional<platform::Data> quickstarterFallbackImage()
{
    auto symbol = symbolOrImage("bookmark");
    if (!symbol)
        return std::nullopt;
    // Redrawn on a transparent canvas: an opaque one starts black, and the symbol drawn on it left a
    // black square inside the white frame.
    auto scaled = scaledImage(symbol, { 128, 128 }, platform::Screen::mainScale(), false, true);
    auto framed = imageWithWhiteBackground(scaled, true, 24);
    return framed ? pngOf(*framed) : std::nullopt;
}

// The weak reference lets a web view configuration keep this handler without keeping the user
// alive.
QuickstarterUrlSchemeHandler::QuickstarterUrlSchemeHandler(User& user)
    : m_user(user.weakUser())
{
}

// One handler serves the three schemes of a configuration; without a user none is set.
void QuickstarterUrlSchemeHandler::registerQuickstarterSchemes(platform::WebViewConfiguration& configuration, User* user)
{
    if (!user)
        return;
    std::shared_ptr<QuickstarterUrlSchemeHandler> handler;
    for (auto scheme : { kScheme, kIconScheme, kImageScheme }) {
        // A scheme that is already taken is passed over, so a second call for the same
        // configuration changes nothing.
        if (platform::WebView::handlesURLScheme(scheme) || configuration.urlSchemeHandler(scheme))
            continue;
        // Made on first need, so no handler is created when the schemes are already taken.
        if (!handler)
            handler = std::make_shared<QuickstarterUrlSchemeHandler>(*user);
        (void)configuration.setURLSchemeHandler(handler, scheme, platform::WebViewConfiguration::SchemeAccess::local);
    }
}

// Gives null once the user is gone, and callers have to check for that.
User* QuickstarterUrlSchemeHandler::user() const
{
    auto anchor = m_user.lock();
    return anchor ? *anchor : nullptr;
}

void QuickstarterUrlSchemeHandler::startURLSchemeTask(platform::WebView& webView, std::shared_ptr<platform::URLSchemeTask> task)
{
    auto& url = task->request().url();
    auto specifier = specifierOf(url);
    std::optional<std::string> remoteAddress;
    // The address is copied out before erase cuts it off. "3&originalURL=X" leaves the specifier
    // "3" and the address "X". An address that cannot be decoded counts as none.
    if (auto marker = specifier.find(kOriginalURL); marker != std::string::npos) {
        remoteAddress = platform::percentDecode(std::string_view(specifier).substr(marker + kOriginalURL.size()));
        specifier.erase(marker);
    }
    // The scheme picks the kind of answer; one that is neither for icons nor for images is treated
    // as the page scheme.
    auto scheme = url.scheme().value_or("");
    if (scheme == kIconScheme)
        return answerIcon(*task, specifier);
    if (scheme == kImageScheme)
        return answerImage(webView, task, specifier, remoteAddress);
    answerPage(webView, *task, specifier);
}

void QuickstarterUrlSchemeHandler::stopURLSchemeTask(platform::WebView&, platform::URLSchemeTask&)
{
    // The task refuses answers once stopped; a remote fetch checks it before answering.
}

// The specifier is the symbol's name as it stands in the URL. An unknown name gets a blank text
// and a symbol that cannot be encoded gets a blank picture, so the task is finished in both cases.
void QuickstarterUrlSchemeHandler::answerIcon(platform::URLSchemeTask& task, std::string_view specifier)
{
    auto image = symbolOrImage(specifier);
    if (!image)
        return answerText(task, " ");
    auto png = pngOf(*image);
    if (!png)
        return answerNoImage(task);
    answerImageData(task, *png);
}

// Lists the folders a picture may come from: the app's resources and, while there is a user, the
// start page's folder and the search engines' icon cache. The result is empty for a file that is
// missing or lies elsewhere.
std::optional<std::filesystem::path> QuickstarterUrlSchemeHandler::servableImageFile(const std::string& path) const
{
    std::vector<std::filesystem::path> folders { platform::Bundle::main().resourcePath() };
    if (auto* owner = user()) {
        if (auto& folder = owner->quickstarter().quickstarterFolder())
            folders.push_back(*folder);
        if (auto& icons = owner->searchEngines().cacheFolder())
            folders.push_back(*icons);
    }
    return fileInside(path, folders);
}

// Holds for a .jpg or .fav path directly in the start page's folder where no file exists. The
// paths are compared as normalized text, since a missing file cannot be resolved the way
// fileInside does it.
bool QuickstarterUrlSchemeHandler::isTilePictureFile(const std::string& path) const
{
    auto* owner = user();
    if (!owner || !owner->quickstarter().quickstarterFolder())
        return false;
    std::filesystem::path file(path);
    auto extension = file.extension();
    std::error_code error;
    // symlink_status looks at the link itself, so a link with a missing target counts as existing
    // and does not pass for a missing picture.
    return (extension == ".jpg" || extension == ".fav")
        && file.parent_path().lexically_normal() == owner->quickstarter().quickstarterFolder()->lexically_normal()
        && !std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

// A remote address is fetched just when it equals, character for character, the "favIcon" of a
// tile in the user's start page. Elements that are not groups or have no tiles are skipped.
bool QuickstarterUrlSchemeHandler::isStoredFavicon(std::string_view address) const
{
    auto* owner = user();
    if (!owner)
        return false;
    for (const auto& element : owner->quickstarter().items()) {
        auto* group = element.dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& tile : *tiles) {
            auto* record = tile.dictionary();
            if (record && recordText(*record, "favIcon") == address)
                return true;
        }
    }
    return false;
}

// The form of the specifier picks the local source: a leading "/" is a file, "SE_" a bundled
// picture, and a number such as "3" the icon of that search engine; "FavIcon" has no local source.
// A source that yields nothing falls through to the remote address and then to the bookmark,
// except for a tile's missing picture file.
void QuickstarterUrlSchemeHandler::answerImage(platform::WebView&, const std::shared_ptr<platform::URLSchemeTask>& task,
    std::string_view specifier, const std::optional<std::string>& remoteAddress)
{
    if (specifier.starts_with('/')) {
        if (auto decoded = platform::percentDecode(specifier)) {
            // Cut after decoding, so that "/a/b.jpg?5" names the file /a/b.jpg. Without a "?",
            // find gives npos and the whole text stays.
            auto path = decoded->substr(0, decoded->find('?'));
            auto file = servableImageFile(path);
            // No servable file is turned into an error value, so one test covers both that case
            // and a failed read.
            if (auto data = file ? platform::readFile(*file) : std::unexpected(platform::Error {}))
                return answerImageData(*task, *data);
            // A tile's missing snapshot (or favicon file) is answered with no picture, so the
            // page shows the tile's other one, the site's favicon, and the bookmark glyph only
            // when that fails too.
            if (isTilePictureFile(path))
                return answerNoImage(*task);
        }
    } else if (specifier.starts_with("SE_")) {
        if (auto image = symbolOrImage(specifier)) {
            if (auto png = pngOf(*image))
                return answerImageData(*task, *png);
        }
    } else if (!specifier.starts_with("FavIcon")) {
        // The whole specifier has to be an index within the list; "3x" and "-1" go on to the
        // sources below.
        int index = -1;
        auto [end, error] = std::from_chars(specifier.data(), specifier.data() + specifier.size(), index);
        auto* owner = user();
        if (owner && error == std::errc() && end == specifier.data() + specifier.size() && index >= 0
            && index < owner->searchEngines().count()) {
            auto record = owner->searchEngines().item(index);
            auto icon = record ? owner->searchEngines().itemIcon(*record) : nullptr;
            if (auto png = icon ? pngOf(*icon) : std::nullopt)
                return answerImageData(*task, *png);
        }
    }
    // The address must belong to a tile and also be http or https. The function returns once the
    // fetch has started, and the task is then answered from the completion.
    if (remoteAddress && isStoredFavicon(*remoteAddress)) {
        auto url = platform::URL::create(*remoteAddress, platform::URL::InvalidCharacters::Reject);
        if (url && (url->scheme() == "http" || url->scheme() == "https"))
            return fetchRemoteImage(task, url->absoluteString());
    }
    if (auto fallback = quickstarterFallbackImage())
        return answerImageData(*task, *fallback);
    answerNoImage(*task);
}

// The address must parse as a URL, since the result is used without a test; answerImage passes the
// text of a URL it has already parsed.
void QuickstarterUrlSchemeHandler::fetchRemoteImage(const std::shared_ptr<platform::URLSchemeTask>& task, std::string_view address)
{
    auto url = platform::URL::create(address);
    platform::URLRequest request(*url);
    request.setHTTPMethod("GET");
    request.setTimeoutInterval(kRemoteTimeout);
    // Held weakly so that a slow server does not keep a dropped task alive.
    std::weak_ptr<platform::URLSchemeTask> weakTask = task;
    // The session completes on the main loop; a task the engine stopped meanwhile gets nothing.
    auto fetch = platform::URLSession::shared()->dataTask(std::move(request),
        [weakTask](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse>, std::optional<platform::Error>) {
            auto task = weakTask.lock();
            if (!task || task->isStopped() || task->isCompleted())
                return;
            // The bytes decide, not the status or the type of the response: a server's HTML error
            // page is no picture and leads to the bookmark. A picture is encoded again as PNG to
            // match the type announced to the page.
            if (body && platform::sniffImageFormat(*body)) {
                if (auto bitmap = platform::decodeImage(*body)) {
                    if (auto png = platform::encodePNG(**bitmap); png && !png->empty())
                        return answerImageData(*task, *png);
                }
            }
            if (auto fallback = quickstarterFallbackImage())
                return answerImageData(*task, *fallback);
            // Even without a bookmark the task has to be finished, or the page would go on waiting
            // for it.
            answer(*task, "image/png", std::nullopt, {});
        });
    // As with URLSession in general, a data task does not start by itself.
    fetch->resume();
}

// Tells three forms apart: a leading "/" names a bundled file, "key=values" is a command, and
// other text gets the start page. A file name that is refused or cannot be read also ends at the
// start page.
void QuickstarterUrlSchemeHandler::answerPage(platform::WebView& webView, platform::URLSchemeTask& task, std::string_view specifier)
{
    auto* owner = user();
    // Without a user there is no page to build, so a blank finishes the request.
    auto page = [&] {
        if (owner)
            answerText(task, owner->quickstarter().pageHTML());
        else
            answerCommand(task);
    };
    if (specifier.starts_with('/')) {
        auto decoded = platform::percentDecode(specifier.substr(1));
        // Tested after decoding, so an encoded slash such as %2F is noticed too. What remains is a
        // plain name in the resource folder.
        if (!decoded || decoded->find('/') != std::string::npos || decoded->find("..") != std::string::npos)
            return page();
        auto name = std::filesystem::path(*decoded);
        // The extension comes with its dot, while the lookup takes it without: "help.html" is
        // looked up as "help" and "html".
        auto extension = name.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        auto& bundle = platform::Bundle::main();
        auto file = bundle.pathForResource(name.stem().string(), extension);
        auto served = file ? fileInside(*file, { bundle.resourcePath() }) : std::nullopt;
        auto data = served ? platform::readFile(*served) : std::unexpected(platform::Error {});
        if (!data)
            return page();
        return answer(task, "text/html", "utf-8", *data);
    }
    auto command = parseCommand(specifier);
    if (!command)
        return page();
    // A command from another document is not carried out but gets the same blank answer.
    if (isRequestOfStartPage(task.request()))
        perform(webView, *command);
    answerCommand(task);
}

// Reads "key=v1|v2" into a key and integers: "move-bookmark=0|2|1|0&timestamp=99" gives the values
// 0, 2, 1 and 0. A specifier without exactly two parts around "=" is no command, and answerPage
// then serves the page.
std::optional<QuickstarterUrlSchemeHandler::Command> QuickstarterUrlSchemeHandler::parseCommand(std::string_view specifier)
{
    // The stamp contains a "=" of its own, so it has to go before the split, or the command would
    // have three parts.
    if (auto stamp = specifier.find(kTimestamp); stamp != std::string_view::npos)
        specifier = specifier.substr(0, stamp);
    std::vector<std::string_view> parts;
    for (auto part : std::views::split(specifier, '='))
        parts.emplace_back(part.begin(), part.end());
    if (parts.size() != 2)
        return std::nullopt;
    Command command { std::string(parts[0]), {} };
    // Decoding falls between the two splits: an encoded "|" still separates values, while an
    // encoded "=" does not add a part. Text that cannot be decoded is used as it is.
    auto decoded = platform::percentDecode(parts[1]).value_or(std::string(parts[1]));
    for (auto value : std::views::split(decoded, '|'))
        command.values.push_back(commandValue(std::string_view(value.begin(), value.end())));
    // An empty text is one empty value: every command has at least one.
    if (command.values.empty())
        command.values.push_back(0);
    return command;
}

// Hands the stored groups to the page's setGroups function. The brackets are added here, so
// groupsText has to give the bare elements; without a user the page receives an empty array.
void QuickstarterUrlSchemeHandler::refreshGroups(platform::WebView& webView, User* owner)
{
    auto groups = owner ? owner->quickstarter().groupsText() : std::string();
    webView.evaluateJavaScript("setGroups([" + groups + "])", std::nullopt, platform::ContentWorld::page());
}

void QuickstarterUrlSchemeHandler::refreshGroups(platform::WebView& webView) { refreshGroups(webView, user()); }

// Carries out one command; an unknown key does nothing. parseCommand provides at least one value,
// which front() below needs, and commands that take more values check the count and are dropped
// when it is too small.
void QuickstarterUrlSchemeHandler::perform(platform::WebView& webView, const Command& command)
{
    auto& key = command.key;
    auto& values = command.values;
    auto* owner = user();
    // Comes before the test for a user, so the page gets its groups back even when nothing could
    // be moved.
    if (key == "move-bookmark") {
        if (values.size() < 4)
            return;
        if (owner)
            owner->quickstarter().moveTile(values[0], values[1], values[2], values[3]);
        return refreshGroups(webView);
    }
    // Needs no user either. It takes effect when the web view's direct superview is a CommandTab.
    if (key == "webkitbug") {
        if (auto* tab = dynamic_cast<CommandTab*>(webView.superview()))
            tab->reinstallPageMessageHandler();
        return;
    }
    if (!owner)
        return;
    auto& settings = owner->settings();
    auto& store = owner->quickstarter();
    auto value = values.front();
    // Values outside the known range are replaced before they are stored: iconSize 5 becomes 1,
    // iconType 7 becomes 1 and colorScheme 3 becomes 0. The layout is stored the other way round,
    // 0 from the page as 1 and other numbers as 0.
    if (key == "iconSize")
        settings.setValue(platform::Value(value >= 0 && value <= 2 ? value : 1), "quickstarterIconSize");
    else if (key == "iconType")
        settings.setValue(platform::Value(value != 0 ? 1 : 0), "quickstarterIconType");
    else if (key == "colorScheme")
        settings.setValue(platform::Value(value == 1 || value == 2 ? value : 0), "quickstarterColorScheme");
    else if (key == "layout")
        settings.setValue(platform::Value(value == 0 ? 1 : 0), "quickstarterLayout");
    else if (key == "editMode")
        refreshGroups(webView);
    else if (key == "group-menu") {
        // The values are the group's index and the point x, y in the web view where the menu
        // opens.
        if (values.size() < 3)
            return;
        auto* presenter = firstViewController(webView);
        auto anchor = std::dynamic_pointer_cast<platform::View>(webView.weak_from_this().lock());
        if (!presenter || !anchor)
            return;
        // The completion may come long after this call, once a prompt is answered. The handler and
        // the view are held weakly until then, and the page is refreshed when both still exist and
        // the store has changed.
        std::weak_ptr<platform::View> weakView = anchor;
        presentQuickstarterGroupMenu(*owner, values[0], anchor, values[1], values[2], false, *presenter,
            [self = weak_from_this(), weakView](bool changed) {
                auto handler = self.lock();
                auto view = std::dynamic_pointer_cast<platform::WebView>(weakView.lock());
                if (changed && handler && view)
                    handler->refreshGroups(*view);
            });
    } else if (key == "delete-bookmark") {
        if (values.size() >= 2)
            store.removeTile(values[0], values[1]);
    } else if (key == "delete-searchengine")
        store.hideSearchEngine(value);
    else if (key == "add-searchengine")
        store.showSearchEngine(value);
    else if (key == "move-searchengine") {
        if (values.size() < 2)
            return;
        // The new order takes effect when the whole list is written back to the settings.
        auto engines = settings.quickstarterSearchEngines();
        moveElement(engines, values[0], values[1]);
        settings.setValue(platform::Value(platform::Array(engines.begin(), engines.end())), "quickstarterSearchEngines");
    }
}

} // namespace vu
