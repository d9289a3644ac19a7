// The commands of the window's services, and how they continue after the person answered: tab
// groups for links, the address tools of a page, the prompts of the home page, search engines,
// tab groups and window sessions, and the unlock on return.
#include "browser/window/BrowserViewController.h"

#include "screens/addressbar/SuggestionsTextField.h"
#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/WindowServices.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/AddressActions.h"
#include "browser/window/AppUnlock.h"
#include "browser/window/TabGroupLinks.h"
#include "models/downloads/WindowFileServices.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "models/tabs/store/TabSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/QRCodeScannerOpener.h"
#include "users/Settings.h"
#include "models/siterules/AutoClickManager.h"
#include "users/AccountObject.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

namespace vu {

// Sends each window command to one helper, with the target address and the tab it came from; a
// missing address, tab or anchor that a command needs ends it silently. Helpers that ask or wait
// finish in a callback, and callbacks that return to the pane hold it weakly and look it up again
// first. A link for a tab group passes through chooseTabGroup, tabGroupChosen and
// openURLInTabGroup, the middle step asking for a name when the group is new. On return to the
// app, unlockOnReturn asks for authentication and ends by fading the shield or by lockOut, which
// logs out.
void BrowserViewController::performWindowServiceCommand(ToolbarItemType command, BrowserTabView* tab,
    const std::optional<platform::URL>& address, platform::View* anchor, std::optional<platform::Point> location)
{
    if (!m_user)
        return;
    // The referrer is the page the tab shows now, not the address being fetched; without a tab the
    // download starts with none.
    std::optional<platform::URL> referrer = tab ? tab->url() : std::nullopt;
    switch (command) {
    case ToolbarItemType::download:
    case ToolbarItemType::downloadVideo:
        if (address)
            confirmDownload(*address, std::nullopt, referrer, std::nullopt, false, tab);
        return;
    case ToolbarItemType::downloadAs:
    case ToolbarItemType::downloadVideoAs:
        if (address)
            askDownloadName(*address, std::nullopt, referrer, tab);
        return;
    // The address goes on as an optional, so unlike the download commands these reach their helper
    // even when there is none.
    case ToolbarItemType::savePageWebDAV:
    case ToolbarItemType::savePageDropbox:
    case ToolbarItemType::savePageDownloads:
        savePage(address, command);
        return;
    case ToolbarItemType::savePDFWebDAV:
    case ToolbarItemType::savePDFDropbox:
    case ToolbarItemType::savePDFDownloads:
        savePDF(address, command);
        return;
    case ToolbarItemType::saveScreenshotWebDAV:
    case ToolbarItemType::saveScreenshotDropbox:
    case ToolbarItemType::saveScreenshotDownloads:
    case ToolbarItemType::saveScreenshotAlbum:
    case ToolbarItemType::saveScreenshotClipboard:
        saveScreenshot(address, command);
        return;
    case ToolbarItemType::savePhotoDownloads:
    case ToolbarItemType::savePhotoDropbox:
    case ToolbarItemType::savePhotoWebDAV:
    case ToolbarItemType::savePhotoClipboard:
    case ToolbarItemType::savePhotoAlbum:
    case ToolbarItemType::sharePhotoByMail:
        if (address)
            fetchPhotoWithCookies(*address, command, anchor);
        return;
    // This one insists on an anchor, while the photo commands above pass a null anchor on.
    case ToolbarItemType::sharesheetPhoto:
        if (address && anchor)
            fetchPhotoWithCookies(*address, command, anchor);
        return;
    case ToolbarItemType::sharesheet:
        // The tab goes along only when it shows this very address. For a link to another page it
        // is nullptr, so the link is not shared together with the page it was found on.
        if (address && anchor)
            sharePage(*address, tab && tab->url() == address ? tab : nullptr, anchor);
        return;
    case ToolbarItemType::shareByMail:
    case ToolbarItemType::sendMail:
        if (address)
            sharePageByMail(*address, tab && tab->url() == address ? tab : nullptr);
        return;
    case ToolbarItemType::setHomepage:
        if (address)
            confirmHomepage(*address);
        return;
    case ToolbarItemType::addSearchEngine:
        if (tab)
            addSearchEngineOfPage(*tab);
        return;
    case ToolbarItemType::addToReadinglist:
        if (tab && commandScreenMakers().addToReadingList)
            addPageToReadingList(*tab);
        return;
    case ToolbarItemType::sourceCode:
        if (tab)
            openSourceCode(*tab);
        return;
    case ToolbarItemType::createTabGroup:
        askForTabGroupFromTabs();
        return;
    case ToolbarItemType::scrollBar:
        // Steps through three states: 0 becomes 1, 1 becomes 2, and (2 + 1) % 3 brings 2 back to
        // 0.
        m_user->settings().setHasScrollbar((m_user->settings().hasScrollbar() + 1) % 3);
        updateScrollbar();
        return;
    case ToolbarItemType::openInTabGroup:
    case ToolbarItemType::openInBackgroundTabGroup:
        // A link taken from a private tab keeps its privacy through the whole choice; without a
        // tab it counts as not private.
        if (address)
            chooseTabGroup(*address, command == ToolbarItemType::openInTabGroup, anchor, location, tab && tab->isPrivate());
        return;
    case ToolbarItemType::addContact:
    case ToolbarItemType::showOnMap:
    case ToolbarItemType::showDirections:
        if (tab && tab->dataDetector())
            performAddressAction(tab->dataDetector()->second, command);
        return;
    case ToolbarItemType::deleteSceneSession:
        if (m_sessionId)
            confirmSceneSessionDeletion();
        return;
    case ToolbarItemType::logout:
        confirmLogout();
        return;
    case ToolbarItemType::settings:
        openSettings();
        return;
    case ToolbarItemType::searchAlbumPhoto:
        pickPhotoForImageSearch();
        return;
    case ToolbarItemType::scanBarcode:
        openQRCodeScanner(anchor, nullptr);
        return;
    case ToolbarItemType::scanPhoto:
        if (address)
            fetchPhotoWithCookies(*address, command, anchor);
        return;
    case ToolbarItemType::darkmodeMenu:
        if (tab && anchor)
            chooseDarkMode(*tab, *anchor, location);
        return;
    case ToolbarItemType::addToBookmarks:
    case ToolbarItemType::addTabsToBookmarks:
        proposeBookmark(command == ToolbarItemType::addTabsToBookmarks, tab, address, anchor);
        return;
    case ToolbarItemType::backHistory:
    case ToolbarItemType::forwardHistory:
        showBackForwardMenu(command == ToolbarItemType::backHistory, anchor);
        return;
    default:
        return;
    }
}

// MARK: QR codes

void BrowserViewController::openQRCodeScanner(platform::View* anchor, std::shared_ptr<platform::Image> image)
{
    // The opener is a function that may not be set; without it, or without a user, the command
    // does nothing.
    auto& opener = qrCodeScannerOpener();
    if (!opener || !m_user)
        return;
    auto open = [weak = weakPane()](const WebURL& url) {
        if (auto pane = weak.lock())
            pane->openURL(url);
    };
    // The last two arguments are the two ways a result comes back. Here a scanned address opens in
    // this pane and there is no text handler; the form-fill button passes the reverse.
    opener(*m_user, *this, anchor ? anchor->sharedView() : nullptr, true, std::move(image), std::move(open), nullptr);
}

// MARK: Dark mode of a site

void BrowserViewController::chooseDarkMode(BrowserTabView& tab, platform::View& anchor, std::optional<platform::Point> location)
{
    auto address = tab.url();
    auto& services = TabServices::current();
    // A title's position is its mode: the chosen row goes unchanged to setDarkModeForURL, and the
    // current mode goes to the menu as a row. Reordering the titles would change what stored modes
    // mean.
    auto titles = services.darkModeTitles();
    if (!address || titles.empty())
        return;
    std::vector<PopupItem> items;
    for (auto& title : titles)
        items.push_back({ .title = title });
    // m_user is used untested here, so callers must have a user; performWindowServiceCommand
    // checks it before it gets this far.
    auto current = services.darkModeForURL(*m_user, *address);
    // The page address is copied when the menu opens, so the mode is stored for that page even if
    // the tab has moved on. The tab is held weakly and may close meanwhile; the setting is then
    // still saved, and just the repaint is left out.
    PopupMenuController::present(std::move(items), localizedString("DarkMode"), std::nullopt, std::nullopt,
        anchor.sharedView(), location, *this, current,
        [weak = weakPane(), weakTab = std::weak_ptr<platform::View>(tab.sharedView()), page = *address](int mode, std::optional<int>) {
            auto pane = weak.lock();
            auto tab = std::static_pointer_cast<BrowserTabView>(weakTab.lock());
            if (!pane || !pane->m_user || mode < 0)
                return;
            // Choosing a look for a site means wanting dark pages.
            pane->m_user->settings().setBool(true, "darkMode");
            TabServices::current().setDarkModeForURL(*pane->m_user, mode, page);
            pane->updateDarkModeButtons();
            if (tab)
                tab->applyDarkMode();
        });
}

// MARK: Links in tab groups

void BrowserViewController::chooseTabGroup(const platform::URL& link, bool foreground, platform::View* anchor,
    std::optional<platform::Point> location, bool isPrivate)
{
    if (!m_user)
        return;
    // The callback keeps its own copy of these entries, so a row number still means the entry that
    // was shown if the session's groups change while the menu is open.
    auto entries = tabGroupMenuEntries(m_user->tabSession());
    // Both kinds of menu end here with a row of entries. A cancelled choice, a row out of range or
    // an entry that is no dictionary is dropped before anything is opened.
    auto choose = [weak = weakPane(), link, foreground, isPrivate, entries](std::optional<int> row) {
        auto pane = weak.lock();
        if (!pane || !row || *row < 0 || *row >= static_cast<int>(entries.size()) || !entries[*row].dictionary())
            return;
        if (auto index = tabGroupMenuIndex(*entries[*row].dictionary()))
            pane->tabGroupChosen(link, foreground, isPrivate, *index);
    };
    // A popup needs a place to point at, so it takes both an anchor and a location; otherwise the
    // choice sheet below is used.
    if (anchor && location) {
        std::vector<PopupItem> items;
        // An entry with no title still gets an item, so popup rows and entries keep the same
        // numbers and need no mapping.
        for (auto& entry : entries) {
            PopupItem item;
            if (auto* title = entry["title"].string())
                item.title = *title;
            if (auto* icon = entry["icon"].string())
                item.defaultIcon = *icon;
            items.push_back(std::move(item));
        }
        PopupMenuController::present(std::move(items), localizedString("SelectTabGroup"), std::nullopt, std::nullopt,
            anchor->sharedView(), location, *this, -1, [choose](int row, std::optional<int>) { choose(row); });
        return;
    }
    // A choice sheet offers the entries that have a title; a choice leads to the entry it shows.
    std::vector<std::string> titles;
    // Maps sheet positions back to entries. With entries "A", one without a title, and "B", the
    // titles are A and B and rows holds 0 and 2, so choice 1 leads to entry 2.
    std::vector<int> rows;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (auto* title = entries[row]["title"].string()) {
            titles.push_back(*title);
            rows.push_back(static_cast<int>(row));
        }
    }
    AlertController::choose(localizedString("SelectTabGroup"), std::nullopt, std::move(titles), true, this,
        [choose, rows](std::optional<int> choice) {
            if (choice && *choice >= 0 && *choice < static_cast<int>(rows.size()))
                choose(rows[*choice]);
        });
}

