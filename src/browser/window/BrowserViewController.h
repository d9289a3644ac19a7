#pragma once

#include "models/addressbar/entry/AddressEntryServices.h"
#include "foundation/url/WebURL.h"
#include "browser/window/WindowPane.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/window/FormFillPanel.h"
#include "browser/window/OpenTabs.h"
#include "models/downloads/PageSaving.h"
#include "screens/share/ShareSheet.h"
#include "foundation/net/HTTPFetch.h"
#include "platform/net/HTTPCookie.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebViewConfiguration.h"
#include "ui/controls/ConstraintCollection.h"
#include "users/UserType.h"
#include "users/settings/SettingsValueEnums.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class BackForwardListItem;
class ProgressView;
class Timer;
class View;
}

namespace vu {

class BrowserTabView;
class BrowserToolbar;
class ScrollbarControl;
class SuggestionsTextField;
class TabButton;
class TabsToolbar;
class ToolbarElement;
class User;
class ViewController;
class WebURL;

// How a pane opens a new tab; unset choices follow the user's settings.
struct NewTabOptions {
    std::optional<std::string> title;
    // Unset: the user's "openTabInBackground".
    std::optional<bool> background;
    bool isPrivate { false };
    bool isPinned { false };
    // Unset: the user's "openDelayedBackgroundTabs".
    std::optional<bool> delayed;
    // A delayed tab that waits for the person even when shown (its page asked in a loop).
    bool waitsForPerson { false };
    std::optional<platform::Data> state;
    // A given id marks a tab that is being restored.
    std::optional<std::string> id;
    std::optional<std::string> html;
    std::optional<platform::URLRequest> request;
};

// One browser pane of a window: its tabs, its bars and tab strip, and every command a person
// gives it. The window's root controller makes one per pane (two in twin mode), sets its user,
// window session and browser id and adds it as a child; the pane restores its tabs from the
// user's tab session once its view is loaded. Everything runs on the main loop.
//
// The class is spread over several files, one per concern: the life cycle here, the layout
// (BrowserViewControllerLayout.cpp), the tabs (BrowserViewControllerTabs.cpp), their restore
// and groups (BrowserViewControllerRestore.cpp), the active tab's bar state
// (BrowserViewControllerToolbarState.cpp), the bar and strip handlers
// (BrowserViewControllerHandlers.cpp), the command dispatcher, link opening, tab menu, twin
// panes, privacy shield and the window services each in their own.
class BrowserViewController : public platform::ViewController,
                              public WindowPane,
                              public BrowserTabController,
                              public AddressEntryPane {
public:
    using AutoFullscreenState = vu::AutoFullscreenState;

    // The default toolbar lists, used without a stored list and always without a user.
    static const std::vector<ToolbarItemType>& defaultTopToolbarItems(bool large);
    static const std::vector<ToolbarItemType>& defaultBottomToolbarItems(bool large);

    static constexpr double kMediaPlaybackTimeout = 2.0;
    static constexpr double kStatusBarAlpha = 0.7;
    static constexpr double kHiddenStatusBarTopOffset = -20;
    // Top, bottom and right: the edges whose system gestures wait while the home indicator hides.
    static constexpr int kDeferredScreenEdges = 13;

    // Made by the root controller's pane factory; the configuration gives the user, the window
    // session, the browser id (a new UUID without one), fullscreen and the twin index.
    static std::shared_ptr<BrowserViewController> make(const WindowPaneConfiguration&);
    // The factory the app installs in every root controller.
    static WindowPaneFactory paneFactory();

    BrowserViewController();
    ~BrowserViewController() override;

    // MARK: State
    const std::vector<std::shared_ptr<BrowserTabView>>& allTabs() const { return m_tabs; }
    int activeTabIdx() const { return m_activeTabIdx; }
    BrowserTabView* activeTab() const;
    bool isRestoringTabsNow() const { return m_isRestoringTabs; }
    bool tabsRestored() const { return m_tabsRestored; }
    bool isInitialized() const { return m_isInitialized; }
    const std::string& id() const { return m_id; }
    void setId(std::string id) { m_id = std::move(id); }
    void setSessionId(std::optional<std::string> id) { m_sessionId = std::move(id); }
    bool fullscreenMode() const { return m_fullscreenMode; }
    void setFullscreenMode(bool on) { m_fullscreenMode = on; }
    void setTwinIndex(int index) { m_twinIndex = index; }
    bool isKeyboardOpen() const { return m_keyboardIsOpen; }

    platform::View* tabContainer() const { return m_tabContainer.get(); }
    TabsToolbar* tabsBar() const { return m_tabsBar.get(); }
    platform::View* statusbarView() const { return m_statusbarView.get(); }
    platform::View* brightnessView() const { return m_brightnessView.get(); }
    platform::View* privacyShieldView() const { return m_privacyShieldView.get(); }
    platform::ProgressView* progressView() const { return m_progressView.get(); }
    platform::View* topToolbarView() const { return m_topToolbarView; }
    platform::View* bottomToolbarView() const { return m_bottomToolbarView; }
    ScrollbarControl* scrollbar() const { return m_scrollbar.get(); }
    const ConstraintCollection& constraints() const { return m_constraints; }

    // The parent when it is a window's root controller.
    BrowserWindowRoot* parentController() const;
    bool isInTwinMode() const;
    // The keyboard is open or an address entry is among the pane's own subviews.
    bool isTextEntryActive() const;
    // The first address entry among the pane's own subviews.
    SuggestionsTextField* addressTextField() const;
    // The pane as its tabs hold it: weakly.
    std::weak_ptr<BrowserViewController> weakPane();
    // After the settings of a user closed: its Wi-Fi transfer stops, its toolbars get back the
    // commands they must hold, and every window of that user (only) lays its panes out again.
    static void settingsDidClose(User&);

    // MARK: Life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willMoveToParent(platform::ViewController*) override;
    void viewWillTransitionToSize(platform::Size);
    bool canBecomeFirstResponder() const override { return true; }
    virtual void handleLocaleChange(const platform::Notification&);

    // MARK: Window layout
    void buildLayout() override;
    void relabelToolbarButtons();
    void updateFiltersButton() override;
    // Adds the constraints of one vertical group of bars and activates all recorded ones.
    void layoutToolbarGroup(const std::vector<platform::View*>&, bool pinTop, bool pinBottom, bool containerMode);

    // MARK: Status bar and home indicator
    bool hidesStatusBar() const;
    bool prefersStatusBarHidden() const override;
    bool prefersHomeIndicatorAutoHidden() const;
    // Raw edge set: 13 (top, bottom, right) when the home indicator hides, else 0.
    int preferredScreenEdgesDeferringSystemGestures() const;

    // MARK: Tabs
    std::shared_ptr<BrowserTabView> newTab(const std::optional<WebURL>&, NewTabOptions = {});
    std::shared_ptr<BrowserTabView> newTabForPopup(platform::WebViewConfiguration, bool isPrivate);
    void activateTab(int index);
    void closeTab(int index, bool updateCount, bool addToHistory, bool keepEmpty);
    void saveTabs() override;
    void saveTab(BrowserTabView&) override;
    void updateTabCount(bool animated) override;
    virtual void handleTabsWereClosed(const platform::Notification&);
    // Asks every tab's web view whether it plays media; answers (here, elsewhere) once all have
    // answered or after 2 s.
    void requestMediaPlaybackStates(int index, std::function<void(bool playingHere, bool playingElsewhere)>);
    void openTabContextMenu(int index, platform::View* sender);
    // Wires the tab's eight callbacks to the bars and refreshes them for it.
    void connectTab(BrowserTabView&);
    // Tears down every tab and opens one per session record (one default tab for none).
    void replaceTabs(const platform::Array& records);
    // The home page address of the user's settings (the product's page without a setting).
    std::string homePageAddress() const;
    // What a new tab shows for the start page.
    std::optional<WebURL> startPageAddress() const;
    // Opens the newest entry of the closed-tab history in the foreground and removes the entry;
    // false when there is none.
    bool reopenLastClosedTab();
    // Puts a tab that is not private and has an address into the closed-tab history.
    void recordClosedTab(const BrowserTabView&);
    // The buttons of that command in the top bar, then the bottom bar.
    std::vector<ToolbarElement*> toolbarButtons(ToolbarItemType) const;

    // MARK: Tab restore and groups
    void restoreTabs(bool fromLaunch) override;
    void switchTabGroup(const std::string& group) override;
    virtual void restoreTabsFromSession(const platform::Notification&);
    // The group the pane shows: the session record's "group", else the standard group.
    std::string currentGroup() const;

    // MARK: Toolbar state of the active tab
    void updateToolbarButtons();
    void updateNavigationButtons();
    void connectActiveTab();
    void updateTwinButtons();
    void updateProgress(bool isLoading, double progress);
    // The pane's own progress bar along its top edge, for a layout without address field.
    void showProgressBar(bool show, double progress);
    void downloadProgressUpdate(const platform::Notification&);
    void brightnessChanged(const platform::Notification&);

    // MARK: Tab strip and bar handlers
    // The handlers of the bars and the tab strip; each holds the pane weakly.
    std::function<void(ToolbarElement&, platform::View&, bool, const std::optional<platform::Dictionary>&,
        std::optional<platform::Point>, bool)>
    toolbarSelectHandler();
    std::function<void(TabButton&, int, bool)> tabSelectHandler();
    std::function<void(bool)> tabAddHandler();
    std::function<void(int, int)> tabMoveHandler();
    std::function<void(int)> tabCloseHandler();
    std::function<void(platform::View&, bool)> tabGroupHandler();

    // MARK: BrowserPane
    User* user() const override { return m_user; }
    std::vector<BrowserTabView*> tabs() const override;
    int activeTabIndex() const override { return m_activeTabIdx; }
    void performAction(ToolbarItemType) override;
    bool isFullscreenMode() const override { return m_fullscreenMode; }
    CommandTab* activeCommandTab() const override;
    std::optional<std::string> sessionId() const override { return m_sessionId; }
    std::string browserId() const override { return m_id; }
    std::vector<SessionTab*> sessionTabs() const override;
    void closeTabInGroup(std::optional<int> index, std::optional<int> keep, std::optional<std::string> group) override;
    void moveTabInGroup(int from, int to, const std::string& group) override;
    void activateTabInGroup(int index, const std::string& group) override;
    void addTabInGroup(std::optional<std::string> url, std::optional<std::string> title, bool isPrivate,
        const std::string& group) override;
    void pinTabInGroup(bool pinned, int index, const std::string& group) override;
    void addTabToGroup(int index, std::optional<std::string> sourceGroup, std::optional<std::string> targetGroup) override;
    // Serves both the pane's and the tab's interface: a level of 0 to 1 (1000 from the setting).
    void updateBrightnessOverlay(double level, bool fromSetting) override;
    void saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image>,
        const std::string& fileExtension, ToolbarItemType saveCommand, std::shared_ptr<platform::View> source) override;

