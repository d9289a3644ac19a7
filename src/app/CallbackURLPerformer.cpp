/*
 * Carries out parsed commands on one of three targets: the pane, the page stores or the user's
 * search engines. performCallbackURL parses the address and passes the outcome to
 * performCallbackCommands, which sends the commands through perform one by one. The meaning of
 * firstText and secondText changes with the command, so each helper must read them just as
 * callbackCommands filled them. A command that lacks something it needs is dropped without a
 * report, and the callback address is opened all the same.
 */
#include "app/CallbackURLPerformer.h"

#include "models/addressbar/search/SearchEngines.h"
#include "app/PageStores.h"
#include "models/tabs/shell/ShellPane.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    void performOnPane(ShellPane* pane, ToolbarItemType command, std::optional<platform::URL> url = std::nullopt,
        std::optional<URLDestionation> destination = std::nullopt)
    {
        if (!pane)
            return;
        // The action may run after this function has returned, so it captures its values by copy
        // and uses the pane handed to it instead of the pointer above.
        performWhenPresentable(*pane, [command, url = std::move(url), destination](ShellPane& pane) {
            pane.performAction(command, url, destination);
        });
    }

    void search(const CallbackCommand& command, User* user, ShellPane* pane)
    {
        if (!user)
            return;
        // firstText is the engine's name and may be missing; a missing term is searched as empty
        // text. If no address comes back, nothing opens.
        auto url = user->searchEngines().searchURL(command.secondText.value_or(""), false, command.firstText);
        if (url)
            performOnPane(pane, ToolbarItemType::openWebSite, url->url());
    }

    void download(const CallbackCommand& command, ShellPane* pane)
    {
        if (!pane || !command.url)
            return;
        // A referrer that cannot be parsed is dropped, and the download goes on without one.
        auto referrer = command.secondText ? platform::URL::create(*command.secondText) : std::nullopt;
        performWhenPresentable(
            *pane, [url = command.url->url(), fileName = command.firstText, referrer](ShellPane& pane) {
                pane.confirmDownload(url, fileName, referrer, true);
            });
    }

    std::string bookmarkTitle(const CallbackCommand& command)
    {
        if (command.firstText)
            return *command.firstText;
        if (!command.url)
            return {};
        return command.url->url().host().value_or(command.url->absoluteString());
    }

    void addSearchEngine(const CallbackCommand& command, User* user, ShellPane* pane)
    {
        if (!user || !command.firstText)
            return;
        // The question shows this title together with the address, so the person sees exactly what
        // the record will hold.
        auto title = command.secondText.value_or(localizedString("SearchEngine"));
        platform::Dictionary record { { "title", title }, { "url", *command.firstText } };
        // The answer can come after the user object is gone, so the callback holds a weak
        // reference and adds nothing if the lock fails.
        auto weakUser = user->weakUser();
        AlertController::confirm(localizedString("AddSearchEngine"), fmt::format("{}\n{}", title, *command.firstText),
            pane ? &pane->viewController() : nullptr, [weakUser, record](bool confirmed) {
                auto anchor = weakUser.lock();
                if (!confirmed || !anchor)
                    return;
                (*anchor)->searchEngines().appendItem(record);
            });
    }

    void perform(const CallbackCommand& command, User* user, ShellPane* pane)
    {
        // May be null, so the three cases that add pages check it along with the user and the
        // address.
        auto* stores = PageStores::current();
        switch (command.command) {
        case ToolbarItemType::searchButton:
            return search(command, user, pane);
        case ToolbarItemType::downloads:
        case ToolbarItemType::fullscreenMode:
        case ToolbarItemType::normalMode:
            return performOnPane(pane, command.command);
        case ToolbarItemType::openWebSite:
            if (command.url)
                performOnPane(pane, command.command, command.url->url(), command.url->destination());
            return;
        case ToolbarItemType::download:
            return download(command, pane);
        case ToolbarItemType::addToBookmarks:
            if (user && stores && command.url)
                stores->addBookmark(
                    *user, { { "url", command.url->absoluteString() }, { "title", bookmarkTitle(command) } });
            return;
        case ToolbarItemType::addToQuickstarter:
            if (user && stores && command.url)
                stores->addQuickstarterPage(*user, command.url->url(), command.firstText);
            return;
        case ToolbarItemType::addToReadinglist:
            if (user && stores && command.url)
                stores->addReadingListPage(*user, command.url->absoluteString(), command.firstText);
            return;
        case ToolbarItemType::addSearchEngine:
            return addSearchEngine(command, user, pane);
        // `none`, the parser's placeholder for nothing to do, ends here.
        default:
            return;
        }
    }

} // namespace

void performCallbackCommands(const CallbackCommands& parsed, User* user, ShellPane* pane)
{
    // Runs in list order, so "/open" with "fullscreen=yes" asks the pane for the page first and
    // for fullscreen second.
    for (const auto& command : parsed.commands)
        perform(command, user, pane);
    if (parsed.callbackURL)
        platform::Application::shared().openURL(parsed.callbackURL->absoluteString());
}

void performCallbackURL(const platform::URL& url, User* user, ShellPane* pane)
{
    // The same user serves twice: its settings choose the destination during parsing, and its
    // collections receive the additions.
    performCallbackCommands(callbackCommands(url, user), user, pane);
}

} // namespace vu