// An index of -2 asks for a new group and needs a name first; other values go straight to
// openURLInTabGroup.
void BrowserViewController::tabGroupChosen(const platform::URL& link, bool foreground, bool isPrivate, int index)
{
    if (!m_user)
        return;
    if (index != -2) {
        openURLInTabGroup(index, link, foreground, isPrivate);
        return;
    }
    AlertController::askForText(localizedString("NewTabGroup"), localizedString("EnterNameForTabGroup"), std::nullopt,
        false, true, this, [weak = weakPane(), link, foreground, isPrivate](bool confirmed, std::optional<std::string> name) {
            auto pane = weak.lock();
            if (!confirmed || !pane || !pane->m_user)
                return;
            auto& session = pane->m_user->tabSession();
            // "Untitled" stands in for a missing name only; a name that is present but empty is
            // kept as it is.
            session.addGroup(name.value_or(localizedString("Untitled")));
            // The new group is taken to be the last one: with three groups before, there are now
            // four and the index is 3. This relies on addGroup appending.
            pane->openURLInTabGroup(static_cast<int>(session.tabGroups().size()) - 1, link, foreground, isPrivate);
        });
}

void BrowserViewController::openURLInTabGroup(int index, const platform::URL& link, bool foreground, bool isPrivate)
{
    if (!m_user)
        return;
    // fileLinkInTabGroup works on the session and reports what is left for this pane: nothing,
    // showing a group, or opening the link here. The session and pane ids tell it which pane is
    // asking.
    auto outcome = fileLinkInTabGroup(m_user->tabSession(), m_sessionId, m_id, index, link, foreground, isPrivate);
    if (!outcome)
        return;
    if (auto* shown = std::get_if<ShowTabGroup>(&*outcome)) {
        switchTabGroup(shown->groupId);
        return;
    }
    if (std::holds_alternative<OpenLinkHere>(*outcome)) {
        WebURL url(link);
        // Foreground decides between a tab that comes to the front and one that loads behind the
        // current page.
        url.setDestination(foreground ? URLDestionation::newTab : URLDestionation::backgroundTab);
        openURL(url, isPrivate);
    }
}