    // MARK: ShellPane
    platform::ViewController& viewController() override { return *this; }
    int twinIndex() const override { return m_twinIndex; }
    bool hasPrivacyShield() const override { return m_privacyShieldView != nullptr; }
    std::vector<ShellTab*> shellTabs() const override;
    void performAction(ToolbarItemType, std::optional<platform::URL>, std::optional<URLDestionation>) override;
    void openURL(const WebURL&) override;
    void confirmDownload(const platform::URL&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, bool alwaysAsk) override;
    void activateTabWithURL(std::string_view) override;
    void newTab(const std::optional<WebURL>&, const PaneNewTab&) override;
    void tearDown() override;

    // MARK: WindowPane
    void setUser(User*) override;
    bool isRestoringTabs() const override { return m_isRestoringTabs; }
    void removeAllTabs() override;
    void makePrivacyShield(bool force) override;
    void showPrivacyShield() override;
    void focusActiveTab() override;
    void windowAppearanceDidChange() override;

    // MARK: BrowserTabController
    platform::ViewController* presentingViewController() override { return this; }
    bool isCovered() const override { return m_privacyShieldView != nullptr; }
    void openURL(const WebURL&, std::optional<bool> isPrivate) override;
    void performAction(ToolbarItemType, TabActionArguments) override;
    void performLinkAction(ToolbarItemType, std::optional<platform::URL> link, std::optional<platform::URL> image,
        std::optional<platform::URL> video, std::optional<platform::Point> anchor, std::optional<bool> isPrivate,
        std::optional<std::string> buttonPath) override;
    void confirmDownload(const platform::URL&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, std::optional<bool> ask, bool skipConfirmation, BrowserTabView*) override;
    AutoFullscreenState autoFullScreenScrollMode() const override { return m_autoFullScreenScrollMode; }
    void setAutoFullScreenScrollMode(AutoFullscreenState state) override { m_autoFullScreenScrollMode = state; }
    // What the page's touches, menus and pulls ask (BrowserViewControllerPageInteraction.cpp; the
    // tabs, the active index, activating a tab, the tab count, the pull settings and saving an
    // image are the pane's own operations above and below).
    bool keyboardIsOpen() const override { return m_keyboardIsOpen; }
    bool isAddressEntryShown() const override;
    void newTab(bool inBackground) override;
    platform::View* scrollbarControl() const override;

