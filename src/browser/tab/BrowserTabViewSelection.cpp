/*
 * Builds the menu shown for selected text in a browser tab, carries out the commands chosen from
 * it, and keeps the keyboard commands for the page's access keys. The menu builder first prunes
 * and decorates the engine's entries and then appends those of the user's list, whose handlers
 * lead back into the tab. Actions on the selection receive the text in a callback, so they hold
 * the tab weakly and look it up again there. Translation continues from that callback through a
 * network request and back to the main run loop, and picking another language there starts the
 * round again. Access keys are read from the page by script, in the same script world that later
 * handles them.
 */
#include "browser/tab/BrowserTabView.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "foundation/url/QueryValue.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/TabServices.h"
#include "ui/menus/MenuCommandHelpers.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/TextMarkerManager.h"
#include "foundation/text/ColorText.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "foundation/text/TextDecoding.h"
#include "foundation/text/TranslationResult.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Action.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

// Counted in code points, not bytes: in UTF-8 the text kept can still take up to 4096 bytes before
// it is encoded for the query.
constexpr std::size_t kMaximumTranslatedCharacters = 1024;
constexpr double kTranslationTimeout = 60;

// The browser's commands that stand for a command of the engine's own edit menu, with the text
// by which that command is recognised in its action name.
struct SystemCommand {
    ToolbarItemType command;
    std::string_view actionText;
};
// A command in this table gets no entry of its own in the menu. The engine's entry is kept when
// the user's list names the command and removed when it does not.
constexpr std::array<SystemCommand, 5> kSystemCommands { {
    { ToolbarItemType::textSelectionCopy, "copy" },
    { ToolbarItemType::textSelectionTranslateApple, "translate" },
    { ToolbarItemType::textSelectionShare, "share" },
    { ToolbarItemType::textSelectionDefinition, "define" },
    { ToolbarItemType::textSelectionSpeechOutput, "speak" },
} };

struct MarkerColour {
    std::string_view name;
    // A function rather than a colour, so the table can stay constexpr and the colour is asked for
    // when the menu is built.
    platform::Color (*colour)();
};
// The divisor has to be a floating-point number: 149 / 255 in integers is 0, which would turn this
// colour into plain red.
platform::Color systemOrange() { return platform::Color(1, 149 / 255.0, 0); }
// The names are also keys for localizedString, and the order here is the order of the swatches in
// the menu.
constexpr std::array<MarkerColour, 6> kMarkerColours { {
    { "Red", &platform::Color::systemRed },
    { "Orange", &systemOrange },
    { "Yellow", &platform::Color::systemYellow },
    { "Green", &platform::Color::systemGreen },
    { "Blue", &platform::Color::systemBlue },
    { "Purple", &platform::Color::systemPurple },
} };
// The translucent colour is used both for the swatch and for the CSS colour given to the page, so
// the menu shows what the marker will use.
constexpr double kMarkerAlpha = 0.3;
constexpr double kMarkerSwatchSide = 25;

bool isSystemCommand(ToolbarItemType command)
{
    return std::ranges::any_of(kSystemCommands, [&](const auto& row) { return row.command == command; });
}

// The first `count` characters (code points) of a UTF-8 text.
std::string prefixOfCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Bytes of the form 10xxxxxx continue a character begun earlier. Skipping them means that
        // only first bytes are counted and that a cut never falls inside a character.
        if ((static_cast<unsigned char>(text[index]) & 0xC0) == 0x80)
            continue;
        // The comparison sees the number of characters before this one. For "aéb" and a count of
        // 2, the b at byte 3 finds 2 characters counted, and the first three bytes, "aé", are
        // returned.
        if (characters++ == count)
            return text.substr(0, index);
    }
    return text;
}

} // namespace

// MARK: - The text-selection menu

