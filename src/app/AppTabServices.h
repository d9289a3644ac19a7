#pragma once

#include "browser/tab/TabServices.h"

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
    int exceptionDecisionForURL(User&, const platform::URL&) override;
    std::optional<std::vector<std::string>> scriptFiltersForURL(User&, const platform::URL&) override;
    void applyProceduralFilters(BrowserTabView&) override;
    bool isFilterListFile(const platform::URL&) override;
    void downloadFilterList(User&, const platform::URL&, const std::string& title, platform::ViewController* presenter,
        std::function<void(bool)> completion) override;
    void importFilters(User&, const platform::Data&, const std::string& name,
        std::function<void(std::optional<std::string>)> completion) override;

    // URL rewriting, cookie filters and the filter editors.

    // Site rules, user scripts and modules.

    // The download engine: the user's download manager decides, adopts the web views'
    // downloads and starts downloads of addresses (link openings to "download").
    bool shouldDownloadResponse(User&, const std::optional<platform::URL>&, std::optional<bool> canShowMIMEType,
        const platform::URLResponse*, bool shouldDownload) override;
    void adoptWebViewDownload(User&, const std::shared_ptr<platform::Download>&) override;
    void downloadURL(User&, const platform::URL&, std::optional<std::string> fileName, std::optional<platform::URL> referrer,
        BrowserTabView*) override;

    // Bookmarks and history.

    // The start page.

    // Accounts and mail.

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
