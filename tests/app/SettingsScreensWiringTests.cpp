// The settings screens' parts that the app installs at start, on the app's own objects: the help
// documents of the settings rows and the layout of a tab's printed pages.
#include "AppWiringTest.h"

#include "browser/tab/BrowserTabView.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/PrintPageRenderer.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/PrintRenderer.h"
#include "ui/editors/SettingsRows.h"
#include "users/Settings.h"

namespace vu::test {

TEST_F(AppWiringTest, ATabsPrintIsLaidOutByThePrintRendererOfItsUser)
{
    auto& ann = addCustomUser();
    // Both settings are stored before the tab prints. With header 3 and footer 1 the page shows
    // its number and the address, as the last check expects.
    ann.settings().setValue(platform::Value(std::int64_t(3)), "printHeader");
    ann.settings().setValue(platform::Value(std::int64_t(1)), "printFooter");
    auto tab = BrowserTabView::create(&ann, {}, {});
    tab->loadHTMLString("<title>Printed</title><p>x</p>", platform::URL::create("https://print.example/page"));
    // Loading has to finish first, because the printed address is that of the loaded page.
    settle();
    ASSERT_TRUE(tab->url()) << "the page loaded";

    tab->presentPrintController();
    // The headless backend keeps its print jobs in a list, so the job can be examined without a
    // printer. The reference cast throws if the tab uses another backend.
    auto& jobs = dynamic_cast<platform::HeadlessWebViewBackend&>(tab->webView()->backend()).printJobs();
    ASSERT_EQ(jobs.size(), 1U);
    auto* renderer = dynamic_cast<PrintRenderer*>(jobs.front().renderer.get());
    ASSERT_TRUE(renderer) << "the engine prints alone";
    // The printable area leaves 18 on every side: 612 - 2 * 18 = 576 and 792 - 2 * 18 = 756.
    renderer->setPaper({ 0, 0, 612, 792 }, { 18, 18, 576, 756 });
    platform::RecordingPrintTextCanvas canvas;
    // Pages are counted from zero here, so page 11 is printed as "- 12 -".
    renderer->drawPage(11, renderer->pageLayout(), canvas);
    std::vector<std::string> lines;
    for (const auto& line : canvas.lines)
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string> { "- 12 -", "https://print.example/page" }));
}

TEST_F(AppWiringTest, SettingsRowsOpenTheHelpDocuments)
{
    // Checks the registration by name alone; no document is opened.
    EXPECT_TRUE(SettingsRows::isScreenRegistered("DocumentViewController"));
}

} // namespace vu::test
