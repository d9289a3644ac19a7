/*
 * Checks how a download row turns an entry's state into text, bar, button and icon, along with the
 * lookup of rule operators by stored value. The first three tests call plain functions on tables
 * of inputs, while the rest build an entry, wrap it in a cell and read the cell's subviews back. A
 * cell shows entry changes only after another update call, so tests that alter an entry or its
 * file update the cell again before checking. Taps and long presses come back through callbacks
 * that record into the fixture.
 */
#include "DownloadsScreenTest.h"

#include "screens/downloads/DownloadCell.h"
#include "screens/downloads/RuleOperators.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "foundation/storage/FileHelpers.h"
#include "support/SourcePaths.h"
#include "ui/tables/ColorLabelSelectionCell.h"

#include <set>

using namespace vu;

namespace {

struct SizeTextCase {
    double current;
    // Empty means the total is unknown, in which case the expected text holds a single number and
    // no slash.
    std::optional<double> total;
    bool isRunning;
    std::string expected;
};

TEST(DownloadCellText, SizesShareTheUnitOfTheLargerValue)
{
    // The larger value picks the unit for both numbers: 900 * 1024 bytes is about 0.88 MB, so it
    // prints as 0.9 beside 1.5 MB instead of as 900 KB. A running download keeps one decimal even
    // for whole numbers (1.0 KB), and otherwise a whole number drops it (0.5/2 KB). Plain bytes
    // have no decimal, and TB is the largest unit, so 2048 TB is not scaled further.
    const std::vector<SizeTextCase> cases {
        { 1023, std::nullopt, false, "1023 B" },
        { 1024, std::nullopt, false, "1 KB" },
        { 1024, std::nullopt, true, "1.0 KB" },
        { 512, 2048, true, "0.5/2.0 KB" },
        { 512, 2048, false, "0.5/2 KB" },
        { 900 * 1024, 1.5 * 1024 * 1024, true, "0.9/1.5 MB" },
        { 512 * 1024, std::nullopt, false, "512 KB" },
        { 2048.0 * 1024 * 1024 * 1024 * 1024, std::nullopt, false, "2048 TB" },
        { 0, std::nullopt, false, "0 B" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(DownloadCell::sizeText(row.current, row.total, row.isRunning), row.expected) << row.expected;
}

TEST(DownloadCellText, RemainingTimeInMinutesHoursOrDays)
{
    // Zero and negative times give no text at all. The format changes exactly at 3600 and 86400
    // seconds, hence the pairs on either side of each limit. From one day on the seconds are
    // dropped: 90061 is 86400 + 3600 + 60 + 1 and shows as 1d, 1h, 1m.
    const std::vector<std::pair<double, std::string>> cases {
        { 0, "" },
        { -3, "" },
        { 59, " (00:59)" },
        { 3599, " (59:59)" },
        { 3600, " (01:00:00)" },
        { 86399, " (23:59:59)" },
        { 86400, " (1d, 0h, 0m)" },
        { 90061, " (1d, 1h, 1m)" },
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(DownloadCell::remainingTimeText(seconds), expected) << seconds;
}

TEST(RuleOperators, TextAndSizeOperatorsAreFoundByTheirStoredValue)
{
    EXPECT_EQ(textRuleOperators().size(), 10u);
    // Positions are checked as well as presence, so reordering either operator list breaks this
    // test. A value belonging only to the other list must give no index.
    EXPECT_EQ(operatorChoiceIndex(textRuleOperators(), "="), 0u);
    EXPECT_EQ(operatorChoiceIndex(textRuleOperators(), "contains"), 8u);
    EXPECT_EQ(textRuleOperators()[9].title, "DoesntContain");
    EXPECT_EQ(operatorChoiceIndex(textRuleOperators(), ">"), std::nullopt) << "a size operator";
    EXPECT_EQ(operatorChoiceIndex(sizeRuleOperators(), ">"), 2u);
    EXPECT_EQ(operatorChoiceIndex(sizeRuleOperators(), "lastXDays"), std::nullopt);
}

class DownloadCellTest : public test::DownloadsScreenTest {
protected:
    std::shared_ptr<DownloadCell> filledCell(std::shared_ptr<Download> entry)
    {
        // Both callbacks capture the fixture, so a cell must not call them after the test has
        // ended. The immediate update(true) fills the views, which a newly made cell leaves
        // undone.
        auto cell = DownloadCell::make(
            std::move(entry), [this] { ++m_actions; }, [this](bool longPress) { m_selects.push_back(longPress); });
        cell->update(true);
        return cell;
    }
    int m_actions { 0 };
    // One element per selection callback, holding its longPress argument, so both the number of
    // calls and their kind can be checked.
    std::vector<bool> m_selects;
};

TEST_F(DownloadCellTest, AFinishedFileShowsItsSizeDateAndADisabledCheckmark)
{
    auto cell = filledCell(finishedFile("report.pdf", std::string(2048, 'x')));
    EXPECT_EQ(cell->label()->text(), "report.pdf");
    EXPECT_EQ(cell->sizeLabel()->text(), "2 KB");
    // Only the prefix is compared, since the text after the comma differs from run to run.
    EXPECT_TRUE(cell->statusLabel()->text()->starts_with(localizedString("DownloadFinished") + ", "));
    EXPECT_TRUE(cell->progressBar()->isHidden());
    EXPECT_FALSE(cell->startStopButton()->isEnabled());
    EXPECT_TRUE(cell->urlLabel()->text()->starts_with("file://")) << "a file without source shows its own address";
}

TEST_F(DownloadCellTest, AnErrorTextReplacesTheStatusText)
{
    auto entry = finishedFile("broken.bin");
    // The first argument is the error text. It has to be set before the cell is filled, because
    // the status is read during the fill.
    entry->finish("Connection lost", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto cell = filledCell(entry);
    EXPECT_TRUE(cell->statusLabel()->text()->starts_with("Connection lost")) << *cell->statusLabel()->text();
}

TEST_F(DownloadCellTest, AStoppedDownloadShowsItsSourceAndAPlayButton)
{
    auto entry = stoppedDownload("movie.mp4");
    auto cell = filledCell(entry);
    EXPECT_EQ(cell->urlLabel()->text(), "https://x.test/movie.mp4");
    EXPECT_EQ(cell->statusLabel()->text(), localizedString("DownloadStopped"));
    EXPECT_TRUE(cell->progressBar()->isHidden());
    EXPECT_TRUE(cell->startStopButton()->isEnabled());
}

TEST_F(DownloadCellTest, AnUnknownSizePulsesUntilTheFirstFractionArrives)
{
    // A total of -1 stands for an unknown size, with 1024 bytes already received.
    auto entry = runningDownload("big.iso", 1024, -1);
    auto cell = filledCell(entry);
    EXPECT_FALSE(cell->progressBar()->isHidden());
    EXPECT_TRUE(cell->statusLabel()->isHidden());
    EXPECT_EQ(cell->progressBar()->progress(), 1.0f);
    EXPECT_EQ(cell->progressBar()->progressTintColor(), platform::Color::systemRed()) << "the engine's download";
    ASSERT_TRUE(cell->isPulsing());
    std::set<double> alphas;
    // Each step moves the clock by one pulse interval and then drains the run loop so that the due
    // work runs. The small tolerance absorbs rounding at the 0.4 and 0.9 limits. Requiring more
    // than three distinct alphas rules out a bar that merely flips between two values.
    for (int tick = 0; tick < 10; ++tick) {
        advance(DownloadCell::kPulseInterval);
        platform::RunLoop::main().runUntilIdle();
        alphas.insert(cell->progressBar()->alpha());
        EXPECT_GE(cell->progressBar()->alpha(), 0.4 - 1e-9);
        EXPECT_LE(cell->progressBar()->alpha(), 0.9 + 1e-9);
    }
    EXPECT_GT(alphas.size(), 3u) << "the bar fades";

    // Once the total is known the fraction is 1024 / 4096 = 0.25. The pulse must also restore full
    // alpha when it stops, or the bar would stay at whatever faded value it had reached.
    entry->updateProgress(1024, 4096);
    cell->update(true);
    EXPECT_FALSE(cell->isPulsing());
    EXPECT_EQ(cell->progressBar()->alpha(), 1.0);
    EXPECT_FLOAT_EQ(cell->progressBar()->progress(), 0.25f);
    EXPECT_TRUE(cell->sizeLabel()->text()->starts_with("1.0/4.0 KB")) << *cell->sizeLabel()->text();

    auto starting = filledCell(runningDownload("small.iso", 0, 4096));
    EXPECT_FALSE(starting->isPulsing()) << "a known size that has not begun shows an empty bar";
    EXPECT_EQ(starting->progressBar()->progress(), 0.0f);
}

TEST_F(DownloadCellTest, AFolderRowShowsItsItemCount)
{
    auto music = subfolder("Music", { "a.mp3", "b.mp3" });
    // The count is what the subfolder's own index lists.
    DownloadFolder::open(&user(), root()->folderURL() / "Music", true)->markModified(false, true);
    // The cell is filled after the index has been refreshed, as the count is taken at fill time.
    auto cell = filledCell(music);
    EXPECT_EQ(cell->urlLabel()->text(), "(2)");
    EXPECT_FALSE(cell->startStopButton()) << "folder rows have no button";
    EXPECT_EQ(filledCell(subfolder("Empty"))->urlLabel()->text(), "(0)");
}

TEST_F(DownloadCellTest, TheButtonActsOnceUntilTheNextUpdateAndALongPressSelectsOnce)
{
    auto cell = filledCell(stoppedDownload("a.zip"));
    // The second tap comes before any update and must be ignored, otherwise one stopped download
    // would trigger the action twice. The next update makes the button usable again.
    cell->startStopButton()->tap();
    cell->startStopButton()->tap();
    EXPECT_EQ(m_actions, 1);
    cell->update(true);
    EXPECT_TRUE(cell->startStopButton()->isEnabled());

    // A borrowed pointer: the recognizer stays owned by the content view, so the cell has to
    // outlive its use here.
    platform::GestureRecognizer* press = nullptr;
    for (const auto& recognizer : cell->contentView().gestureRecognizers()) {
        if (recognizer->kind() == platform::GestureRecognizer::Kind::LongPress)
            press = recognizer.get();
    }
    ASSERT_TRUE(press);
    // One physical long press passes through these three states, yet only a single selection may
    // result. Reacting to every state would record three entries.
    for (auto state : { platform::GestureRecognizer::State::Began, platform::GestureRecognizer::State::Changed,
             platform::GestureRecognizer::State::Ended })
        press->recognize({ 5, 5 }, state);
    EXPECT_EQ(m_selects, std::vector<bool> { true });
}

TEST_F(DownloadCellTest, ACellOutsideTheTableDefersItsFillUntilSearched)
{
    // Built directly because filledCell would fill it at once. Here update(false) only marks the
    // cell as needing a fill, and matchesSearch then performs it, since a search needs the row's
    // text.
    auto cell = DownloadCell::make(finishedFile("notes.txt"), {}, {});
    cell->update(false);
    EXPECT_TRUE(cell->needsUpdate());
    // Accepts either a missing text or an empty one as unfilled.
    EXPECT_FALSE(cell->label()->text().has_value() && !cell->label()->text()->empty());
    EXPECT_TRUE(cell->matchesSearch("notes"));
    EXPECT_FALSE(cell->needsUpdate());
}

TEST_F(DownloadCellTest, TheIconIsTheThumbnailInAFrameOrTheSymbolOfItsKindTintedByItsLabelAndTheButtonFitsTheState)
{
    // A missing view or image becomes a readable marker, so a failed comparison prints a name
    // instead of dereferencing null.
    auto shown = [](platform::ImageView* view) {
        return view && view->image() ? view->image()->name() : std::string("<none>");
    };
    // Needs a cell that has a button, so it must not be used on folder rows.
    auto buttonSymbol = [](DownloadCell& cell) {
        auto configuration = cell.startStopButton()->configuration();
        return configuration && configuration->image ? configuration->image->name() : std::string("<none>");
    };
    auto song = finishedFile("song.mp3");
    song->setLabel(2);
    auto plain = filledCell(song);
    EXPECT_EQ(shown(plain->iconView()), "music.quarternote.3");
    EXPECT_TRUE(plain->backgroundIconView()->isHidden());
    EXPECT_EQ(plain->iconView()->tintColor(), colorLabelColor(2));
    EXPECT_EQ(buttonSymbol(*plain), "checkmark");
    EXPECT_TRUE(plain->backupImage()->isHidden()) << "downloads stay out of backups unless the user wants them in";
    setExcludedFromBackup(downloads() / "song.mp3", true);
    plain->update(true);
    EXPECT_FALSE(plain->backupImage()->isHidden());

    auto photo = finishedFile("photo.png");
    // The thumbnail lies beside the download, under the file's name with a ".--" prefix. It must
    // be in place before the cell is filled, or the row would fall back to a symbol.
    std::filesystem::copy_file(test::fixturesDirectory() / "downloads" / "small.png", downloads() / ".--photo.png");
    auto framed = filledCell(photo);
    EXPECT_FALSE(framed->backgroundIconView()->isHidden()) << "the thumbnail behind the frame";
    ASSERT_TRUE(framed->backgroundIconView()->image());
    // The thumbnail goes in the background view, matched by size to the entry's own preview, while
    // the front view holds the frame symbol.
    EXPECT_EQ(framed->backgroundIconView()->image()->size(), photo->previewImage()->size());
    EXPECT_EQ(shown(framed->iconView()), "rectangle.portrait");

    EXPECT_EQ(buttonSymbol(*filledCell(stoppedDownload("a.zip"))), "play.circle");
    EXPECT_EQ(buttonSymbol(*filledCell(runningDownload("b.zip", 0, 4096))), "stop.circle");
}

} // namespace
