/*
 * Packs selected downloads into a zip archive and unpacks archives into new folders, showing a
 * progress alert meanwhile. Names and paths are settled on the main loop, a worker then does the
 * file work, and the result is posted back to the main loop, where the screen is looked up again
 * because it may have closed. The two kinds of job share startZipProgress and finishZipJob, and
 * m_progressObject tells which job owns the alert on show.
 */
#include "screens/downloads/DownloadManagerViewController.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/Progress.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/ZipArchive.h"
#include "platform/ui/AlertController.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/AlertController.h"

#include <fmt/format.h>

namespace vu {

namespace {

    constexpr std::string_view kDefaultArchiveName = "Archive.zip";

    // The files to pack for the entries, in their order: a file itself, or every file below a folder
    // (hidden names and "Inbox" folders left out). Links are never followed nor packed.
    std::vector<std::filesystem::path> filesToPack(const std::vector<std::filesystem::path>& entries)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : entries) {
            for (auto& file : allFilesInFolder(entry)) {
                std::error_code error;
                // symlink_status describes the link itself, where status would describe its target
                // and let a link to a regular file through. A file whose type cannot be read is
                // left out as well.
                auto status = std::filesystem::symlink_status(file, error);
                if (!error && status.type() == std::filesystem::file_type::regular)
                    files.push_back(std::move(file));
            }
        }
        return files;
    }

    // The path of a file inside the archive: its path below the shown folder, "/"-separated.
    std::string archiveEntryPath(const std::filesystem::path& file, const std::filesystem::path& folder)
    {
        // The folder's prefix is cut off by length without comparing it, so the file must lie
        // below the folder. With folder "/d/Docs" and file "/d/Docs/a/b.txt", seven characters go
        // and "/a/b.txt" becomes "a/b.txt". The min keeps substr from throwing when the file's
        // path is the shorter one.
        auto path
            = file.generic_string().substr(std::min(folder.generic_string().size(), file.generic_string().size()));
        if (path.starts_with('/'))
            path.erase(0, 1);
        if (path.ends_with('/'))
            path.pop_back();
        return path;
    }

    // Runs on the worker. The first error ends the packing and is returned to zipEntries, which
    // shows it.
    platform::Expected<void> packFiles(const std::filesystem::path& archive, const std::filesystem::path& folder,
        const std::vector<std::filesystem::path>& entries, platform::Progress& progress,
        std::atomic<std::int64_t>& total)
    {
        auto files = filesToPack(entries);
        std::int64_t bytes = 0;
        // The sizes are summed before any packing, so the percentage has its full total from the
        // start. A size that cannot be read counts as 0 rather than failing the job.
        for (const auto& file : files) {
            std::error_code error;
            auto size = std::filesystem::file_size(file, error);
            bytes += error ? 0 : static_cast<std::int64_t>(size);
        }
        // Atomic because the progress observer reads it through its own shared pointer, possibly
        // on another thread.
        total.store(bytes);
        auto writer = platform::ZipArchiveWriter::create(archive);
        if (!writer)
            return std::unexpected(writer.error());
        for (const auto& file : files) {
            auto added = (*writer)->addFile(archiveEntryPath(file, folder), file);
            if (!added)
                return added;
        }
        // The progress object is handed over here and not to addFile, so the count advances during
        // this call.
        return (*writer)->finish(progress);
    }

} // namespace

// The handler owns the entries and moves them on when it is called, so it is good for one answer;
// it is mutable for that reason.
void DownloadManagerViewController::askForArchiveName(std::vector<std::shared_ptr<Download>> entries)
{
    AlertController::askForText(localizedString("ZIPArchive"), localizedString("ZIPName"),
        std::string(kDefaultArchiveName), false, true, this,
        [weak = weakSelf(), entries = std::move(entries)](bool ok, std::optional<std::string> name) mutable {
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->zipEntries(ok, std::move(name), std::move(entries));
        });
}

void DownloadManagerViewController::startZipProgress(std::string_view titleKey,
    const std::shared_ptr<platform::Progress>& progress, std::shared_ptr<std::atomic<std::int64_t>> fixedTotal)
{
    // Makes this the current job. finishZipJob compares against this pointer, so an earlier job
    // that ends later leaves the new alert alone.
    m_progressObject = progress;
    m_progressController
        = AlertController::showProgress(localizedString(titleKey), this, [progress] { progress->cancel(); });
    auto weak = weakSelf();
    // Runs on the worker that advanced the count; only the fraction travels to the main loop.
    progress->setObserver([weak, fixedTotal = std::move(fixedTotal)](const platform::Progress& changed) {
        auto completed = changed.completedUnitCount();
        // zipEntries passes a shared total that stays 0 until packFiles has summed the sizes;
        // until then, and for unzipping, which passes none, the progress's own total is used. With
        // 512 of 2048 done the fraction is 0.25; a total of 0 gives 0 instead of a division by
        // zero.
        auto total = fixedTotal && fixedTotal->load() ? fixedTotal->load() : changed.totalUnitCount();
        float fraction = total ? static_cast<float>(completed) / static_cast<float>(total) : 0.0f;
        platform::RunLoop::main().post([weak, fraction] {
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->showZipProgress(fraction);
        });
    });
}

