// The downloads browser as a person sees it through the GTK presenter.
#if VU_HAS_GTK_PRESENTER

#include "models/downloads/DownloadEngineTest.h"
#include "platform/ui/gtk/GTKPresenterTest.h"

#include "platform/ui/NavigationController.h"
#include "screens/downloads/DownloadCell.h"
#include "screens/downloads/DownloadManagerViewController.h"

namespace vu::test {

namespace {

// Drives the real GTK widgets over a downloads folder on disk. TearDown lets the presenter's
// fixture finish first, then drops the screen, and only then resets the shared managers and the
// app root the screen was built on.
class DownloadsOnGTK : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        // A skip raised in the base SetUp returns here rather than ending the test's setup, so
        // this check keeps the engine root from being installed for a skipped run.
        if (IsSkipped())
            return;
        installEngineRoot(m_root.path());
    }
    void TearDown() override
    {
        GTKPresenterTest::TearDown();
        m_screen.reset();
        UserManager::resetShared();
        BackgroundDownloadSession::resetShared();
        UserServices::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        LocaleManager::resetShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    // A label that is in the widget tree but not mapped counts as absent, so waiting on this
    // helper waits until the text is really on screen.
    GtkWidget* shownLabel(std::string_view text)
    {
        auto* label = findLabel(rootWidget(), text);
        return label && gtk_widget_get_mapped(label) ? label : nullptr;
    }

    TemporaryFolder m_root;
    std::shared_ptr<platform::ViewController> m_screen;
};

// A download the last quit stopped, read from the index at the next start: its row shows what had
// arrived of the whole and that it is stopped, with ▶ to go on.
TEST_F(DownloadsOnGTK, ADownloadTheQuitStoppedShowsWhatHadArrived)
{
    auto& admin = UserManager::shared().adminUser();
    auto folder = *admin.downloadsFolderURL();
    std::filesystem::create_directories(folder);
    // The sizes are bytes: 2 << 20 is 2097152 and 5 << 20 is 5242880, which the row shows as "2/5
    // MB".
    platform::Dictionary record { { "name", platform::Value("slow.bin") }, { "url", platform::Value("https://x.test/slow.bin") },
        { "resumeData", platform::Value(platform::Data { 1, 2, 3 }) }, { "finished", platform::Value(false) },
        { "isFolder", platform::Value(false) }, { "label", platform::Value(0) },
        { "currentSize", platform::Value(std::int64_t { 2 << 20 }) }, { "totalSize", platform::Value(std::int64_t { 5 << 20 }) } };
    // The index is on disk before the login and before the list is built, so the entry comes from
    // the file and not from a download started here.
    ASSERT_TRUE(platform::writePropertyListFile(folder / DownloadFolder::kIndexFileName, platform::Value(platform::Array { platform::Value(record) })));
    admin.loginExclusively("W");

    auto list = std::make_shared<DownloadManagerViewController>(&admin, std::nullopt, [] { });
    m_screen = std::make_shared<platform::NavigationController>(list);
    ASSERT_TRUE(show(m_screen));
    ASSERT_TRUE(settle([&] { return shownLabel("slow.bin"); })) << "the entry is listed";
    auto* cell = dynamic_cast<DownloadCell*>(list->tableView().visibleCells().at(0));
    ASSERT_TRUE(cell && cell->sizeLabel() && cell->statusLabel());
    EXPECT_EQ(cell->sizeLabel()->text(), "2/5 MB");
    ASSERT_TRUE(settle([&] { return shownLabel("2/5 MB") && shownLabel("Stopped"); })) << "what had arrived, stopped";
    ASSERT_TRUE(settleFrame());
    screen();
}

} // namespace

} // namespace vu::test

#endif