// MARK: Addresses in a page

void BrowserViewController::performAddressAction(const std::string& address, ToolbarItemType command)
{
    if (!m_user)
        return;
    if (command == ToolbarItemType::addContact) {
        // The contact card is built in memory and handed to the file import as bytes under a fixed
        // name, so it takes the same way as an imported file.
        auto card = contactCardForAddress(address);
        WindowFileServices::current().importFile(*m_user, platform::Data(card.begin(), card.end()), std::nullopt,
            std::string(kContactCardFileName), [weak = weakPane()](std::optional<std::string> errorText) {
                // The pane serves just as the presenter of the error. Its absence does not stop
                // the report: the message then gets a null presenter, and the success notice needs
                // no pane.
                auto pane = weak.lock();
                if (errorText) {
                    AlertController::showMessage(localizedString("File"), *errorText, pane.get());
                    return;
                }
                AlertController::postLocalNotification(localizedString("File"),
                    localizedString("SavedSuccessfulInDownloads"), AlertController::notificationIdentifierPrefix(), true);
            });
        return;
    }
    // The user's settings have a say in the map address. When none can be made, no tab is opened.
    auto map = mapURLForAddress(m_user->settings(), address);
    if (!map)
        return;
    WebURL url(*map);
    url.setDestination(URLDestionation::newTab);
    openURL(url, std::nullopt);
}

