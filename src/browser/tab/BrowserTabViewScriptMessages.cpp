// The messages the page scripts post to the app, and the answers that go back to them.

#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/SameSite.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/ScriptMessageRequest.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/ScriptRequest.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Pasteboard.h"
#include "platform/web/ScriptMessage.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/core.h>

#include <filesystem>
#include <system_error>

namespace vu {

namespace {

    using namespace ScriptMessageRequests;

    // Seconds, given as the timeout of the requests that OpenWindow and OpenFile load in a new
    // tab.
    constexpr double kScriptWindowTimeout = 60;

    // A name a module may open: one file of the "Modules" resource folder, never a path.
    bool isBareModuleFileName(std::string_view name)
    {
        // "." would name the folder itself. ".." is refused anywhere, so "a..b.html" fails too,
        // and a NUL could end the path early in a system call.
        return !name.empty() && name != "." && !name.contains('/') && !name.contains('\\') && !name.contains("..")
            && !name.contains('\0');
    }

    // Copies the file into the folder under its name, or under "name-2.ext", "name-3.ext", ...
    // when that is taken; never over another file.
    std::optional<std::filesystem::path> copyToUniqueFile(const std::filesystem::path& source, const std::filesystem::path& folder)
    {
        // For "page.html" the names tried are "page.html", "page-2.html" and so on up to
        // "page-999.html"; after that the result is empty.
        auto stem = source.stem().string();
        auto extension = source.extension().string();
        for (int number = 1; number < 1000; ++number) {
            auto name = number == 1 ? source.filename().string() : fmt::format("{}-{}{}", stem, number, extension);
            auto target = folder / name;
            std::error_code error;
            // With copy_options::none an existing target is reported as file_exists and left as it
            // is, so no separate existence check is needed.
            if (std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error))
                return target;
            // Only a taken name is worth another try. Any other error, such as a full disk, would
            // most likely meet the next name as well.
            if (error != std::errc::file_exists)
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The match is exact and case-sensitive; an unknown name gives an empty result, on which the
    // Command request does nothing.
    std::optional<ToolbarItemType> scriptCommand(std::string_view name)
    {
        if (name == "readnow")
            return ToolbarItemType::readNow;
        if (name == "source")
            return ToolbarItemType::sourceCode;
        if (name == "inpagesearch")
            return ToolbarItemType::inpageSearch;
        return std::nullopt;
    }

} // namespace

void BrowserTabView::didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage& message)
{
    // A message that cannot be read as a request is dropped without an answer to the page.
    auto request = readScriptMessage(message.name, message.body);
    if (!request)
        return;
    // The type held by the request picks the performScriptRequest overload at compile time, so a
    // new request type needs an overload of its own here. The world the message came from is
    // passed along to each of them.
    std::visit([&](const auto& asked) { performScriptRequest(asked, message.world); }, *request);
}

void BrowserTabView::performScriptRequest(const Log& request, const platform::ContentWorld&)
{
    fmt::print(stderr, "{}\n", request.line);
}

void BrowserTabView::performScriptRequest(const Print&, const platform::ContentWorld&)
{
    // The permission is checked here and not in printPage, which prints whenever it is called.
    // Without a user the page's request is ignored.
    auto* owner = user();
    if (owner && owner->settings().pageCanPrint())
        printPage();
}

// Only the app's own pages (the start page's search field) add to the search history; any
// other page could fill it with whatever it likes.
void BrowserTabView::performScriptRequest(const AddSearchHistory& request, const platform::ContentWorld&)
{
    auto* owner = user();
    if (!owner || m_isPrivate || owner->settings().privateMode() || !isShowingStartPage())
        return;
    TabServices::current().addSearchTerm(*owner, request.term);
}

// The reader page's own controls; no other page changes the reader settings.
void BrowserTabView::performScriptRequest(const ReaderSetting& request, const platform::ContentWorld&)
{
    auto* owner = user();
    if (!owner || !m_isReaderModeRunning)
        return;
    owner->settings().setValue(platform::Value(request.value), request.settingKey);
}

void BrowserTabView::performScriptRequest(const OpenWindow& request, const platform::ContentWorld&)
{
    // A page's own script opens windows only as the pop-up setting allows; the start page may.
    if (auto* owner = user(); request.fromPageWorld && owner && !owner->settings().boolForKey("canOpenPopups", false)
        && !isShowingStartPage())
        return;
    auto target = WebURL::create(request.address, { .destination = URLDestionation::newTab });
    if (!target)
        return;
    // Queued through loadAfterDelay, not loaded directly from the message handler.
    loadAfterDelay(platform::URLRequest(target->url(), platform::URLRequestCachePolicy::UseProtocolCachePolicy, kScriptWindowTimeout),
        URLDestionation::newTab);
}

void BrowserTabView::performScriptRequest(const FavIcon& request, const platform::ContentWorld&)
{
    pageReportedFavIcon(request.address);
}

void BrowserTabView::performScriptRequest(const Feeds& request, const platform::ContentWorld&)
{
    // setRSSFeeds takes dictionaries of platform values, so each feed's text pairs are wrapped one
    // by one. An empty list is passed on as well.
    std::vector<platform::Dictionary> feeds;
    feeds.reserve(request.feeds.size());
    for (const auto& feed : request.feeds) {
        platform::Dictionary entry;
        for (const auto& [key, value] : feed)
            entry.insert_or_assign(key, platform::Value(value));
        feeds.push_back(std::move(entry));
    }
    setRSSFeeds(std::move(feeds));
}

// A module's own page: copied out of the app's resources, so that the page may read it, under
// a name of its own; without a copy nothing opens.
void BrowserTabView::performScriptRequest(const OpenFile& request, const platform::ContentWorld&)
{
    // The name comes from a script and is joined to a folder path below, so it must pass this
    // check first.
    if (!isBareModuleFileName(request.name))
        return;
    auto source = platform::Bundle::main().resourcePath() / "Modules" / request.name;
    std::error_code error;
    auto temporary = StorageManager::shared().temporaryFolder();
    // The overload with an error code returns false for a missing file instead of throwing.
    if (!temporary || !std::filesystem::is_regular_file(source, error))
        return;
    auto copy = copyToUniqueFile(source, *temporary);
    if (!copy)
        return;
    auto copyURL = platform::URL::fileURLWithPath(copy->string());
    auto target = WebURL::create(&copyURL, { .destination = URLDestionation::newTab });
    if (!target)
        return;
    loadAfterDelay(platform::URLRequest(target->url(), platform::URLRequestCachePolicy::UseProtocolCachePolicy, kScriptWindowTimeout),
        URLDestionation::newTab);
}

void BrowserTabView::performScriptRequest(const Prompt& request, const platform::ContentWorld&)
{
    auto controller = browserController();
    // Copied because the answer may come after this call, when the request, a local of
    // didReceiveScriptMessage, no longer exists. The completion captures its own copy too.
    auto buttons = request.buttons;
    AlertController::choose(localizedString("Module"), request.message, buttons, true,
        controller ? controller->presentingViewController() : nullptr,
        [weak = weakTab(), callback = request.callback, buttons](std::optional<int> choice) {
            auto tab = weak.lock();
            // No answer goes back when the tab is gone or nothing was chosen; the range check
            // protects the index below. With the buttons "Yes" and "No", choice 1 calls the
            // callback with "No". The call runs in the default client world, so the callback has
            // to be defined there.
            if (!tab || !choice || *choice < 0 || static_cast<std::size_t>(*choice) >= buttons.size())
                return;
            // The chosen title goes back as a string literal: a title with a quote stays text.
            tab->evaluateJavaScript(callback + "(" + javaScriptStringLiteral(buttons[*choice]) + ");", std::nullopt,
                platform::ContentWorld::defaultClient());
        });
}

void BrowserTabView::performScriptRequest(const Alert& request, const platform::ContentWorld&)
{
    auto controller = browserController();
    // Without a controller the message is shown with a null presenter.
    AlertController::showMessage(localizedString("Module"), request.message, controller ? controller->presentingViewController() : nullptr);
}

void BrowserTabView::performScriptRequest(const Clipboard& request, const platform::ContentWorld&)
{
    platform::Pasteboard::general().setString(request.text);
}

void BrowserTabView::performScriptRequest(const Command& request, const platform::ContentWorld&)
{
    auto command = scriptCommand(request.name);
    auto controller = browserController();
    // An unknown command name, or a tab without a controller, makes this a no-op.
    if (command && controller)
        controller->performAction(*command);
}

void BrowserTabView::performScriptRequest(const Download& request, const platform::ContentWorld&)
{
    auto address = makeURLFromText(request.address);
    auto controller = browserController();
    if (!address || !controller)
        return;
    // The download carries the referrer that the user's setting allows for this target, by the
    // same rules as a script's HTTP request. It still goes through the controller's confirmation.
    controller->confirmDownload(*address, request.fileName, scriptRequestReferrer(*address), std::nullopt, false, this);
}

void BrowserTabView::performScriptRequest(const OpenApp& request, const platform::ContentWorld&)
{
    auto address = platform::URL::create(request.address);
    // An address whose scheme the browser handles itself is not handed to another app.
    if (!address || handlesSchemeItself(*address))
        return;
    openInOtherApp(*address, "CouldNotLaunchApp");
}

void BrowserTabView::performScriptRequest(const HTTPRequest& request, const platform::ContentWorld& world)
{
    auto address = makeURLFromText(request.address);
    if (!address)
        return;
    ScriptRequest scriptRequest;
    scriptRequest.url = address;
    scriptRequest.method = request.method;
    scriptRequest.body = request.content;
    scriptRequest.headerText = request.header;
    // Worked out now, from the page that is showing when the script asks; the page's address is
    // stored below for the same moment.
    scriptRequest.referer = scriptRequestReferrer(*address);
    scriptRequest.callbackID = request.callback;
    scriptRequest.world = world;
    scriptRequest.pageURL = url();
    // A weak pointer cannot be cast directly, so it is locked, cast and made weak again. The
    // request then does not keep a closed tab alive; if the tab is already gone, the pointer is
    // empty.
    std::weak_ptr<ScriptRequestTab> tab = std::static_pointer_cast<ScriptRequestTab>(weakTab().lock());
    // Exactly "POST" takes the post path; any other method text takes the get path.
    if (request.method == "POST")
        performScriptPostRequest(std::move(scriptRequest), urlSession(), tab);
    else
        performScriptGetRequest(std::move(scriptRequest), urlSession(), tab);
}

// Returns the referrer to send to the target. Setting 2 gives none and setting 1 gives the page's
// address to the same site only. Any other value gives the full address to the same site and just
// scheme, host and port to other sites.
std::optional<platform::URL> BrowserTabView::scriptRequestReferrer(const platform::URL& target) const
{
    auto current = url();
    auto* owner = user();
    // With no user there is no setting to apply, so the page's address is returned unchanged.
    if (!owner)
        return current;
    if (!current)
        return std::nullopt;
    bool sameSite = isSameSite(*current, &target);
    switch (owner->settings().httpReferrer()) {
    case 2:
        return std::nullopt;
    case 1:
        return sameSite ? current : std::nullopt;
    default:
        break;
    }
    if (sameSite)
        return current;
    auto host = current->host();
    // An address without a scheme or host cannot be cut down to its origin and is returned whole.
    // The check also guards the dereferences in the next statement.
    if (!current->scheme() || !host)
        return current;
    // Path and query are dropped: a page on host one.test, port 8080, with path /a/b is reported
    // as its scheme, one.test:8080 and a single slash.
    return makeURLFromText(*current->scheme() + "://" + *current->hostWithPort() + "/");
}

void BrowserTabView::sendScriptRequestResult(std::string_view callbackID, const std::optional<platform::Data>& body, int status)
{
    // Runs in the default client world, like the answer to a Prompt, so the page's own scripts do
    // not see the call.
    evaluateJavaScript(scriptRequestResultCall(callbackID, body, status), std::nullopt, platform::ContentWorld::defaultClient());
}

} // namespace vu
