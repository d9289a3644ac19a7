/*
 * Builds and fills the table row of one download, either a file or a folder. make loads the
 * matching layout from the registered nibs, stores the entry and handlers and marks the row as
 * needing an update; the labels are filled once the row has a superview, or earlier when a search
 * forces it. update reads everything afresh from the entry, so it can be called again on each
 * change, and it picks between the folder, finished, stopped and running looks. Button taps,
 * selection and long presses go out through the two stored handlers, which are empty again after
 * releaseHandlers.
 */
#include "screens/downloads/DownloadCell.h"

#include "foundation/url/AddressText.h"
#include "users/ContainerFilePaths.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "platform/foundation/Date.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace vu {

namespace {

    using platform::LayoutAttribute;

    // make asks for a layout by these names, so they must be the same ones the registration below
    // uses.
    constexpr std::string_view kDownloadFileNib = "DownloadCell0";
    constexpr std::string_view kDownloadFolderNib = "DownloadCell1";
    constexpr double kDownloadCellIconSide = 36;

    // Initialising this constant registers both layouts as a side effect; its value is never read.
    // The registration has to run before make can load a row.
    [[maybe_unused]] const bool downloadCellNibsRegistered = [] {
        CellNibs::registerNib(std::string(kDownloadFileNib),
            [] { return CellNibs::Instantiate([] { return DownloadCell::instantiateFileNib(); }); });
        CellNibs::registerNib(std::string(kDownloadFolderNib),
            [] { return CellNibs::Instantiate([] { return DownloadCell::instantiateFolderNib(); }); });
        return true;
    }();

    // Writes a number with one decimal. While a transfer runs the decimal is kept, so 3 stays
    // "3.0" and the text does not change width at each round value. Otherwise a useless ending is
    // cut: "3.0" becomes "3", and "1.5" stays.
    std::string downloadSizeNumberText(double value, bool isRunning)
    {
        auto text = fmt::format("{:.1f}", value);
        if (isRunning)
            return text;
        // The loop stops at the decimal point, so zeros of the whole part survive: "10.0" becomes
        // "10." here and "10" after the next step.
        while (text.ends_with('0'))
            text.pop_back();
        if (text.ends_with('.'))
            text.pop_back();
        return text;
    }

    // The path is put together from the parent folder and the entry's name. An entry without a
    // parent gives just its name, a relative path.
    std::filesystem::path downloadCellFileURL(const Download& entry)
    {
        auto folder = entry.parentFolder();
        return folder ? folder->folderURL() / entry.name() : std::filesystem::path(entry.name());
    }

} // namespace