// MARK: Prompts of page and window commands

void BrowserViewController::chooseAutoClickScope(const std::string& element)
{
    // The order of the two choices carries meaning: addAutoClickElement reads 0 as the page and 1
    // as the whole domain.
    AlertController::choose(localizedString("AutoClickButton"), localizedString("AutoClickMessage"),
        { localizedString("Page"), localizedString("Domain") }, true, this,
        [weak = weakPane(), element](std::optional<int> choice) {
            if (auto pane = weak.lock())
                pane->addAutoClickElement(choice, element);
        });
}

void BrowserViewController::addAutoClickElement(std::optional<int> choice, const std::string& element)
{
    // The tab and its address are read when the answer arrives, so the element is filed under the
    // page that is active then.
    auto* tab = activeTab();
    auto address = tab ? tab->url() : std::nullopt;
    if (!choice || !m_user || !address)
        return;
    // The tab cannot be null from here on, because address has a value only if there was a tab.
    // The element is stored before runAutoClick, so the run that follows can already use it.
    m_user->autoClick().addElement(&*address, element, *choice == 1);
    tab->runAutoClick();
}

void BrowserViewController::confirmHomepage(const platform::URL& page)
{
    auto address = page.absoluteString();
    AlertController::confirm(localizedString("Homepage"), localizedFormat("SetPageXAsHomepage", address), this,
        [weak = weakPane(), address](bool confirmed) {
            auto pane = weak.lock();
            if (!confirmed || !pane || !pane->m_user)
                return;
            auto stored = address;
            if (!stored.empty() && stored.find("://") == std::string::npos)
                stored = "https://" + stored;
            pane->m_user->settings().setValue(platform::Value(stored), "homePage");
        });
}