    // MARK: AddressEntryPane
    BrowserToolbar* topToolbar() const override { return m_topToolbar.get(); }
    BrowserToolbar* bottomToolbar() const override { return m_bottomToolbar.get(); }
    bool isActiveTabPrivate() const override;
    ItemsCollection::Suggestions matchingOpenTabs(
        std::string_view text, int maxEntries, bool matchAddress, bool matchTitle) override;

    // MARK: Command dispatcher
    // Performs one command of the command set: the button's or item's own command when none is
    // given. Every user command of the pane ends here.
    void performAction(ToolbarElement* button, std::optional<ToolbarItemType>, TabActionArguments);
    // Opens an address by its destination (`performAction`'s link commands, the tabs and the
    // outside openings all end here). A pinned active tab keeps its site: addresses of other
    // sites open beside it. `source` and `location` anchor what points at something (the QR
    // code, the bookmark editor); a new tab is private only when `isPrivate` says so.
    void openURL(WebURL, platform::View* source, std::optional<platform::Point> location, std::optional<bool> isPrivate);

    // MARK: Tab-group handlers
    // Stores the pane's tabs in the tab session, or drops them when the user does not reopen
    // tabs at launch.
    void saveSession();

    // MARK: Tab context menu
    void showTabContextMenu(bool playingHere, bool playingElsewhere, std::shared_ptr<BrowserTabView>, int pinnedCount,
        platform::View* sender, int index);
    void performTabContextMenuEntry(const platform::Dictionary& row, std::weak_ptr<BrowserViewController>, int index,
        std::shared_ptr<BrowserTabView>, std::shared_ptr<platform::View> anchor);
    void setTabPinned(BrowserTabView&, bool pinned);
    // Pauses the media of one tab, or of every tab but the one to spare.
    void pauseMediaPlayback(BrowserTabView* tab, BrowserTabView* spare);

private:
    // Stores the records of the tabs at the two positions (one when they are the same).
    void saveTabsAt(int first, int second);
    // Command dispatcher, link opening and tab menu steps.
    struct CommandCall;
    void performCommand(ToolbarItemType, CommandCall&);
    void performItem(const platform::Dictionary& item, ToolbarItemType, CommandCall&);
    bool presentPanel(ToolbarItemType, CommandCall&);
    std::shared_ptr<platform::View> commandAnchor(ToolbarItemType, platform::View* sourceView, platform::View* sender);
    std::optional<platform::URL> resolvedAddress(const std::optional<platform::URL>&) const;
    void openAddress(const std::optional<platform::URL>&, URLDestionation, CommandCall&, bool withAnchor = true);
    void presentAddressEntry(bool searchOnly, CommandCall&);
    void presentBookmarkMenu(const platform::Dictionary& item, bool isFolder, CommandCall&);
    void toggleSetting(std::string_view key);
    void changeTextSize(int (*step)(int));
    void openInOtherApp(ToolbarItemType, const std::optional<platform::URL>&);
    void showQRCode(const platform::URL&, platform::View& source, std::optional<platform::Point> location);
    void askWhereToOpen(WebURL);
    void editBookmark(const std::string& bookmarkId, platform::View& source);
    void presentTabMenu(std::vector<platform::Dictionary> rows, int index, std::shared_ptr<BrowserTabView>,
        std::shared_ptr<platform::View> anchor);
    void chooseGroupForTab(int index, std::shared_ptr<platform::View> anchor);
    void shareTabAddresses(std::vector<std::string> addresses, std::shared_ptr<platform::View> anchor);

public:

    // MARK: Privacy shield and dimming
    void fadeOutPrivacyShield();
    // Whether another pane of the window, of the same user, is covered by its shield.
    bool isBesideACoveredPaneOfItsUser() const;
    // Asks the user to authenticate for the app over the presenter; without a user or window
    // the answer is "authenticated" at once. The completion holds the pane weakly.
    void authenticateOnReturn(platform::ViewController* presenter, std::function<void(AuthenticationResult)>);

    // MARK: Twin panes and fullscreen
    void toggleFullscreenMode();
    // The desktop's fullscreen key: fullscreen mode, and the window fills the screen too; the
    // key again leaves both.
    void toggleScreenFullscreen();
    // Switches twin mode: off removes the other pane (its tabs go to the closed-tab history and
    // leave the window session), an arrangement of two panes is applied, and a one-pane window
    // gets its second pane. The mode and ratio are stored for the user.
    void setTwinMode(TwinBrowserMode, TwinBrowserAspectRatio);
    void toggleTwinMode();
    void swapTwinPanes();
    void setFullscreen(bool);
    // The other pane of the window; a window with one pane and a user gets its second pane now.
    // Nothing outside a window's root controller.
    BrowserViewController* twinBrowserController();

    // MARK: Toolbar button lookup
    // The walks of ToolbarButtonLookup.h over this pane's toolbars.
    void findToolbarButton(std::optional<ToolbarItemType>, bool firstOnly, ToolbarElement*& button) const;
    void setToolbarButtonsHidden(std::optional<ToolbarItemType>, bool firstOnly, bool hidden);