void DownloadManagerViewController::showZipProgress(float fraction)
{
    // A fraction posted before the job ended can arrive after finishZipJob has cleared the alert,
    // and is then dropped. 0.256 is shown as "25.6 %".
    if (m_progressController)
        m_progressController->setMessage(fmt::format("{:0.1f} %", fraction * 100.0f));
}

void DownloadManagerViewController::finishZipJob(const std::shared_ptr<platform::Progress>& progress)
{
    // Detached before the check below, so a replaced job stops reporting too.
    progress->setObserver(nullptr);
    // A later job replaced this one's alert: that one stays.
    if (m_progressObject != progress)
        return;
    // Both members are cleared before the dismissal, so whatever it sets off finds no current job.
    auto alert = std::move(m_progressController);
    m_progressController = nullptr;
    m_progressObject = nullptr;
    if (alert)
        alert->dismiss(true);
}

void DownloadManagerViewController::zipEntries(
    bool ok, std::optional<std::string> name, std::vector<std::shared_ptr<Download>> entries)
{
    if (!ok || !m_folder)
        return;
    auto progress = std::make_shared<platform::Progress>();
    // Shared by the worker, which fills it in, and the observer, which reads it.
    auto total = std::make_shared<std::atomic<std::int64_t>>(0);
    startZipProgress("CreatingZIP", progress, total);
    // A missing or empty name falls back to the default.
    auto typed = name && !name->empty() ? *name : std::string(kDefaultArchiveName);
    // The name is chosen here, on the main loop, where the folder's entries live.
    auto archiveName = m_folder->uniqueFileName(typed, true);
    auto folderURL = m_folder->folderURL();
    auto archive = folderURL / archiveName;
    // Paths are resolved here so that the worker handles plain paths and never touches the
    // Download objects.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries)
        files.push_back(fileURL(*entry));
    platform::WorkerPool::shared().dispatch(
        [weak = weakSelf(), progress, total, archive, archiveName, folderURL, files = std::move(files)] {
            auto packed = packFiles(archive, folderURL, files, *progress, *total);
            platform::RunLoop::main().post([weak, progress, archiveName, packed = std::move(packed)] {
                auto* screen = DownloadManagerViewController::screen(weak);
                if (!screen) {
                    // No screen is left to call finishZipJob, so the observer is detached
                    // directly.
                    progress->setObserver(nullptr);
                    return;
                }
                screen->finishZipJob(progress);
                if (!packed) {
                    // The partial archive is gone; the person learns why instead of seeing a success.
                    AlertController::showMessage(localizedString("ZIPCreationFailed"),
                        fmt::format("{}: {}", archiveName, packed.error().message), screen);
                    return;
                }
                // The folder was present when the job began but may have been given up while the
                // worker ran.
                if (!screen->m_folder)
                    return;
                screen->m_folder->addDownload(
                    Download::makeWithURL(*screen->m_folder, std::nullopt, archiveName, std::nullopt, false), false);
                screen->reloadSections();
            });
        });
}

void DownloadManagerViewController::unzipEntries(std::vector<std::shared_ptr<Download>> entries)
{
    if (!m_folder)
        return;
    auto progress = std::make_shared<platform::Progress>();
    // No fixed total: the percentage follows the counts that the extraction itself reports.
    startZipProgress("ExtractingZIP", progress, nullptr);
    // Each archive gets a free folder name, reserved at once so that two archives of one name
    // in the same job do not share a folder.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> jobs;
    for (const auto& entry : entries) {
        auto archive = fileURL(*entry);
        // The folder takes the archive's name without its last extension, so "photos.zip" asks for
        // "photos".
        auto base = sanitizedFileName(archive.stem().string());
        auto target = m_folder->folderURL() / m_folder->uniqueFileName(base, true);
        std::error_code ignored;
        std::filesystem::create_directory(target, ignored);
        jobs.emplace_back(std::move(archive), std::move(target));
    }
    platform::WorkerPool::shared().dispatch([weak = weakSelf(), progress, jobs = std::move(jobs)] {
        std::vector<std::string> failures;
        for (const auto& [archive, target] : jobs) {
            // Counts start again for each archive, so the percentage goes from 0 to 100 per
            // archive instead of once for the job.
            progress->setTotalUnitCount(0);
            progress->setCompletedUnitCount(0);
            auto extracted = platform::extractZipArchive(archive, target, *progress);
            // A failed archive is noted and the loop goes on with the next one.
            if (!extracted)
                failures.push_back(fmt::format("{}: {}", archive.filename().string(), extracted.error().message));
        }
        platform::RunLoop::main().post([weak, progress, failures = std::move(failures)] {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (!screen) {
                progress->setObserver(nullptr);
                return;
            }
            screen->finishZipJob(progress);
            // Rescans even after failures, because other archives of the job may have been
            // unpacked.
            if (screen->m_folder) {
                screen->m_folder->scanDirectory();
                screen->reloadSections();
            }
            if (failures.empty())
                return;
            std::string message;
            for (const auto& failure : failures)
                message += (message.empty() ? "" : "\n") + failure;
            AlertController::showMessage(localizedString("ZIPExtractionFailed"), message, screen);
        });
    });
}

} // namespace vu