void BrowserViewController::addSearchEngineOfPage(BrowserTabView& tab)
{
    // The page's script answers later, so both pane and tab are held weakly and may be gone by
    // then.
    tab.evaluateClientScript("getSearchEngines()", [weak = weakPane(), weakTab = tab.weakTab()](std::optional<std::string> result) {
        auto pane = weak.lock();
        auto tab = weakTab.lock();
        if (!pane || !pane->m_user)
            return;
        std::optional<platform::URL> engine;
        if (result && tab) {
            auto base = tab->url();
            // The script may return a relative address; it is resolved against the page's own
            // address when there is one.
            engine = base ? platform::URL::create(*result, *base) : platform::URL::create(*result);
        }
        // A failed script, a closed tab and an address without a scheme all end in the same error
        // message. Past this test the tab is known to exist, since engine is only set with a tab
        // at hand.
        if (!engine || !engine->scheme()) {
            AlertController::showMessage(localizedString("Error"), localizedString("SaveSearchEngineError"), pane.get());
            return;
        }
        auto urlTemplate = engine->absoluteString();
        // Building the URL can escape the percent sign of the "%@" placeholder, so "q=%25@" is
        // turned back into "q=%@". Each pass swaps four characters for two and searches on from
        // the same position, so several placeholders are restored and the loop ends.
        for (auto position = urlTemplate.find("%25@"); position != std::string::npos; position = urlTemplate.find("%25@", position))
            urlTemplate.replace(position, 4, "%@");
        pane->m_user->searchEngines().addEngine(urlTemplate, tab->title(), tab->favIcon().get());
        AlertController::postLocalNotification(std::nullopt, localizedString("SearchEngineSaved"),
            AlertController::notificationIdentifierPrefix() + ".addsearchengine", true);
    });
}

void BrowserViewController::addPageToReadingList(BrowserTabView& tab)
{
    // The summary is made before the reading list screen opens, and a missing one is passed on
    // rather than stopping the command.
    tab.summarizePage([weak = weakPane(), weakTab = tab.weakTab()](std::optional<std::string> summary) {
        auto pane = weak.lock();
        auto tab = weakTab.lock();
        // The maker is tested again after the wait, since calling an empty function would throw.
        if (!pane || !pane->m_user || !tab || !commandScreenMakers().addToReadingList)
            return;
        auto address = tab->url();
        commandScreenMakers().addToReadingList(
            *pane->m_user, address ? address->absoluteString() : std::string(), tab->title(), std::move(summary));
    });
}

void BrowserViewController::openSourceCode(BrowserTabView& tab)
{
    // The address is taken before the source is fetched, so the new tab is labelled with the page
    // the command was given for, even if the tab moves on meanwhile.
    tab.showSourceCode([weak = weakPane(), address = tab.url()](std::optional<std::string> html) {
        auto pane = weak.lock();
        if (!pane || !html)
            return;
        auto url = WebURL::create(address ? address->absoluteString() : std::string());
        // The fetched source goes in as the tab's content, and the tab opens in front.
        pane->newTab(url, { .background = false, .html = std::move(*html) });
    });
}