void BrowserTabView::buildMenuWithBuilder(platform::MenuBuilder& builder)
{
    // An edit of the root menu puts a new root in place, under an identifier of its own.
    auto rootIdentifier = [&builder] { return std::string(builder.root()->identifier()); };
    if (isContextualMenuShown()) {
        // An empty menu takes the place of the root but keeps its identifier, so no selection
        // entries appear beside the contextual menu.
        builder.replaceMenu(rootIdentifier(), platform::Menu::make({}, {}, rootIdentifier()));
        return;
    }
    auto* owner = user();
    bool pointerMode = !m_touchIsFinger;
    // With a pointer the entries have both icon and title. With a finger they have one of the two:
    // icons if the setting is on, otherwise titles. An entry is therefore never meant to be
    // without both.
    bool icons = pointerMode || (owner && owner->settings().boolForKey("textSelectionMenuUsesIcons"));
    bool titles = pointerMode || !icons;

    // Done before the early return below, so this entry also goes when the keyboard is open or
    // there is no user.
    removeMenuCommands("findSelected", rootIdentifier(), builder);
    auto controller = browserController();
    // In these cases the rest of the engine's menu stays as it is and no entries of the browser
    // are added.
    if ((controller && controller->keyboardIsOpen()) || !owner)
        return;
    auto list = CommandLists(owner->settings()).items("textSelectionMenu", "");
    removeMenuActions("FragmentGeneration", rootIdentifier(), builder);
    // Listed entries are changed only when icons are wanted; with titles alone the engine's own
    // entry already fits.
    for (const auto& row : kSystemCommands) {
        bool listed = std::ranges::find(list, row.command) != list.end();
        if (!listed)
            removeMenuCommands(row.actionText, rootIdentifier(), builder);
        else if (icons) {
            if (auto image = row.command.icon())
                setMenuCommandImage(std::move(image), titles, row.actionText, rootIdentifier(), builder);
        }
    }

    std::weak_ptr<BrowserTabView> weak = weakTab();
    platform::Menu::Children entries;
    // A command listed twice yields one entry. The new entries follow the order of the user's
    // list.
    for (auto command : removingDuplicates(list)) {
        // This one command expands to a swatch for each marker colour, plus an entry to remove the
        // markers if the page has some.
        if (command == ToolbarItemType::textSelectionTextMarker) {
            for (const auto& marker : kMarkerColours) {
                auto colour = marker.colour().withAlphaComponent(kMarkerAlpha);
                auto label = localizedString("TextMarkers") + ": " + localizedString(marker.name);
                // AlwaysOriginal keeps the tint given here; as a template image the swatch would
                // be drawn in the menu's own colour.
                auto swatch = platform::Image::drawn({ kMarkerSwatchSide, kMarkerSwatchSide })
                                  ->withTintColor(colour)
                                  ->withRenderingMode(platform::Image::RenderingMode::AlwaysOriginal);
                // With a finger the swatch stands alone, even when the other entries show titles.
                // The handler keeps the finished CSS text and only a weak reference, as the menu
                // may outlive the tab.
                entries.push_back(platform::Action::make(pointerMode ? label : std::string(), swatch, {},
                    [weak, css = cssRGBAString(colour)](platform::Action&) {
                        if (auto tab = weak.lock())
                            tab->addTextMarker(css);
                    }));
            }
            auto address = url();
            auto stored = address ? owner->textMarkers().markers(&*address) : std::nullopt;
            // The markers are stored as text, so an empty list can also appear as "[]", which must
            // not bring up the removal entry.
            if (stored && !stored->empty() && *stored != "[]") {
                ToolbarItemType remove = ToolbarItemType::removeAllTextMarkers;
                entries.push_back(platform::Action::make(titles ? localizedString("RemoveTextMarker") : std::string(),
                    icons ? remove.icon() : nullptr, {}, [weak](platform::Action&) {
                        if (auto tab = weak.lock())
                            tab->removeTextMarkers(false);
                    }));
            }
            continue;
        }
        // The loop over kSystemCommands has already dealt with these; adding them here would show
        // them twice.
        if (isSystemCommand(command))
            continue;
        entries.push_back(platform::Action::make(titles ? command.titles().back() : std::string(),
            icons ? command.icon() : nullptr, {}, [weak, command](platform::Action&) {
                if (auto tab = weak.lock())
                    tab->performTextSelectionCommand(command);
            }));
    }
    // Displayed inline, the entries stand directly in the root menu instead of behind a submenu.
    appendToRootMenu(platform::Menu::make({}, std::move(entries), {}, platform::kMenuDisplayInline), builder);
}

