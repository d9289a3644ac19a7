#pragma once

#include "extensions/shared/AppIntents.h"
#include "app/Handoff.h"
#include "browser/window/WindowPane.h"
#include "commands/ToolbarItemType.h"
#include "ui/shell/BrowserPane.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Scene.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/ConstraintCollection.h"
#include "users/settings/SettingsValueEnums.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct Notification;
class ObserverToken;
class Timer;
} // namespace platform

namespace vu {

class User;

// The root controller of a window: it belongs to one user at a time (or to none while the user
// picker shows) and hosts one browser pane, or two side by side or one above the other (twin
// mode). It keeps the window's state in the scene's restoration activity, logs its user in and
// out of the window, and turns what reaches the window from outside (URLs, files, the clipboard,
// the share extension, widget tasks, quick actions, Handoff) into work for its current pane,
// queued until the window has a user.
class ViewController : public platform::ViewController,
                       public BrowserWindowRoot,
                       public HandoffWindow,
                       public WidgetTaskTarget {
public:
    // The restoration activity's type is the app's reverse-domain prefix followed by this.
    static constexpr std::string_view kWindowSceneActivitySuffix = ".windowscene";
    static constexpr std::string_view kActivityTitle = "Viduv Vidazi";
    // Local copies of handed-over files in the private temporary folder begin with this.
    static constexpr std::string_view kOpenURLCopyPrefix = "openurl.";
    // The notification identifier of a web address found on the clipboard: the prefix + this.
    static constexpr std::string_view kURLInPasteboardSuffix = ".urlinpasteboard";

    // A URL handed to the window, with the copy made of it when it is a file from outside.
    struct OpenURLEntry {
        platform::URL url;
        std::optional<std::filesystem::path> localCopy;
    };
    // A widget or App Intent task: an address to open or a shortcut id to run.
    struct WidgetTask {
        std::optional<std::string> address;
        std::optional<std::string> shortcutId;
    };
    // Imports a file the window was handed into the user's store of its kind, or offers it to the
    // downloads; the completion runs when the import is over. The export-import manager and the
    // downloads answer it when they land; while none is installed a file is not imported.
    class FileImporter {
    public:
        virtual ~FileImporter() = default;
        // Imports a file of a data kind ("certificates", "bookmarks", "quickstarter", ...).
        virtual void importData(User&, std::string_view kind, const std::filesystem::path& file,
            const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion) = 0;
        // Offers any other file to the user's downloads. `handedURL` is the address the file was
        // handed over at: the file itself, or the original of the copy in `file`.
        virtual void offerImportedFile(User&, const std::filesystem::path& file, const platform::URL& handedURL,
            const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion) = 0;

        static FileImporter* current();
        static void setCurrent(FileImporter*);
    };
    explicit ViewController(WindowPaneFactory);
    ~ViewController() override;

    User* user() const override { return m_user; }
    void setUser(User*);
    TwinBrowserAspectRatio twinAspectRatio() const { return m_twinAspectRatio; }
    TwinBrowserMode twinOrientation() const { return m_twinOrientation; }
    int twinFocusIndex() const { return m_twinFocusIndex; }
    bool isRestored() const { return m_isRestored; }

    // The panes in child order.
    std::vector<WindowPane*> panes() const;
    // The pane the window's commands go to: the one that is first responder, else the last.
    WindowPane* currentPane() const;
    std::vector<BrowserPane*> browserPanes() const override;
    BrowserPane* currentBrowserPane() const override;

    // Scene state.
    std::optional<std::string> sceneSessionId() const override;
    std::optional<platform::Dictionary> restorationUserInfo() const;
    std::optional<platform::UserActivity> stateRestorationActivity() const;
    static platform::UserActivity makeWindowSceneActivity();
    static std::string windowSceneActivityType();
    void restoreState(const platform::Dictionary& userInfo);

    // Panes.
    void setupBrowserControllers(User*);
    void removeBrowserControllers();
    void addBrowserController(std::shared_ptr<platform::ViewController> pane, TwinBrowserMode, TwinBrowserAspectRatio) override;
    // Takes a pane out of the window and lays the others out again.
    void detachPane(platform::ViewController&) override;
    void setTwinOrientation(TwinBrowserMode mode) override { m_twinOrientation = mode; }
    void setTwinAspectRatio(TwinBrowserAspectRatio ratio) override { m_twinAspectRatio = ratio; }
    void layoutBrowserControllers() override;
    TwinBrowserMode effectiveTwinOrientation(TwinBrowserMode) const;
    void focusOtherBrowserController() override;
    void swapBrowserControllers() override;
    WindowPane* otherBrowserController(const WindowPane&) const;
    bool isLoggedInForWindow(const User&) const;

    // Users of the window.
    void loginCurrentUser();
    void presentLogin();
    void loginChosenUser(User&);
    void saveWindowSession(User&);
    void updateSceneTitle() override;

    // Openings.
    void prepareForForeground();
    void applyOpenAtLaunch();
    void checkClipboardURL();
    void performDelayedActions();
    void readShareExtensionItem();
    void openDelayedURLs();
    void addWidgetTask(std::optional<std::string> address, std::optional<std::string> shortcutId) override;
    void performWidgetTasks(const std::vector<WidgetTask>&);
    void performCommand(ToolbarItemType, std::optional<platform::URL> = std::nullopt,
        std::optional<URLDestionation> = std::nullopt);
    std::optional<ToolbarItemType> delayedShortCutAction() const { return m_delayedShortCutAction; }
    void setDelayedShortCutAction(std::optional<ToolbarItemType> command) { m_delayedShortCutAction = command; }
    const std::optional<std::vector<OpenURLEntry>>& delayedOpenURLContexts() const { return m_delayedOpenURLContexts; }

    // Handoff: the window's browsing activity, brought up to date whenever a pane refreshes its
    // toolbar (only while this is the key window), and an activity handed to the window.
    void updateBrowsingActivity() override;
    const std::optional<platform::UserActivity>& browsingActivity() const { return m_browsingActivity; }
    void continueHandoff(const platform::UserActivity&);
    std::vector<ShellPane*> shellPanes() const override;
    void removeAllLayoutConstraints() override;
    void layoutPanes() override { layoutBrowserControllers(); }
    void removePane(ShellPane&) override;
    ShellPane* addPane(int twinIndex) override;
    void delayHandoffActivity(platform::UserActivity) override;

    // External URLs and files.
    void openURLContexts(const std::vector<platform::OpenURLContext>&);
    // An address handed over from outside, in the current pane: a new tab where the user's
    // settings for external addresses ask for one.
    void openExternalURL(WebURL);
    void removeOpenURLCopies();
    void processOpenURLContexts(std::vector<OpenURLEntry>);
    void importFile(const std::filesystem::path& file, const platform::URL& handedURL, std::function<void()> completion);

    // Privacy shields.
    void makePrivacyShields();
    void showPrivacyShields();

    // What the window asks of its root.
    bool prefersStatusBarHidden() const override;
    bool prefersHomeIndicatorAutoHidden() const;

    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    std::string sceneSubtitle() const;
    std::shared_ptr<platform::ViewController> makePane(const WindowPaneConfiguration&);
    // Whether the panes shown are the ones these ids and fullscreen flags describe.
    bool showsPanes(const std::vector<std::optional<std::string>>& ids, const std::vector<bool>& fullscreen,
        bool isKiosk) const;
    void placePanes(const std::vector<WindowPane*>&, bool vertical, double factor);
    void userLogout(const platform::Notification&);
    void userDeleted(const platform::Notification&);
    void openURLContext(std::shared_ptr<std::vector<OpenURLEntry>> remaining, User*);
    void scheduleAfter(double seconds, std::function<void(ViewController&)>);
    std::weak_ptr<ViewController> weakSelf();

    WindowPaneFactory m_paneFactory;
    User* m_user { nullptr };
    TwinBrowserAspectRatio m_twinAspectRatio { TwinBrowserAspectRatio::ratio11 };
    TwinBrowserMode m_twinOrientation { TwinBrowserMode::vertical };
    int m_twinFocusIndex { 0 };
    bool m_isRestored { false };
    ConstraintCollection m_layoutConstraints;
    std::optional<platform::UserActivity> m_delayedHandOffActivity;
    std::optional<platform::UserActivity> m_browsingActivity;
    std::optional<std::vector<OpenURLEntry>> m_delayedOpenURLContexts;
    std::optional<std::vector<WidgetTask>> m_delayedWidgetTasks;
    std::optional<ToolbarItemType> m_delayedShortCutAction;

    std::optional<platform::TraitCollection> m_lastTraitCollection;
    platform::Size m_placedSize;
    std::vector<std::unique_ptr<platform::ObserverToken>> m_observers;
    std::vector<std::unique_ptr<platform::Timer>> m_timers;
    // The entries still to open, while a chain of them runs.
    std::shared_ptr<std::vector<OpenURLEntry>> m_openingChain;
    // Local copies whose import has not finished: no clean-up deletes them.
    std::vector<std::filesystem::path> m_copiesInUse;
};

} // namespace vu