void BrowserViewController::askForTabGroupFromTabs()
{
    AlertController::askForText(localizedString("NewTabGroup"), localizedString("EnterNameForTabGroup"), std::nullopt,
        false, true, this, [weak = weakPane()](bool confirmed, std::optional<std::string> name) {
            auto pane = weak.lock();
            if (!confirmed || !pane || !pane->m_user)
                return;
            // The tabs are collected after the name is confirmed, so the group gets the tabs as
            // they are at that moment, not as they were when the question appeared.
            auto tabs = pane->sessionTabs();
            pane->m_user->tabSession().addGroupFromTabs(
                pane->m_sessionId, pane->m_id, name.value_or(localizedString("Untitled")), tabs);
        });
}

void BrowserViewController::confirmSceneSessionDeletion()
{
    AlertController::confirm(localizedString("SceneSession"), localizedString("DeleteSceneSessionDescription"), this,
        [weak = weakPane()](bool confirmed) {
            auto pane = weak.lock();
            // The session id is tested again, because the test made before the question says
            // nothing about the time of the answer.
            if (confirmed && pane && pane->m_sessionId)
                WindowServices::current().requestSceneDestruction(*pane->m_sessionId);
        });
}

void BrowserViewController::confirmLogout()
{
    AlertController::confirm(localizedString("Logout"), localizedString("LogoutConfirmation"), this,
        [weak = weakPane()](bool confirmed) {
            auto pane = weak.lock();
            // Only this window's login ends.
            if (confirmed && pane && pane->m_user)
                pane->m_user->logout(pane->m_sessionId);
        });
}

void BrowserViewController::openSettings()
{
    auto& maker = commandScreenMakers().settings;
    if (!maker || !m_user)
        return;
    // The user outlives its windows' settings: the users are kept until the app ends.
    maker(*this, *m_user, m_sessionId, [user = m_user] { settingsDidClose(*user); });
}

// Works from the user alone, so closing the settings takes effect even if the pane that opened
// them is gone.
void BrowserViewController::settingsDidClose(User& user)
{
    // The import and export account is logged out whenever the settings close, if the user has
    // one.
    if (auto* transfer = user.account("importexport"))
        transfer->logout();
    // The required toolbar items are put in place before the layouts are rebuilt below; the other
    // way round the bars would be built from the old lists.
    CommandLists(user.settings()).ensureRequiredToolbarItems();
    for (auto* root : WindowServices::current().windowRoots()) {
        // The settings belong to the user, so each window of that user is rebuilt, while windows
        // without a user or with another user's id are left alone.
        if (!root->user() || root->user()->id() != user.id())
            continue;
        for (auto* pane : root->browserPanes()) {
            // A root may hold panes of other kinds; the cast skips them.
            if (auto* browser = dynamic_cast<BrowserViewController*>(pane))
                browser->buildLayout();
        }
    }
}

// The photo picker of the reverse image search: the first picture chosen is searched for.
class BrowserViewController::ImageSearchPicker final : public platform::PhotoPickerDelegate {
public:
    explicit ImageSearchPicker(std::weak_ptr<BrowserViewController> pane)
        : m_pane(std::move(pane))
    {
    }
    // The picker is dismissed first, so it also closes when nothing was picked or the first result
    // has no data to load.
    void pickerDidFinishPicking(platform::PhotoPickerViewController& picker, const std::vector<platform::PickerResult>& results) override
    {
        picker.dismiss(true);
        if (results.empty() || !results.front().itemProvider)
            return;
        results.front().itemProvider->loadDataRepresentation(platform::kTypeImage, [pane = m_pane](platform::Expected<platform::Data> data) {
            // A picture that does not load ends the search without a word.
            if (!data)
                return;
            auto image = platform::Image::fromData(std::move(*data));
            // Wherever the load finishes, the pane is locked and used on the main run loop. A
            // picture that cannot be decoded travels as a null image and is dropped there.
            platform::RunLoop::main().post([pane, image = image ? *image : nullptr] {
                if (auto strong = pane.lock(); strong && image)
                    strong->openImageSearchTab(*image);
            });
        });
    }

private:
    std::weak_ptr<BrowserViewController> m_pane;
};

