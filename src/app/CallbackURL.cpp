/*
 * Turns a command address into a list of toolbar commands plus an address to open afterwards;
 * nothing is run here. callbackCommands checks the scheme and host, splits off the query, prepares
 * the values several commands share, and then picks a branch by path. Each branch either fills the
 * shared result, which already carries the success address, or leaves the answer empty, which ends
 * as an invalid-parameters error. Error answers are built separately by errorAnswer, so they never
 * carry the success address.
 */
#include "app/CallbackURL.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/AppSchemes.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URLCharacterSet.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <map>

namespace vu {

namespace {

    using Parameters = std::map<std::string, std::string>;

    // A key that is present with an empty value gives an empty string, not nullopt; callers that
    // test only for presence treat the two differently.
    std::optional<std::string> parameter(const Parameters& parameters, std::string_view key)
    {
        auto entry = parameters.find(std::string(key));
        if (entry == parameters.end())
            return std::nullopt;
        return entry->second;
    }

    const char* errorMessage(CallbackError error)
    {
        switch (error) {
        case CallbackError::invalidParameters:
            return "Invalid Parameters";
        case CallbackError::filterAccessNotAvailable:
            return "Filter access not available";
        case CallbackError::invalidCall:
            return "Invalid call";
        }
        // The switch has no default, so the compiler can warn when a new error lacks a message;
        // this line only serves values outside the enumeration.
        return "";
    }

    CallbackCommands errorAnswer(CallbackError error, const Parameters& parameters)
    {
        // The single default command is `none`, so a failed call runs nothing, and without
        // "x-error" it also ends silently.
        CallbackCommands result { { CallbackCommand {} }, std::nullopt };
        auto errorAddress = parameter(parameters, "x-error");
        if (!errorAddress)
            return result;
        // A caller's address that has a query of its own gets the error as further parameters.
        auto separator = errorAddress->find('?') == std::string::npos ? '?' : '&';
        auto messageAllowed = platform::URLCharacterSet::urlQueryAllowed().removing("&=");
        auto text = fmt::format("{}{}errorCode={}&errorMessage={}", *errorAddress, separator, static_cast<int>(error),
            platform::percentEncode(errorMessage(error), messageAllowed));
        result.callbackURL = makeURLFromText(text);
        return result;
    }

    // A page other programs may open in a tab: the web and the app's own address forms, never a
    // script, data or a local file.
    bool isOpenableFromOutside(const WebURL& url)
    {
        auto scheme = platform::asciiLowercased(url.url().scheme().value_or(""));
        return scheme == "http" || scheme == "https" || isAppSchemeURL(url.url());
    }

    // The caller's file name as one plain component: what follows its last separator, made safe.
    std::optional<std::string> safeBaseName(const std::optional<std::string>& fileName)
    {
        if (!fileName)
            return std::nullopt;
        // Both kinds of slash count, so "../notes\a.pdf" passes only "a.pdf" on to
        // sanitizedFileName.
        auto lastSeparator = fileName->find_last_of("/\\");
        auto baseName = sanitizedFileName(lastSeparator == std::string::npos
                ? std::string_view(*fileName)
                : std::string_view(*fileName).substr(lastSeparator + 1));
        if (baseName.empty())
            return std::nullopt;
        return baseName;
    }

    // "/open" and "/search" switch the pane to fullscreen ("yes") or back ("no") afterwards.
    void appendFullscreenCommand(std::vector<CallbackCommand>& commands, const Parameters& parameters)
    {
        auto value = platform::asciiLowercased(parameter(parameters, "fullscreen").value_or(""));
        if (value == "yes")
            commands.push_back({ ToolbarItemType::fullscreenMode });
        else if (value == "no")
            commands.push_back({ ToolbarItemType::normalMode });
    }

    // The user's settings give the starting value and the "destination" parameter overrides it. An
    // unknown parameter value leaves the setting's choice in place, and nullopt means that neither
    // decided, so the caller leaves the page's destination untouched.
    std::optional<URLDestionation> destinationOfOpen(const Parameters& parameters, User* user)
    {
        std::optional<URLDestionation> destination;
        if (user && user->settings().boolForKey("newTabForExternalURL"))
            destination = user->settings().boolForKey("openTabInBackground") ? URLDestionation::backgroundTab
                                                                             : URLDestionation::newTab;
        auto requested = platform::asciiLowercased(parameter(parameters, "destination").value_or(""));
        if (requested == "newtab")
            destination = URLDestionation::newTab;
        else if (requested == "backgroundtab")
            destination = URLDestionation::backgroundTab;
        else if (requested == "currenttab")
            destination = URLDestionation::currentTab;
        return destination;
    }

