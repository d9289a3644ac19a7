#pragma once

#include "ui/shell/AutorunScript.h"
#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Geometry.h"
#include "platform/foundation/Value.h"
#include "users/settings/SettingsValueEnums.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Download;
class Image;
class View;
class URLResponse;
class ViewController;
class WebViewConfiguration;
}

namespace vu {

class BrowserTabView;
class User;

// How the install of a module file ended: installed, refused (no module, or one the user may not
// have), or cancelled by the person.
enum class ModuleInstallOutcome { installed, failed, cancelled };

// What a tab and its pane ask of the subsystems built after them: content filtering, site rules,
// the download engine, bookmarks and history, the start page and the accounts. One object answers for the whole process,
// installed once at start; each subsystem answers its own group when it lands. The answers here
// are those of an app without that subsystem: no rule lists, no scripts, no history, the engine's
// own download decision.
class TabServices {
public:
    virtual ~TabServices() = default;

    // The installed services (borrowed), else these answers.
    static TabServices& current();
    static void setCurrent(TabServices*);

    // Content filtering. Puts the content rule lists the page needs on the tab's web view and
    // calls the completion on the main loop with the hash naming that set.
    virtual void ruleListsForPage(BrowserTabView&, bool /*applyFilters*/, bool /*mustLoadImages*/,
        std::function<void(std::string)> completion)
    {
        completion({});
    }
    // 0: no exception filter matches; 1: one that blocks; 2: one that allows. Answered on the
    // main loop, at once when the user's filters are read, else once they are.
    virtual void exceptionDecisionForURL(User&, const platform::URL&, std::function<void(int)> completion)
    {
        completion(0);
    }
    virtual std::optional<std::vector<std::string>> scriptFiltersForURL(User&, const platform::URL&) { return std::nullopt; }
    virtual void applyProceduralFilters(BrowserTabView&) { }
    // The address rewritten by the user's rules for the occasion (1 loading, 2 copying); nothing
    // when no rule changed it.
    virtual std::optional<platform::URL> rewriteURL(User&, const platform::URL&, int /*occasion*/) { return std::nullopt; }
    // Whether an enabled rule set of that occasion (0 every occasion) matches the address.
    virtual bool hasRewriteRules(User&, const platform::URL&, int /*occasion*/) { return false; }

    // Filter lists that pages offer. Whether the file is a filter list the engine reads.
    virtual bool isFilterListFile(const platform::URL&) { return false; }
    // Subscribes the user to the list under the title, showing the engine's progress over the
    // presenter; the completion tells whether the list was added (the engine reports failures).
    virtual void downloadFilterList(User&, const platform::URL&, const std::string& /*title*/, platform::ViewController*,
        std::function<void(bool)> completion)
    {
        completion(false);
    }
    // Imports a filter list's contents under its file name; the completion gets the engine's
    // error, nothing on success.
    virtual void importFilters(User&, const platform::Data&, const std::string& /*name*/,
        std::function<void(std::optional<std::string>)> completion)
    {
        completion(std::string());
    }

    // Site rules, user scripts and modules.
    // Installs a module file that a link offered (downloaded to `file` from `source`), after the
    // person agreed to what the module is and does.
    virtual void installModule(User&, const platform::URL& /*file*/, const platform::URL& /*source*/,
        platform::ViewController* /*presenter*/, std::function<void(ModuleInstallOutcome)> completion)
    {
        completion(ModuleInstallOutcome::failed);
    }
    virtual std::optional<std::vector<std::string>> customScriptsForURL(User&, const platform::URL&) { return std::nullopt; }
    virtual std::optional<std::string> darkModeScript(User&, const platform::URL&) { return std::nullopt; }
    // The dark-mode looks a page can be given, in menu order (none without the site rules), the
    // one that applies to the page, and a look chosen for the page's site.
    virtual std::vector<std::string> darkModeTitles() { return {}; }
    virtual int darkModeForURL(User&, const platform::URL&) { return 0; }
    virtual void setDarkModeForURL(User&, int /*mode*/, const platform::URL&) { }
    virtual std::vector<AutorunScript> autorunScripts(User&) { return {}; }
    // Fills the saved login form that matches the tab's page; a silent fill (after a load) tells
    // nothing when there is none.
    virtual void fillForm(BrowserTabView&, platform::ViewController* /*presenter*/, bool /*silent*/) { }
    // The QR code screen of a text, made but not shown; the save handler gets the code's image and
    // the save command the person chose. Nothing without the screen.
    virtual std::shared_ptr<platform::ViewController> makeQRCodeGenerator(User&, const std::string& /*text*/,
        std::function<void(std::shared_ptr<platform::Image>, ToolbarItemType)> /*saveHandler*/)
    {
        return nullptr;
    }
    // Shows a translation in a popover at the point of the source view, where the person may
    // pick another language (the handler gets its code).
    virtual void showTranslation(const std::string& /*text*/, const std::string& /*languageCode*/,
        platform::ViewController& /*presenter*/, std::shared_ptr<platform::View> /*source*/, platform::Point,
        std::function<void(std::string)> /*languageChanged*/)
    {
    }
    // The script of the user's module with that id and the host patterns it runs on; nothing
    // for an unknown module or one without a script.
    virtual std::optional<AutorunScript> moduleScript(User&, std::string_view /*moduleId*/) { return std::nullopt; }
    // Reads the page's filled-in form and offers to store it.
    virtual void requestFormData(BrowserTabView&) { }
    // Sets the "imagebrowser" scheme's handler on the configuration, for the user (may be none).
    virtual void registerImageBrowserScheme(platform::WebViewConfiguration&, User*) { }