void BrowserViewController::pickPhotoForImageSearch()
{
    auto picker = std::make_shared<platform::PhotoPickerViewController>(1);
    // The pane owns the delegate and the delegate points back weakly, so the two do not keep each
    // other alive. Keeping it in a member makes it outlast this call, while the person is still
    // choosing.
    m_imageSearchPicker = std::make_shared<ImageSearchPicker>(weakPane());
    picker->setDelegate(m_imageSearchPicker);
    present(picker, true);
}

void BrowserViewController::openImageSearchTab(const platform::Image& image)
{
    if (!m_user)
        return;
    // The search engines build the whole upload request; if they give none, no tab opens.
    auto request = m_user->searchEngines().searchImageByUpload(image);
    if (!request)
        return;
    // The tab has no address of its own and starts from the request. Whether it opens behind the
    // current page follows the user's setting.
    newTab(std::nullopt, { .background = m_user->settings().boolForKey("openTabInBackground"), .request = std::move(*request) });
}

// MARK: Unlock on return

void BrowserViewController::unlockOnReturn(platform::ViewController* presenter)
{
    // The presenter may disappear before the question is put, so it is held weakly;
    // authenticateOnReturn then gets a null presenter.
    std::weak_ptr<platform::ViewController> weakPresenter
        = presenter ? std::weak_ptr(presenter->sharedController()) : std::weak_ptr<platform::ViewController>();
    // Takes three functions: one that asks, one that uncovers the pane, and one that locks it out.
    AppUnlock::start(
        [weak = weakPane(), weakPresenter](std::function<void(int)> answer) {
            auto pane = weak.lock();
            // The answer is given on both paths: at once when the pane is gone, otherwise after
            // authentication.
            if (!pane)
                return answer(AppUnlock::authenticated);
            // AppUnlock takes the result as an int, so the values of AuthenticationResult have to
            // agree with its constants.
            pane->authenticateOnReturn(weakPresenter.lock().get(),
                [answer = std::move(answer)](AuthenticationResult result) { answer(static_cast<int>(result)); });
        },
        [weak = weakPane()] {
            if (auto pane = weak.lock())
                pane->fadeOutPrivacyShield();
        },
        [weak = weakPane()] {
            if (auto pane = weak.lock())
                pane->lockOut();
        });
}

// Logs the user out after clearing the way: waiting presentations are dropped first, then a
// presented screen is dismissed, and the logout runs last.
void BrowserViewController::lockOut()
{
    // The shield stays over the pane until the logout has finished.
    auto logout = [weak = weakPane()] {
        auto pane = weak.lock();
        if (!pane || !pane->m_user)
            return;
        // No session is named, unlike in confirmLogout, where the logout is meant for one window.
        // The completion locks the pane anew, as it may be gone by the time the logout is done.
        pane->m_user->logout(std::nullopt, [weak] {
            auto pane = weak.lock();
            if (!pane)
                return;
            if (pane->m_privacyShieldView) {
                pane->m_privacyShieldView->removeFromSuperview();
                pane->m_privacyShieldView = nullptr;
                if (auto* root = pane->parentController())
                    root->updateSceneTitle();
            }
            // The address field is made visible again even if there was no shield to remove.
            if (auto* field = pane->addressTextField())
                field->setAlpha(1);
        });
    };
    // What the locked user's window asked to show while the password was asked never comes.
    dropWaitingPresentations();
    // With a screen on top, the logout waits as the completion of its dismissal, which is not
    // animated; without one it runs directly.
    if (presentedViewController()) {
        dismiss(false, logout);
        return;
    }
    logout();
}

} // namespace vu
