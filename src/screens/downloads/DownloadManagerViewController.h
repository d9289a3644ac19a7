#pragma once

#include "screens/downloads/DownloadMenuEntry.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AlertController;
class BarButtonItem;
class ObserverToken;
class Progress;
class URL;
}

namespace vu {

class Download;
class DownloadCell;
class DownloadFolder;

// The downloads browser: one screen per folder of a user's downloads, with live rows, sorting,
// folders, import, download by address, drag and drop, the menu of one entry and of a selection,
// ZIP packing and unpacking. Every change goes through the folder model and the user's download
// manager; the screen keeps nothing of the entries itself.
class DownloadManagerViewController : public TableViewController, public PopoverContent {
public:
    using FinishedHandler = std::function<void()>;

    // The screen of the folder at `path` ("/" when none) of the user's downloads.
    DownloadManagerViewController(User*, std::optional<std::string> path, FinishedHandler);
    ~DownloadManagerViewController() override;

    const std::shared_ptr<DownloadFolder>& folder() const { return m_folder; }
    const std::shared_ptr<platform::BarButtonItem>& sortButton() const { return m_sortButton; }
    const std::shared_ptr<platform::BarButtonItem>& rulesButton() const { return m_rulesButton; }
    const std::shared_ptr<platform::BarButtonItem>& imageBrowserButton() const { return m_imageBrowserButton; }
    const std::shared_ptr<platform::BarButtonItem>& folderButton() const { return m_folderButton; }
    const std::shared_ptr<platform::BarButtonItem>& addButton() const { return m_addButton; }
    const std::shared_ptr<platform::BarButtonItem>& deleteButton() const { return m_deleteButton; }
    const std::shared_ptr<platform::BarButtonItem>& moreButton() const { return m_moreButton; }

    // The navigation stack that opens the screen at the remembered folder: this screen, then one
    // screen per folder of the path stored under "downloadsDefaultPath".
    std::optional<std::vector<std::shared_ptr<platform::ViewController>>> defaultViewControllers() override;
    // The selected rows from the largest to the smallest; none while not editing.
    std::vector<int> selectedRows();

    // The bar buttons' menus and actions.
    void showSortMenu(const std::shared_ptr<platform::BarButtonItem>& sender);
    void showMoreMenu(const std::shared_ptr<platform::BarButtonItem>& sender);
    void showAddMenu(const std::shared_ptr<platform::BarButtonItem>& sender);
    void showFolderMenu(const std::shared_ptr<platform::BarButtonItem>& sender);
    void showRulesScreen();
    void deleteSelectedRows();
    void openImageBrowser();

    // The menu of one entry, and of the selected entries while editing.
    void showItemMenu(DownloadCell&, int row);
    std::vector<DownloadMenuEntry> itemMenuEntries(Download&);
    void performItemAction(const std::vector<DownloadMenuEntry>&, int index, std::optional<int> option,
        const std::shared_ptr<Download>&, const std::shared_ptr<DownloadCell>&);
    void showSelectionMenu(DownloadCell&);
    std::vector<DownloadMenuEntry> selectionMenuEntries(const std::vector<int>& rows);
    void performSelectionAction(const std::vector<DownloadMenuEntry>&, int index, std::optional<int> option,
        const std::vector<int>& rows, const std::vector<std::shared_ptr<Download>>&,
        const std::shared_ptr<DownloadCell>&);

    // Packing and unpacking of entries of the shown folder, on the worker pool.
    void askForArchiveName(std::vector<std::shared_ptr<Download>>);
    void zipEntries(bool ok, std::optional<std::string> name, std::vector<std::shared_ptr<Download>>);
    void unzipEntries(std::vector<std::shared_ptr<Download>>);
    bool isRunningZipJob() const { return m_progressController != nullptr; }
    const std::shared_ptr<platform::AlertController>& progressController() const { return m_progressController; }

    // The list and its live updates.
    void reloadForFolderChange(const DownloadFolder&);
    void updateImageBrowserButton();
    void reloadCellForDownload(const Download&);
    void reloadCellForPreview(const std::string& filePath);
    std::shared_ptr<TableViewCell> makeCell(int row);
    void openSubfolder(const Download&);
    std::shared_ptr<Download> importDroppedFile(
        const platform::URL&, const std::optional<std::string>& name, const std::shared_ptr<DownloadFolder>& target);
    void downloadDroppedLink(const platform::URL&, std::optional<int> row, bool intoFolder);

    // ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;
    void selectionChanged(const std::optional<std::vector<IndexPath>>&) override;
    std::shared_ptr<TableViewCell> makeLazyCell(IndexPath) override;
    bool supportsMultiSelect() override { return true; }
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&) override;
    bool deleteNeedsConfirmation(IndexPath) override;
    std::optional<std::filesystem::path> dragFileURL(IndexPath) override;
    bool canDropInto(std::optional<IndexPath>) override;
    bool acceptsDataDrops() override { return true; }
    void moveRowInto(IndexPath source, IndexPath destination) override;
    void dropURLInto(const std::string& url, const std::optional<std::string>& name, IndexPath) override;
    void dropURLAt(const std::string& url, const std::optional<std::string>& name, IndexPath) override;

private:
    // Handlers of menus, prompts and notices hold the screen through this, never the screen itself.
    using WeakScreen = std::weak_ptr<DownloadManagerViewController*>;
    WeakScreen weakSelf() const { return m_anchor; }
    static DownloadManagerViewController* screen(const WeakScreen& weak)
    {
        auto anchor = weak.lock();
        return anchor ? *anchor : nullptr;
    }
    std::shared_ptr<Download> entryAt(int row) const;
    std::filesystem::path fileURL(const Download&) const;
    bool isKiosk() const;
    // Whether every made row shows the folder's entry of its position.
    bool rowsShowFolderEntries() const;
    void chooseSort(int key, std::optional<int> mode);
    void performMoreAction(int row, const std::vector<std::shared_ptr<Download>>& selected);
    void performAddAction(int row);
    void startDownloadFromText(const std::string& text);
    void moveSelectedRows(const std::filesystem::path& target);
    void refreshCells(const std::vector<int>& rows);
    void showShareSheet(std::vector<std::filesystem::path> files, DownloadCell&);
    // "Open with": the desktop's programs for the file's type, its default first.
    void showApplicationsFor(const std::filesystem::path& file, DownloadCell&);
    void displayFile(const Download&);
    void makeStartPage(const Download&);
    void renameEntry(const std::shared_ptr<Download>&);
    void importFilterList(const Download&);
    void importCertificate(const Download&);
    void showQRCode(const std::shared_ptr<Download>&, const std::shared_ptr<DownloadCell>&);
    void setLabel(const std::vector<std::shared_ptr<Download>>&, int label, const std::vector<int>& rows);
    void setBackupFlag(const std::vector<std::shared_ptr<Download>>&, bool include);
    // Shows the progress alert of a job and observes its progress; `fixedTotal` (the bytes to pack)
    // wins over the total the archive component sets, when it is not 0.
    void startZipProgress(std::string_view titleKey, const std::shared_ptr<platform::Progress>&,
        std::shared_ptr<std::atomic<std::int64_t>> fixedTotal);
    void finishZipJob(const std::shared_ptr<platform::Progress>&);
    void showZipProgress(float fraction);

    std::shared_ptr<DownloadManagerViewController*> m_anchor;
    std::shared_ptr<DownloadFolder> m_folder;
    std::shared_ptr<platform::BarButtonItem> m_sortButton;
    std::shared_ptr<platform::BarButtonItem> m_rulesButton;
    std::shared_ptr<platform::BarButtonItem> m_imageBrowserButton;
    std::shared_ptr<platform::BarButtonItem> m_folderButton;
    std::shared_ptr<platform::BarButtonItem> m_addButton;
    std::shared_ptr<platform::BarButtonItem> m_deleteButton;
    std::shared_ptr<platform::BarButtonItem> m_moreButton;
    FinishedHandler m_finishedHandler;
    std::shared_ptr<platform::AlertController> m_progressController;
    std::shared_ptr<platform::Progress> m_progressObject;
    std::vector<std::unique_ptr<platform::ObserverToken>> m_observers;
    bool m_hasAppeared { false };
};

} // namespace vu