std::shared_ptr<DownloadCell> DownloadCell::instantiate(bool isFolder)
{
    auto cell = std::make_shared<DownloadCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    // The background is added before the icon, so it lies behind it; showIcon relies on this to
    // draw an outline over a preview.
    auto background = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto backup = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto url = addConstrainedSubview(content, std::make_shared<platform::Label>());
    // Both image views get the same square at the left margin, so a preview and its outline cover
    // each other exactly.
    for (auto* view : { background.get(), icon.get() }) {
        makeSizeConstraint(*view, LayoutAttribute::Width, kDownloadCellIconSide, "iconWidth");
        makeSizeConstraint(*view, LayoutAttribute::Height, kDownloadCellIconSide, "iconHeight");
        pinAttribute(*view, LayoutAttribute::Left, margins, LayoutAttribute::Left);
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    }
    background->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    background->setHidden(true);
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    backup->setImage(firstAvailableImage({ "checkmark.seal" }));
    // The backup mark is pinned 4 points beyond the icon's lower right corner, so it overlaps the
    // corner instead of covering the picture.
    pinAttribute(*backup, LayoutAttribute::Right, *icon, LayoutAttribute::Right, 4);
    pinAttribute(*backup, LayoutAttribute::Bottom, *icon, LayoutAttribute::Bottom, 4);
    pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 10);
    pinAttribute(*title, LayoutAttribute::Top, margins, LayoutAttribute::Top);
    pinAttribute(*url, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*url, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    url->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    url->setTextColor(platform::Color::secondaryLabel());
    cell->setLabel(title);
    cell->m_iconView = icon;
    cell->m_backgroundIconView = background;
    cell->m_backupImage = backup;
    cell->m_urlLabel = url;
    // A folder row ends here, with its button, size, status and progress views left unset. Its
    // second line is tied to the bottom margin to close the vertical chain that gives the row its
    // height; in a file row the size label does that.
    if (isFolder) {
        pinAttribute(*title, LayoutAttribute::Right, margins, LayoutAttribute::Right);
        pinAttribute(*url, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);
        return cell;
    }
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    auto size = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto status = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto progress = addConstrainedSubview(content, std::make_shared<platform::ProgressView>());
    pinAttribute(*button, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*title, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    pinAttribute(*url, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    pinAttribute(*size, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*size, LayoutAttribute::Top, *url, LayoutAttribute::Bottom, 2);
    pinAttribute(*size, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);
    pinAttribute(*status, LayoutAttribute::Left, *size, LayoutAttribute::Right, 8);
    pinAttribute(*status, LayoutAttribute::CenterY, *size, LayoutAttribute::CenterY);
    pinAttribute(*status, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    // Progress bar and status label take the same place to the right of the size, so update must
    // show only one of them at a time.
    pinAttribute(*progress, LayoutAttribute::Left, *size, LayoutAttribute::Right, 8);
    pinAttribute(*progress, LayoutAttribute::CenterY, *size, LayoutAttribute::CenterY);
    pinAttribute(*progress, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    // Changing numbers should not make the line jump: the size keeps the footnote style.
    size->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    status->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    status->setTextColor(platform::Color::secondaryLabel());
    // The cell owns the button and the button owns this action. A strong pointer here would form a
    // cycle and the cell would never be freed.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto live = std::static_pointer_cast<DownloadCell>(weakCell.lock()))
            live->buttonAction();
    });
    cell->m_startStopButton = button;
    cell->m_sizeLabel = size;
    cell->m_statusLabel = status;
    cell->m_progressBar = progress;
    return cell;
}

std::shared_ptr<platform::View> DownloadCell::instantiateFileNib() { return instantiate(false); }

std::shared_ptr<platform::View> DownloadCell::instantiateFolderNib() { return instantiate(true); }

std::shared_ptr<DownloadCell> DownloadCell::make(
    std::shared_ptr<Download> entry, ActionHandler actionHandler, SelectHandler selectHandler)
{
    auto cell = std::dynamic_pointer_cast<DownloadCell>(
        loadFromNib(entry && entry->isFolder() ? kDownloadFolderNib : kDownloadFileNib));
    // Without an entry or a usable layout the caller still gets a cell, but a blank one: it has no
    // entry and no handlers, and update leaves it empty.
    if (!cell || !entry)
        return std::make_shared<DownloadCell>();
    cell->m_selectHandler = std::move(selectHandler);
    cell->m_actionHandler = std::move(actionHandler);
    cell->m_file = std::move(entry);
    // Nothing is filled in yet. The flag makes didMoveToSuperview or matchesSearch do it when the
    // content is first needed.
    cell->m_needsUpdate = true;
    std::weak_ptr<platform::Responder> weakCell = cell;
    cell->contentView().addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(
        platform::GestureRecognizer::Kind::LongPress, [weakCell](platform::GestureRecognizer& recognizer) {
            if (auto live = std::static_pointer_cast<DownloadCell>(weakCell.lock()))
                live->longPressGesture(recognizer);
        }));
    return cell;
}

void DownloadCell::update(bool force)
{
    // A row outside the table is only marked, which saves the work until it is shown. With force
    // it is filled anyway.
    if (!superview() && !force) {
        m_needsUpdate = true;
        return;
    }
    m_needsUpdate = false;
    if (!m_file || !label())
        return;
    auto& entry = *m_file;
    label()->setText(entry.name());
    if (auto* backup = backupImage())
        backup->setHidden(!isIncludedInBackup(downloadCellFileURL(entry)));
    showIcon(entry);
    // An error text takes precedence over both the finished and the stopped wording.
    auto status = entry.error() ? *entry.error()
                                : localizedString(entry.isDownloadFinished() ? "DownloadFinished" : "DownloadStopped");
    if (auto* statusLabel = this->statusLabel())
        statusLabel->setText(status);
    // A folder shows its item count in the second line, for example "(12)", and needs none of the
    // transfer views handled below.
    if (entry.isFolder()) {
        if (auto* url = urlLabel())
            url->setText(fmt::format("({})", entry.folderItemCount()));
        return;
    }
    showFileLines(entry);
    auto* size = sizeLabel();
    auto* statusLabel = this->statusLabel();
    auto* progress = progressBar();
    // A finished file shows a single size and its modification date, and its button is a disabled
    // checkmark. Pulsing is stopped too, because the bar may have been pulsing when the transfer
    // ended.
    if (entry.isDownloadFinished()) {
        const auto& attributes = entry.fileAttributes();
        if (progress)
            progress->setHidden(true);
        if (size)
            size->setText(sizeText(static_cast<double>(attributes.size), std::nullopt, false));
        if (statusLabel) {
            statusLabel->setHidden(false);
            statusLabel->setText(fmt::format("{}, {}", status, shortDateTimeText(attributes.modified)));
        }
        setButtonSymbol("checkmark");
        if (auto* button = startStopButton())
            button->setEnabled(false);
        stopPulsing();
        return;
    }
    // buttonAction and the finished look both disable the button, so an unfinished entry has to
    // enable it again.
    if (auto* button = startStopButton())
        button->setEnabled(true);
    if (size) {
        // An unknown total stays empty instead of becoming 0, so the text shows the current size
        // alone and not "/0". An unknown remaining time becomes 0, for which remainingTimeText
        // adds nothing.
        auto total = entry.totalSize() ? std::optional(static_cast<double>(*entry.totalSize())) : std::nullopt;
        size->setText(sizeText(static_cast<double>(entry.currentSize()), total, entry.isRunning())
            + remainingTimeText(entry.remainingTime().value_or(0)));
    }
    if (!entry.isRunning()) {
        stopPulsing();
        if (progress)
            progress->setHidden(true);
        if (statusLabel) {
            statusLabel->setHidden(false);
            statusLabel->setText(status);
        }
        setButtonSymbol("play.circle");
        return;
    }
    if (progress) {
        // A page's own download (the engine's) shows red; the app's transfers keep the default tint.
        bool isEngineDownload = std::holds_alternative<std::shared_ptr<platform::Download>>(entry.downloadTask());
        progress->setProgressTintColor(isEngineDownload ? std::optional(platform::Color::systemRed()) : std::nullopt);
        progress->setHidden(false);
        // Negative progress means the fraction is unknown: the bar is shown full and its opacity
        // pulses. The check for an existing timer matters because update runs repeatedly while the
        // transfer goes on, and each run would otherwise start another one.
        if (entry.progress() < 0) {
            progress->setProgress(1.0f);
            if (!m_progressTimer) {
                std::weak_ptr<platform::Responder> weakCell = weak_from_this();
                m_progressTimer = platform::RunLoop::main().scheduleRepeatingTimer(
                    platform::RunLoop::Duration(kPulseInterval), [weakCell] {
                        if (auto live = std::static_pointer_cast<DownloadCell>(weakCell.lock()))
                            live->pulseProgressBar();
                    });
            }
        } else {
            // Once the fraction is known the timer must go first, or it would keep changing the
            // opacity of an ordinary bar.
            stopPulsing();
            progress->setProgress(entry.progress());
        }
    }
    if (statusLabel)
        statusLabel->setHidden(true);
    setButtonSymbol("stop.circle");
}

void DownloadCell::showIcon(const Download& entry)
{
    auto* icon = iconView();
    if (!icon)
        return;
    auto* background = backgroundIconView();
    // With a preview, the picture goes into the background view and the icon view holds only the
    // outline. Without one, the background is hidden, so that an earlier preview does not show
    // behind the entry's own icon.
    if (auto preview = entry.previewImage()) {
        // The preview fills the frame; the outline symbol in front of it draws the portrait frame.
        if (background) {
            background->setImage(std::move(preview));
            background->setHidden(false);
        }
        icon->setImage(firstAvailableImage({ "rectangle.portrait" }));
    } else {
        if (background)
            background->setHidden(true);
        icon->setImage(entry.icon());
    }
    icon->setTintColor(colorLabelColor(static_cast<int>(entry.label())));
}

void DownloadCell::showFileLines(Download& entry)
{
    auto* url = urlLabel();
    if (!url)
        return;
    auto folder = entry.parentFolder();
    User* owner = folder ? folder->user() : nullptr;
    // A download from the network shows its address, with the owner's setting deciding how
    // international host names are written; without an owner mode 2 is used. An entry with no
    // address, or with a file address, shows the location of its file on disk.
    if (entry.url() && !entry.url()->isFileURL()) {
        int mode = owner ? owner->settings().displayIDN2() : 2;
        url->setText(urlDisplayString(*entry.url(), idnDisplayModeFromSetting(mode)));
        return;
    }
    auto local = platform::URL::fileURLWithPath(downloadCellFileURL(entry).string());
    url->setText(fileURLForCurrentContainer(local, owner).absoluteString());
}

void DownloadCell::setButtonSymbol(std::string_view symbol)
{
    auto* button = startStopButton();
    if (!button)
        return;
    // Starts from the button's present configuration, so settings not touched here are kept when
    // the symbol changes.
    auto configuration = button->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Large;
    configuration.image = firstAvailableImage({ std::string(symbol) });
    button->setConfiguration(std::move(configuration));
}

// Ends the pulse and restores full opacity, since the last tick may have left the bar as faint as
// 0.4. Without a timer there is nothing to undo, so it can be called from every state.
void DownloadCell::stopPulsing()
{
    if (!m_progressTimer)
        return;
    m_progressTimer.reset();
    if (auto* progress = progressBar())
        progress->setAlpha(1.0);
}

void DownloadCell::pulseProgressBar()
{
    auto* progress = progressBar();
    if (!progress)
        return;
    // The opacity is worked out from the clock, so no phase has to be stored between ticks. One
    // cycle lasts a second: at hundredth 0 it is 0.9, at 25 it is 0.65, at 50 it is 0.4, and then
    // it rises again.
    auto hundredths
        = static_cast<std::int64_t>(std::floor(platform::Date::now().timeIntervalSinceReferenceDate() * 100));
    // The remainder of a negative number is negative in C++, which happens for dates before the
    // reference date. Adding 100 and taking the remainder again keeps n within 0 to 99: -30
    // becomes 70.
    auto n = ((hundredths % 100) + 100) % 100;
    progress->setAlpha(std::abs(50.0 - static_cast<double>(n)) / 100.0 + 0.4);
}

// Both numbers share one unit, chosen by the larger of them. 1572864 of 3145728 bytes is divided
// twice by 1024 and gives "1.5/3 MB" when stopped and "1.5/3.0 MB" while running.
std::string DownloadCell::sizeText(double current, std::optional<double> total, bool isRunning)
{
    static constexpr std::array<std::string_view, 5> kUnits { "B", "KB", "MB", "GB", "TB" };
    double totalValue = total.value_or(0);
    std::size_t unit = 0;
    // The second condition stops at the last unit, so larger values simply stay in TB.
    while (std::max(current, totalValue) >= 1024 && unit + 1 < kUnits.size()) {
        current /= 1024;
        totalValue /= 1024;
        ++unit;
    }
    auto text = downloadSizeNumberText(current, isRunning);
    if (total)
        text += "/" + downloadSizeNumberText(totalValue, isRunning);
    return fmt::format("{} {}", text, kUnits[unit]);
}

// The result begins with a space because update appends it straight to the size. 125 seconds give
// " (02:05)", 3725 give " (01:02:05)" and 90061 give " (1d, 1h, 1m)"; from a day upwards the
// seconds are dropped.
std::string DownloadCell::remainingTimeText(double seconds)
{
    if (seconds <= 0)
        return {};
    auto s = static_cast<std::int64_t>(seconds);
    if (s < 3600)
        return fmt::format(" ({:02d}:{:02d})", s / 60, s % 60);
    if (s < 86400)
        return fmt::format(" ({:02d}:{:02d}:{:02d})", s / 3600, (s / 60) % 60, s % 60);
    return fmt::format(" ({}d, {}h, {}m)", s / 86400, (s % 86400) / 3600, (s % 3600) / 60);
}

void DownloadCell::buttonAction()
{
    if (m_actionHandler)
        m_actionHandler();
    // Disabled after the handler has run, so a second tap cannot repeat the action before the next
    // update of the unfinished entry enables the button again.
    if (auto* button = startStopButton())
        button->setEnabled(false);
}

void DownloadCell::longPressGesture(platform::GestureRecognizer& recognizer)
{
    // A recognizer reports several states during one press; acting only on the first calls the
    // handler once. The argument true marks a long press, while select passes false.
    if (recognizer.state() == platform::GestureRecognizer::State::Began && m_selectHandler)
        m_selectHandler(true);
}

// Dropping the handlers also frees whatever they captured. The row may outlive this call, which is
// why each use checks for an empty handler first.
void DownloadCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_selectHandler = nullptr;
    m_actionHandler = nullptr;
}

void DownloadCell::select(TableViewController&, bool)
{
    if (m_selectHandler)
        m_selectHandler(false);
}

// The update is forced because a row being searched may have no superview, in which case a plain
// update would only set the flag again and leave the labels empty.
bool DownloadCell::matchesSearch(std::string_view text) const
{
    // A row not yet filled is filled now, so the search sees what the row will show.
    if (m_needsUpdate)
        const_cast<DownloadCell&>(*this).update(true);
    return containsText(contentView(), text);
}

// Also called when the row leaves its superview; update then finds none and keeps the flag set for
// the next time the row is shown.
void DownloadCell::didMoveToSuperview()
{
    TableViewCell::didMoveToSuperview();
    if (m_needsUpdate)
        update(false);
}

} // namespace vu
