#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Button;
class GestureRecognizer;
class ImageView;
class ProgressView;
class Timer;
}

namespace vu {

class Download;

// One row of the downloads browser: a running, stopped or finished download, or a subfolder. It
// fills itself from its entry whenever the list asks, pulses its progress bar while the size of
// a running download is unknown, and hands taps, long presses and its start/stop button to the
// closures the list installs. It keeps nothing of the download's state itself.
//
// Two interface descriptions: "DownloadCell0" for files and "DownloadCell1" for folders, whose
// row leaves out the size, status, progress and button outlets.
class DownloadCell : public TableViewCell {
public:
    // Called with false for a tap and true for a long press.
    using SelectHandler = std::function<void(bool longPress)>;
    using ActionHandler = std::function<void()>;

    static constexpr double kPulseInterval = 0.1;

    // A cell for the entry, filled by its first update (from the list, or when it is placed in
    // the table). A plain cell without entry when the description yields no download cell.
    static std::shared_ptr<DownloadCell> make(std::shared_ptr<Download>, ActionHandler, SelectHandler);
    static std::shared_ptr<platform::View> instantiateFileNib();
    static std::shared_ptr<platform::View> instantiateFolderNib();

    // Refreshes every view from the entry; without `force` a cell outside the table only notes
    // that it needs the update.
    virtual void update(bool force);

    // "3.2/15.0 MB", "512 KB": both numbers in the unit of the larger (units of 1024). While a
    // transfer runs each number keeps one decimal, so the text does not change width as it counts.
    static std::string sizeText(double current, std::optional<double> total, bool isRunning);
    // " (00:59)", " (01:00:00)", " (1d, 1h, 1m)"; empty for no time.
    static std::string remainingTimeText(double seconds);

    const std::shared_ptr<Download>& file() const { return m_file; }
    bool needsUpdate() const { return m_needsUpdate; }
    bool isPulsing() const { return m_progressTimer != nullptr; }

    platform::Label* urlLabel() const { return m_urlLabel.lock().get(); }
    platform::Label* sizeLabel() const { return m_sizeLabel.lock().get(); }
    platform::Label* statusLabel() const { return m_statusLabel.lock().get(); }
    platform::ProgressView* progressBar() const { return m_progressBar.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::ImageView* backgroundIconView() const { return m_backgroundIconView.lock().get(); }
    platform::ImageView* backupImage() const { return m_backupImage.lock().get(); }
    platform::Button* startStopButton() const { return m_startStopButton.lock().get(); }

    // The start/stop button: runs the action once, then stays disabled until the next update.
    void buttonAction();
    void longPressGesture(platform::GestureRecognizer&);
    // One tick of the pulsing bar: fades between 0.9 and 0.4 and back once a second.
    void pulseProgressBar();

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;
    bool matchesSearch(std::string_view text) const override;
    void didMoveToSuperview() override;

private:
    static std::shared_ptr<DownloadCell> instantiate(bool isFolder);
    void showIcon(const Download&);
    void showFileLines(Download&);
    void setButtonSymbol(std::string_view symbol);
    void stopPulsing();

    std::weak_ptr<platform::Label> m_urlLabel;
    std::weak_ptr<platform::Label> m_sizeLabel;
    std::weak_ptr<platform::Label> m_statusLabel;
    std::weak_ptr<platform::ProgressView> m_progressBar;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::ImageView> m_backgroundIconView;
    std::weak_ptr<platform::ImageView> m_backupImage;
    std::weak_ptr<platform::Button> m_startStopButton;
    SelectHandler m_selectHandler;
    ActionHandler m_actionHandler;
    std::shared_ptr<Download> m_file;
    std::unique_ptr<platform::Timer> m_progressTimer;
    bool m_needsUpdate { false };
};

} // namespace vu
