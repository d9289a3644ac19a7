#pragma once

#include "ui/shell/TabServices.h"

namespace vu {

// The app's answers to what a tab and its pane ask of the subsystems built after them, installed
// once at start. Each subsystem answers its own group in a source file of its own
// (AppTabServicesFilters.cpp, AppTabServicesSiteRules.cpp, ...); a group not answered here yet
// answers as the base does, as an app without that subsystem would.
class AppTabServices : public TabServices {
public:
    // Content filtering: the user's filter engine puts the page's rule lists on the tab's web
    // view, decides by the exception groups, runs script lists and procedural filters, and takes
    // in the lists pages offer.
    void ruleListsForPage(
        BrowserTabView&, bool applyFilters, bool mustLoadImages, std::function<void(std::string)> completion) override;
    void exceptionDecisionForURL(User&, const platform::URL&, std::function<void(int)> completion) override;
    std::optional<std::vector<std::string>> scriptFiltersForURL(User&, const platform::URL&) override;
    void applyProceduralFilters(BrowserTabView&) override;
    bool isFilterListFile(const platform::URL&) override;
    void downloadFilterList(User&, const platform::URL&, const std::string& title, platform::ViewController* presenter,
        std::function<void(bool)> completion) override;
    void importFilters(User&, const platform::Data&, const std::string& name,
        std::function<void(std::optional<std::string>)> completion) override;

    // URL rewriting, cookie filters and the filter editors: the user's rewrite rule sets, and the
    // panel that picks the element to hide.
    std::optional<platform::URL> rewriteURL(User&, const platform::URL&, int occasion) override;
    bool hasRewriteRules(User&, const platform::URL&, int occasion) override;
    std::shared_ptr<platform::ViewController> makeHideElementSelectionController(
        int value, int count, HideElementType, HideElementPanelHandlers) override;

    // Site rules, user scripts and modules.
    void installModule(User&, const platform::URL& file, const platform::URL& source, platform::ViewController* presenter,
        std::function<void(ModuleInstallOutcome)> completion) override;
    std::optional<std::vector<std::string>> customScriptsForURL(User&, const platform::URL&) override;
    std::optional<std::string> darkModeScript(User&, const platform::URL&) override;
    std::vector<std::string> darkModeTitles() override;
    int darkModeForURL(User&, const platform::URL&) override;
    void setDarkModeForURL(User&, int mode, const platform::URL&) override;
    std::vector<AutorunScript> autorunScripts(User&) override;
    void fillForm(BrowserTabView&, platform::ViewController* presenter, bool silent) override;
    void requestFormData(BrowserTabView&) override;
    std::optional<AutorunScript> moduleScript(User&, std::string_view moduleId) override;
    std::shared_ptr<platform::ViewController> makeQRCodeGenerator(User&, const std::string& text,
        std::function<void(std::shared_ptr<platform::Image>, ToolbarItemType)> saveHandler) override;
    void showTranslation(const std::string& text, const std::string& languageCode, platform::ViewController& presenter,
        std::shared_ptr<platform::View> source, platform::Point, std::function<void(std::string)> languageChanged) override;
    void registerImageBrowserScheme(platform::WebViewConfiguration&, User*) override;
    std::optional<std::vector<std::string>> hiddenElementPaths(User&, const platform::URL&) override;
    void addHiddenElement(User&, const std::optional<std::string>& path, const platform::URL&, HideElementType) override;
    void removeHiddenElements(User&, const platform::URL&) override;
    std::shared_ptr<platform::Image> favIcon(User&, const platform::URL&) override;
    std::optional<double> favIconAge(User&, const platform::URL&) override;
    void storeFavIcon(User&, const platform::URL&, const std::shared_ptr<platform::Image>&) override;

    // The download engine: the user's download manager decides, adopts the web views'
    // downloads and starts downloads of addresses (link openings to "download").
    bool shouldDownloadResponse(User&, const std::optional<platform::URL>&, std::optional<bool> canShowMIMEType,
        const platform::URLResponse*, bool shouldDownload) override;
    void adoptWebViewDownload(User&, const std::shared_ptr<platform::Download>&) override;
    void downloadURL(User&, const platform::URL&, std::optional<std::string> fileName, std::optional<platform::URL> referrer,
        BrowserTabView*) override;

    // Bookmarks and history: the user's page history and search history.
    void addVisit(User&, const platform::URL&, const std::string& title) override;
    void addSearchTerm(User&, const std::string&) override;
    std::optional<std::string> latestSearchTerm(User&) override;
    // The bookmark editor of a bookmark by id, as a popover (AppTabServicesBookmarkEditor.cpp).
    bool editBookmark(User&, std::string_view bookmarkId, platform::View& source, platform::ViewController& presenter,
        std::function<void()> completion) override;

    // The start page: its schemes on every configuration, the snapshot of a tile whose page
    // loaded, and the tab's page added as a tile.
    void registerQuickstarterSchemes(platform::WebViewConfiguration&, User*) override;
    void updateTileSnapshot(BrowserTabView&) override;
    void addToQuickstarter(BrowserTabView&, platform::ViewController& presenter) override;

    // Accounts and mail: the app's mail controller composes the mails of "mailto:" links.
    bool composeMailTo(const platform::URL&, platform::ViewController*) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