// Reached from the entries built for the user's list. Text markers have handlers of their own and
// the engine's commands never get such an entry, so neither needs a case; other commands are
// ignored.
void BrowserTabView::performTextSelectionCommand(ToolbarItemType command)
{
    switch (command) {
    case ToolbarItemType::textSelectionTranslateGoogle:
        return translateSelection();
    case ToolbarItemType::textSelectionSearchSelection:
        return searchSelection();
    case ToolbarItemType::textSelectionCopyPlusURL:
        return copySelectionWithAddress();
    case ToolbarItemType::textSelectionQRCode:
        return showSelectionQRCode();
    case ToolbarItemType::hidePageElements:
        return startElementHiding();
    case ToolbarItemType::textSelectionSelectAll:
    case ToolbarItemType::textSelectionSelectAllCopy:
        // Both commands of a pair share one method, and the flag tells whether the selected text
        // is copied as well.
        return selectAllText(command == ToolbarItemType::textSelectionSelectAllCopy);
    case ToolbarItemType::textSelectionSelectBlock:
    case ToolbarItemType::textSelectionSelectBlockCopy:
        return selectTextBlock(command == ToolbarItemType::textSelectionSelectBlockCopy);
    default:
        return;
    }
}

// MARK: - Selection actions

void BrowserTabView::searchSelection()
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    textSelection([weak](std::optional<std::string> selection) {
        auto tab = weak.lock();
        auto* owner = tab ? tab->user() : nullptr;
        // The tab may have closed while the page was being asked for its selection, so tab and
        // user are looked up only now.
        if (!selection || !owner)
            return;
        auto search = owner->searchEngines().searchURL(*selection, false);
        if (!search)
            return;
        // The current tab is given the whole search object, while a new tab gets a plain request
        // made from its URL.
        if (!owner->settings().boolForKey("openSearchesInNewTab")) {
            tab->load(*search);
            return;
        }
        platform::URLRequest request(search->url());
        request.setTimeoutInterval(60);
        tab->loadAfterDelay(std::move(request), URLDestionation::newTab);
    });
}

void BrowserTabView::copySelectionWithAddress()
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    textSelection([weak](std::optional<std::string> selection) {
        if (!selection)
            return;
        auto tab = weak.lock();
        auto address = tab ? tab->url() : std::nullopt;
        // The clipboard text is the page's address, a blank line and the selection. If the tab is
        // gone or has no address, the first part is empty but the line breaks remain.
        platform::Pasteboard::general().setString(
            (address ? address->absoluteString() : std::string()) + "\r\n\r\n" + *selection);
    });
}

void BrowserTabView::showSelectionQRCode()
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    textSelection([weak](std::optional<std::string> selection) {
        auto tab = weak.lock();
        auto* owner = tab ? tab->user() : nullptr;
        auto controller = tab ? tab->browserController() : nullptr;
        auto* presenter = controller ? controller->presentingViewController() : nullptr;
        if (!selection || !owner || !presenter)
            return;
        // The save handler runs after this callback has ended, so it locks the tab anew and does
        // nothing if the tab or its controller is gone.
        auto generator = TabServices::current().makeQRCodeGenerator(*owner, *selection,
            [weak](std::shared_ptr<platform::Image> image, ToolbarItemType saveCommand) {
                auto tab = weak.lock();
                auto controller = tab ? tab->browserController() : nullptr;
                if (controller)
                    controller->saveImage(platform::URL::create("file:///QR-Code.png"), std::move(image), "png", saveCommand,
                        tab->sharedView());
            });
        if (!generator)
            return;
        addCloseButton(*generator);
        // Without a recorded touch the popover is anchored at the origin of the tab's view.
        presentAsPopover(*generator, tab->sharedView(), *presenter, tab->m_touchPoint.value_or(platform::Point {}));
    });
}

void BrowserTabView::translateSelection()
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    textSelection([weak](std::optional<std::string> selection) {
        if (!selection)
            return;
        auto tab = weak.lock();
        auto* owner = tab ? tab->user() : nullptr;
        // Without a user the interface language is the target.
        auto language = owner ? owner->settings().translateLanguage() : interfaceLanguageCode();
        if (tab)
            tab->translate(prefixOfCharacters(*selection, kMaximumTranslatedCharacters), std::move(language));
    });
}