    // Download engine: the engine's flag, decided by the user's download rules; false when the
    // user may not download.
    virtual bool shouldDownloadResponse(User&, const std::optional<platform::URL>&, std::optional<bool> /*canShowMIMEType*/,
        const platform::URLResponse*, bool shouldDownload)
    {
        return shouldDownload;
    }
    // Tracks a download the web view started as one of the user's downloads.
    virtual void adoptWebViewDownload(User&, const std::shared_ptr<platform::Download>&) { }
    // Starts one of the user's downloads; the tab (may be none) gives its cookies and data store.
    virtual void downloadURL(User&, const platform::URL&, std::optional<std::string> /*fileName*/,
        std::optional<platform::URL> /*referrer*/, BrowserTabView*)
    {
    }

    // Bookmarks: opens the editor of the user's bookmark with that id, in its folder, as a
    // popover from the source over the presenter; the completion runs when the editor closes.
    // False when no bookmark has the id.
    virtual bool editBookmark(User&, std::string_view /*bookmarkId*/, platform::View& /*source*/,
        platform::ViewController& /*presenter*/, std::function<void()> /*completion*/)
    {
        return false;
    }

    // History.
    virtual void addVisit(User&, const platform::URL&, const std::string& /*title*/) { }
    virtual void addSearchTerm(User&, const std::string&) { }
    // The most recent search term; nothing when the history is empty.
    virtual std::optional<std::string> latestSearchTerm(User&) { return std::nullopt; }

    // Start page: its schemes on a configuration, and the tile snapshot of a loaded page.
    virtual void registerQuickstarterSchemes(platform::WebViewConfiguration&, User*) { }
    virtual void updateTileSnapshot(BrowserTabView&) { }
    // Adds the tab's page to the start page, asking the user over the presenter where needed.
    virtual void addToQuickstarter(BrowserTabView&, platform::ViewController& /*presenter*/) { }

    // Element hiding (site rules): the paths of the elements hidden on the page, nothing when no
    // rule applies; a new rule for the page or its whole site (a missing path is ignored); the
    // rules that match the page removed.
    virtual std::optional<std::vector<std::string>> hiddenElementPaths(User&, const platform::URL&) { return std::nullopt; }
    virtual void addHiddenElement(User&, const std::optional<std::string>& /*path*/, const platform::URL&, HideElementType) { }
    virtual void removeHiddenElements(User&, const platform::URL&) { }
    // Content filtering: the panel where the person picks how far around the touched element to
    // hide (`count` levels) and for which scope. `select` previews a level; `finished` gets the
    // scope (off: cancelled) and the level. Nothing when it cannot be made.
    struct HideElementPanelHandlers {
        std::function<void(int level)> select;
        std::function<void(HideElementType scope, int level)> finished;
    };
    virtual std::shared_ptr<platform::ViewController> makeHideElementSelectionController(
        int /*value*/, int /*count*/, HideElementType, HideElementPanelHandlers)
    {
        return nullptr;
    }

    // Site rules: the user's favicon cache. The stored icon of the address and its age in
    // seconds (nothing when none can be read); storing replaces, none removes.
    virtual std::shared_ptr<platform::Image> favIcon(User&, const platform::URL&) { return nullptr; }
    virtual std::optional<double> favIconAge(User&, const platform::URL&) { return std::nullopt; }
    virtual void storeFavIcon(User&, const platform::URL&, const std::shared_ptr<platform::Image>&) { }

    // Accounts: the mail composer for a "mailto:" address; false when it cannot be shown.
    virtual bool composeMailTo(const platform::URL&, platform::ViewController*) { return false; }
};

} // namespace vu