    // Expects a path already in lower case. A command that needs parameters, such as "/open",
    // gives [none] here rather than an error.
    CallbackCommands commandsWithoutQuery(std::string_view path)
    {
        if (path == "/opendownloads")
            return { { { ToolbarItemType::downloads } }, std::nullopt };
        if (path == "/fullscreen")
            return { { { ToolbarItemType::fullscreenMode } }, std::nullopt };
        if (path == "/normalmode")
            return { { { ToolbarItemType::normalMode } }, std::nullopt };
        return { { CallbackCommand {} }, std::nullopt };
    }

} // namespace

bool isCallbackURL(const platform::URL& url)
{
    return platform::asciiLowercased(url.scheme().value_or("")) == kCallbackURLScheme
        && platform::asciiLowercased(url.host().value_or("")) == kCallbackURLHost;
}

CallbackCommands callbackCommands(const platform::URL& url, User* user)
{
    if (!isCallbackURL(url))
        return { { CallbackCommand {} }, std::nullopt };
    // Only the path is lowercased; the lookups in the parameter map are case-sensitive.
    auto path = platform::asciiLowercased(url.path());
    auto query = urlQueryParameters(url);
    if (!query)
        return commandsWithoutQuery(path);
    const auto& parameters = *query;

    CallbackCommands result;
    // Set before any branch runs, because the branches copy the whole result into their answer.
    if (auto success = parameter(parameters, "x-success"))
        result.callbackURL = makeURLFromText(*success);

    auto urlText = parameter(parameters, "url");
    if (urlText && urlText->find("://") == std::string::npos && !urlText->starts_with("data:"))
        urlText = "http://" + *urlText;
    auto webURL = urlText ? WebURL::create(*urlText) : std::nullopt;
    auto title = parameter(parameters, "title");
    // Serves the commands that cannot do without a page. With no usable "url" it returns nullopt
    // and leaves the result unchanged, which leads to the invalid-parameters error below.
    auto withURL = [&](ToolbarItemType command, std::optional<std::string> first = std::nullopt,
                       std::optional<std::string> second = std::nullopt) -> std::optional<CallbackCommands> {
        if (!webURL)
            return std::nullopt;
        result.commands.push_back({ command, webURL, std::move(first), std::move(second) });
        return result;
    };

    // Stays empty when a known command lacks what it needs (error 1); an unknown path returns
    // error 6 directly.
    std::optional<CallbackCommands> answer;
    if (path == "/addbookmark")
        answer = withURL(ToolbarItemType::addToBookmarks, title);
    else if (path == "/addquickstarter")
        answer = withURL(ToolbarItemType::addToQuickstarter, title);
    else if (path == "/addreadinglist")
        answer = withURL(ToolbarItemType::addToReadinglist, title);
    else if (path == "/addfilter")
        return errorAnswer(CallbackError::filterAccessNotAvailable, parameters);
    else if (path == "/addsearchengine") {
        // Tests the text and not the parsed page, so an address that WebURL cannot parse is still
        // accepted. It travels as firstText, with the name, if there is one, as secondText.
        if (urlText) {
            auto name = title ? title : (webURL ? webURL->url().host() : std::nullopt);
            result.commands.push_back({ ToolbarItemType::addSearchEngine, std::nullopt, urlText, name });
            answer = result;
        }
    } else if (path == "/open") {
        if (webURL && isOpenableFromOutside(*webURL)) {
            // The destination must be set before the next step, which copies the page into the
            // command.
            if (auto destination = destinationOfOpen(parameters, user))
                webURL->setDestination(*destination);
            result.commands.push_back({ ToolbarItemType::openWebSite, webURL });
            appendFullscreenCommand(result.commands, parameters);
            answer = result;
        }
    } else if (path == "/search") {
        auto engine = parameter(parameters, "searchEngine");
        auto term = parameter(parameters, "searchTerm");
        // The engine goes first and the term second, the order in which the performer reads them.
        // The longer parameter names win over "engine" and "term"; either text may be missing
        // without an error.
        result.commands.push_back({ ToolbarItemType::searchButton, std::nullopt,
            engine ? engine : parameter(parameters, "engine"), term ? term : parameter(parameters, "term") });
        appendFullscreenCommand(result.commands, parameters);
        answer = result;
    } else if (path == "/fullscreen" || path == "/normalmode" || path == "/opendownloads") {
        // Only the commands are taken over: assigning the whole value would wipe the success
        // address set above.
        result.commands = commandsWithoutQuery(path).commands;
        answer = result;
    } else if (path == "/download") {
        // The file name becomes firstText and the referrer secondText; a missing one stays nullopt
        // and does not fail the command.
        answer = withURL(ToolbarItemType::download, safeBaseName(parameter(parameters, "filename")),
            parameter(parameters, "referrer"));
    } else
        return errorAnswer(CallbackError::invalidCall, parameters);

    if (!answer)
        return errorAnswer(CallbackError::invalidParameters, parameters);
    return std::move(*answer);
}

} // namespace vu