    // MARK: Window services
    void updatePinTabButtons();
    void updatePrivateModeButtons();
    void updateDarkModeButtons();
    void updateStatusBarView();
    void applyPullGestureSettings() override;
    void applyOrientationFullscreen();
    void animateBackgroundTabOpening(int position);
    // The page scrolled by `delta` (positive: towards its top) to `offset` of `contentHeight`;
    // (0, -10000000, -1) ends a drag.
    void updateAutoFullscreen(double delta, double offset, double contentHeight) override;
    // Moves the top and bottom bars out by the fraction (0 ... 1) of their heights.
    void setToolbarsOffset(double fraction, double topHeight, double bottomHeight, bool layOutNow);
    void updateScrollbar();
    // Where the new-tab indicator flies: the strip's new-tab button (beside the active tab's
    // button for a position other than the end), else a bar's tabs, address or settings button.
    platform::Rect newTabIndicatorTarget(int position, BrowserTabView& activeTab);

    // Downloads: asks as the flag (else the setting) says, then starts the download.
    void askDownloadName(const platform::URL&, std::optional<std::string> fileName, std::optional<platform::URL> referrer,
        BrowserTabView*);
    void startDownload(const platform::URL&, const std::optional<std::string>& fileName,
        const std::optional<platform::URL>& referrer, BrowserTabView*);
    // Every cookie of the store the active tab (else the user) browses with.
    void getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)>);
    // Only the cookies a request to the address carries.
    void cookiesForDownload(const platform::URL&, std::function<void(std::vector<platform::HTTPCookie>)>);

    // Screenshots, saved pages, PDFs, resources and photos.
    void saveScreenshot(const std::optional<platform::URL>& page, ToolbarItemType);
    void takeScreenshot(BrowserTabView&, const ScreenshotOptions&, const std::optional<platform::URL>& page,
        ToolbarItemType);
    void saveImageToAlbum(const std::shared_ptr<platform::Image>&, std::string_view fileExtension);
    void savePage(const std::optional<platform::URL>& page, ToolbarItemType);
    void savePDF(const std::optional<platform::URL>& page, ToolbarItemType);
    void saveDisplayedResource(const std::optional<platform::URL>& page, ToolbarItemType);
    void saveLoadedResource(const std::optional<platform::URL>& page, FetchSummary, const std::optional<std::string>& mimeType,
        ToolbarItemType);
    // Stores the data where the command says: WebDAV, Dropbox, the downloads or the share sheet.
    void saveFile(const std::optional<platform::URL>& source, std::optional<platform::Data>,
        std::optional<std::string> fileName, const std::string& fileExtension, ToolbarItemType, platform::View* anchor);
    void notifyExportResult(std::string_view title, std::optional<std::string> errorText);
    void fetchPhotoWithCookies(const platform::URL& imageURL, ToolbarItemType, platform::View* anchor);
    // The QR code scanner at the anchor, on the picture when there is one; an address read opens.
    void openQRCodeScanner(platform::View* anchor, std::shared_ptr<platform::Image> image);
    void savePhotoFile(const std::optional<platform::URL>& fileURL, ToolbarItemType, const platform::URL& imageURL,
        platform::View* anchor);

    // Sharing.
    void sharePage(const platform::URL&, BrowserTabView*, platform::View* source);
    void sharePageByMail(const platform::URL&, BrowserTabView*);
    void sharePageByMessage(const platform::URL&, BrowserTabView*);
    void presentShareItems(std::vector<ShareSheetItem>, platform::View* source, std::optional<SharedFile> pdf);
    void mailPage(const std::optional<std::string>& subject, const std::string& body,
        const std::shared_ptr<platform::Image>&);

    // The open tabs for the export and the Wi-Fi transfer server, and imported tab lists.
    std::optional<platform::Data> openTabsList() const override;
    std::string openTabsHTML() const override;
    bool restoreTabsFromFile(const std::optional<platform::Data>&, bool merge) override;

    // Keyboard shortcuts and, with access-key support on, the page's access keys: none while a
    // text field or the page takes the keys, none while another screen is shown over the pane.
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;
    void performKeyCommand(const platform::Value& propertyList);
    // Becomes the window's first responder when nothing else is, so that keys reach the pane.
    void takeUnclaimedKeys();
    void performCommandWithParameter(const std::string& text, ToolbarItemType);

    // The commands the window's services perform, as the dispatcher hands them over.
    void performWindowServiceCommand(ToolbarItemType, BrowserTabView*, const std::optional<platform::URL>& address,
        platform::View* anchor, std::optional<platform::Point> location);
    // The bookmark editor for a new bookmark of the address (the tab's page without one), or for a
    // new folder of every tab's page, as a popover from the anchor.
    void proposeBookmark(bool allTabs, BrowserTabView*, const std::optional<platform::URL>& address, platform::View* anchor);
    // The active tab's back or forward list as a menu at the anchor; a chosen page is shown in the
    // pane's active tab.
    void showBackForwardMenu(bool isBackHistory, platform::View* anchor);
    void goToBackForwardItem(const platform::BackForwardListItem&);
    // The menu of dark-mode looks for the page's site, marking the one that applies.
    void chooseDarkMode(BrowserTabView&, platform::View& anchor, std::optional<platform::Point> location);
    // A link filed in a tab group the person picks: a popup at the location, else a choice sheet.
    void chooseTabGroup(const platform::URL& link, bool foreground, platform::View* anchor,
        std::optional<platform::Point> location, bool isPrivate);
    // -1 the standard tabs, -2 a new group named on the spot, else the group's index.
    void tabGroupChosen(const platform::URL& link, bool foreground, bool isPrivate, int index);
    void openURLInTabGroup(int index, const platform::URL& link, bool foreground, bool isPrivate);
    // A postal address of the page: a vCard in the downloads, or its map page in a new tab.
    void performAddressAction(const std::string& address, ToolbarItemType);
    void confirmHomepage(const platform::URL& page);
    // The button the page element describes is clicked by itself from now on, on the active tab's
    // page or on its whole domain, as the person chooses.
    void chooseAutoClickScope(const std::string& element);
    void addAutoClickElement(std::optional<int> choice, const std::string& element);
    void addSearchEngineOfPage(BrowserTabView&);
    void addPageToReadingList(BrowserTabView&);
    void openSourceCode(BrowserTabView&);
    void askForTabGroupFromTabs();
    void confirmSceneSessionDeletion();
    void confirmLogout();
    // The settings window for the pane's user and login session.
    void openSettings();
    // The reverse image search of a picture the person picks.
    void pickPhotoForImageSearch();
    void openImageSearchTab(const platform::Image&);
    // Three tries to authenticate the user on return; the third failure or a cancel logs out.
    void unlockOnReturn(platform::ViewController* presenter);

    // The keyboard and the form-fill buttons: "keyboard open" while the pane's window reports a
    // keyboard; the buttons float over the page's field by the user's placement.
    void observeKeyboardNotifications();
    void keyboardWillShow(const platform::Notification&);
    void keyboardWillHide(const platform::Notification&);
    void keyboardFrameChanged(const platform::Notification&);
    void showFormFillPanel(const platform::Notification&);
    void removeFormFillPanel();
    platform::View& formFillAccessoryView();
    platform::View* formFillPanel() const { return m_formFillAccessoryViewPanel.get(); }
    void positionFormFillPanel();
    void moveFormFillPanel(FormFillPanel::Swipe);
    void performFormFillButton(int tag, platform::View* sender);
    void insertTextIntoActiveElement(BrowserTabView&, std::string_view text);