// The text travels in the address itself and is not shortened here; translateSelection cuts it
// before the call. The language serves as both hl and tl, and the source language is left to the
// service.
void BrowserTabView::translate(std::string text, std::string language)
{
    auto* owner = user();
    std::string service = owner ? owner->settings().translationServiceAddress()
                                : std::string(Settings::kDefaultTranslationServiceAddress);
    auto address = platform::URL::create(service + "/m?hl=" + encodedQueryValue(language) + "&sl=auto&tl="
        + encodedQueryValue(language) + "&ie=UTF-8&q=" + encodedQueryValue(text));
    if (!address)
        return;
    platform::URLRequest request(*address);
    request.setTimeoutInterval(kTranslationTimeout);
    // Keeps the user's cookies for the service out of the request.
    request.setHTTPShouldHandleCookies(false);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    auto task = urlSession().dataTask(std::move(request),
        [weak, language](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse> response,
            std::optional<platform::Error>) {
            if (!body)
                return;
            std::optional<platform::TextEncoding> encoding;
            if (auto* http = response ? response->httpResponse() : nullptr) {
                if (auto contentType = http->valueForHTTPHeaderField("Content-Type"))
                    encoding = encodingFromContentType(*contentType);
            }
            // Covers a reply without a Content-Type as well as one that names an encoding the
            // platform does not know.
            if (!encoding || !encoding->isKnown())
                encoding = platform::TextEncoding::utf8();
            auto decoded = decodeText(*body, *encoding);
            if (!decoded)
                return;
            auto translated = parseTranslationResult(*decoded, localizedString);
            // The reply may arrive on another thread, while view controllers may be used only on
            // the main one. Decoding and parsing are finished before the hop.
            platform::RunLoop::main().post([weak, translated = std::move(translated), language] {
                auto tab = weak.lock();
                auto* presenter = tab ? firstViewController(*tab) : nullptr;
                if (!presenter)
                    return;
                TabServices::current().showTranslation(translated, language, *presenter, tab->sharedView(),
                    tab->m_touchPoint.value_or(platform::Point {}), [weak, language](std::string chosen) {
                        auto tab = weak.lock();
                        // Choosing the language already shown would only fetch the same
                        // translation again.
                        if (!tab || chosen == language)
                            return;
                        // Must come before translateSelection, which reads the target language
                        // from the settings. It also asks for the selection afresh, so it
                        // translates what is selected at that moment.
                        if (auto* owner = tab->user())
                            owner->settings().setValue(platform::Value(chosen), "translateLanguage");
                        tab->translateSelection();
                    });
            });
        });
    task->resume();
}

// MARK: - Access keys

void BrowserTabView::loadAccessKeys()
{
    // Dropped before anything else, so that no keys of an earlier page survive when support is
    // off, the script fails or the page has none.
    m_accessKeyCommands.reset();
    auto* owner = user();
    if (!owner || !owner->settings().boolForKey("accessKeySupport"))
        return;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("getAccessKeys()", std::nullopt, platform::ContentWorld::defaultClient(),
        [weak](platform::Expected<platform::Value> result) {
            const auto* keys = result ? result->array() : nullptr;
            if (!keys)
                return;
            std::vector<std::shared_ptr<platform::KeyCommand>> commands;
            for (const auto& key : *keys) {
                // A single entry that is not a string discards the whole list; the tab then stays
                // without access keys.
                if (!key.string())
                    return;
                auto command = platform::KeyCommand::make(
                    *key.string(), platform::kKeyModifierAlternate, localizedString("PageAccessKey"), "keyAction:", {});
                // All the commands share one action, so each carries its key along to tell them
                // apart.
                command->setPropertyList(platform::Value(*key.string()));
                command->setWantsPriorityOverSystemBehavior(true);
                commands.push_back(std::move(command));
            }
            auto tab = weak.lock();
            // An empty list is not stored: m_accessKeyCommands stays unset rather than holding an
            // empty vector.
            if (tab && !commands.empty())
                tab->m_accessKeyCommands = std::move(commands);
        });
}

// Runs in the same script world as getAccessKeys, and the outcome is not waited for.
void BrowserTabView::triggerAccessKey(const std::string& key)
{
    evaluateJavaScript(javaScriptCall("handleAccessKey", { key }), std::nullopt, platform::ContentWorld::defaultClient());
}

} // namespace vu