protected:
    // The platform web view's playing state, asked of one tab: answers "playing" or not.
    virtual void mediaPlaybackState(BrowserTabView&, std::function<void(bool playing)>);

private:
    // Window services.
    class AutoFullscreenClient;
    void savePageAs(const std::optional<platform::URL>& page, ToolbarItemType, std::string_view fileExtension);
    std::vector<OpenTabFacts> openTabFactsList() const;
    void lockOut();
    int formFillPanelPlacement() const;
    class ImageSearchPicker;
    std::shared_ptr<ImageSearchPicker> m_imageSearchPicker;

    void observeNotifications();
    void localeChangedNotification(const platform::Notification&);
    void settingsHaveChanged(const platform::Notification&);
    void tabsWereClosed(const platform::Notification&);
    void tabGroupHasChanged(const platform::Notification&);

    // Layout steps.
    bool isLargeLayout() const;
    bool isTablet() const;
    void buildLayoutForUser();
    void buildLayoutWithoutUser();
    void removeBars();
    void makeStatusBarView();
    std::vector<ToolbarItemType> toolbarItems(std::string_view key, bool large) const;
    std::shared_ptr<BrowserToolbar> makeToolbar(const std::vector<ToolbarItemType>&, bool fullscreenIcons,
        ToolbarPositionType, std::optional<bool> separator, std::optional<double> topOffset, bool withHandler);
    std::shared_ptr<TabsToolbar> makeTabsBar(bool withHandlers);
    // The room the bars take over the pages: in fullscreen the tab container fills the pane and
    // the bars lie over it, so the active tab's page is laid out clear of them. Bars that stand
    // beside the pages, and bars whose commands are hidden, take none.
    platform::EdgeInsets pageInsetsUnderBars() const;
    void updatePageInsets();

    // What the active tab's handlers show.
    void showAddress(const std::optional<platform::URL>&);
    void showServerTrust(bool isSecure);
    void showNavigationState(bool canGoBack, bool canGoForward);
    void pageLoadDidFinish();


    // Tab steps.
    void placeNewTab(const std::shared_ptr<BrowserTabView>&, bool isLinkOpening);
    std::optional<WebURL> defaultTabAddress(bool& opensAddressEntry) const;
    // Restore steps: a record's address moved onto the user's folders, a record opened as a tab,
    // and the records of the group the pane shows (true when they are the open tabs already).
    std::optional<WebURL> addressOfRecord(const platform::Dictionary&) const;
    void openRecord(const platform::Dictionary&, const std::optional<WebURL>&);
    bool restoreRecords(int earlierTabs);
    // The window session id as the tab session takes it.
    std::optional<std::string_view> sessionKey() const;
    std::shared_ptr<BrowserTabController> tabController();

    // MARK: Stored state, in the order the pane keeps it.
    std::shared_ptr<BrowserToolbar> m_topToolbar;
    std::shared_ptr<TabsToolbar> m_tabsBar;
    std::shared_ptr<platform::View> m_tabContainer;
    std::shared_ptr<platform::View> m_brightnessView;
    std::shared_ptr<BrowserToolbar> m_bottomToolbar;
    std::shared_ptr<platform::View> m_statusbarView;
    ConstraintCollection m_constraints;
    std::shared_ptr<platform::ProgressView> m_progressView;
    int m_activeTabIdx { -1 };
    bool m_isRestoringTabs { false };
    bool m_keyboardIsOpen { false };
    std::optional<std::pair<double, bool>> m_autoscrollDelta;
    int m_twinIndex { 1 };
    std::shared_ptr<platform::View> m_formFillAccessoryView;
    std::shared_ptr<platform::View> m_formFillAccessoryViewPanel;
    double m_keyboardTopBorder { 0 };
    std::shared_ptr<platform::View> m_privacyShieldView;
    platform::View* m_topToolbarView { nullptr };
    platform::View* m_bottomToolbarView { nullptr };
    bool m_isInitialized { false };
    bool m_tabsRestored { false };
    // Taken out of its window (a window that builds its panes again): it makes no tab any more.
    bool m_hasLeftWindow { false };
    AutoFullscreenState m_autoFullScreenScrollMode { AutoFullscreenState::off };
    std::shared_ptr<ScrollbarControl> m_scrollbar;
    std::vector<std::shared_ptr<BrowserTabView>> m_tabs;
    std::optional<std::string> m_sessionId;
    User* m_user { nullptr };
    std::string m_id;
    bool m_fullscreenMode { false };
    // Fullscreen mode entered by the desktop's key: the window fills the screen while the pane
    // has the focus. Leaving fullscreen mode, however, gives the window back its place.
    bool m_fillsScreen { false };
    void showFullscreenInWindow();

    std::vector<std::unique_ptr<platform::ObserverToken>> m_observers;
    struct MediaPlaybackQuery;
    std::vector<std::shared_ptr<MediaPlaybackQuery>> m_mediaPlaybackQueries;
};

} // namespace vu
