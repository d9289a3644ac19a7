/*
 * Builds an info sheet for a download from a plain list of sections, each a title with title/value
 * rows. showInfo has describe collect the facts, presents the sheet at once and, for a finished
 * file, lets a worker compute the checksums. The result returns to the main run loop, where it
 * replaces the placeholder section and the table is reloaded. Rows hold untranslated titles, which
 * buildSections localizes when it makes the cells.
 */
#include "screens/downloads/FileInfoViewController.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "screens/downloads/DownloadMenuEntry.h"
#include "foundation/text/ValueFormatting.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "screens/loading/CertificateCell.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/DigestState.h"
#include "platform/ui/Font.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/DataUtilities.h"

#include <fmt/format.h>

#include <cmath>

namespace vu {

namespace {

    constexpr double kFileInfoPreferredWidth = 380;
    // Shown in a checksum row until the worker has read the file.
    constexpr std::string_view kChecksumPending = "…";

    platform::Dictionary infoRow(std::string title, std::string value)
    {
        return platform::Dictionary { { "title", platform::Value(std::move(title)) },
            { "value", platform::Value(std::move(value)) } };
    }

    platform::Dictionary infoSection(std::string title, platform::Array rows)
    {
        return platform::Dictionary { { "title", platform::Value(std::move(title)) },
            { "values", platform::Value(std::move(rows)) } };
    }

    std::string joinedHex(const platform::Data& digest)
    {
        // Separates the byte pairs with single spaces: the bytes 0x0A and 0xFF become "0A FF", and
        // an empty digest gives an empty string.
        std::string text;
        for (const auto& pair : FileInfoViewController::hexString(digest)) {
            if (!text.empty())
                text += ' ';
            text += pair;
        }
        return text;
    }

    bool hasChecksums(const Download& entry)
    {
        // These are the same conditions under which describe lists size and dates, so checksums
        // appear only beside those rows.
        return !entry.isFolder() && !entry.error() && entry.isDownloadFinished();
    }

    std::filesystem::path infoFileURL(const Download& entry)
    {
        auto folder = entry.parentFolder();
        // Without a parent folder the bare name remains, a relative path that resolves against the
        // current directory.
        return folder ? folder->folderURL() / entry.name() : std::filesystem::path(entry.name());
    }

} // namespace

FileInfoViewController::FileInfoViewController(platform::Array plist)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_plist(std::move(plist))
{
}

std::vector<std::string> FileInfoViewController::hexString(std::span<const std::uint8_t> bytes)
{
    std::vector<std::string> pairs;
    pairs.reserve(bytes.size());
    for (auto byte : bytes)
        pairs.push_back(fmt::format("{:02X}", byte));
    return pairs;
}

platform::Array FileInfoViewController::describe(Download& entry)
{
    platform::Array rows { platform::Value(infoRow("name", entry.name())) };
    // The order of the cases matters: an entry with an error shows that error even if it also
    // counts as finished, and file attributes are read only in the finished case.
    if (entry.isFolder()) {
        rows.emplace_back(infoRow("Folder", fmt::format("{} {}", entry.folderItemCount(), localizedString("files"))));
    } else if (entry.error()) {
        rows.emplace_back(infoRow("error", *entry.error()));
    } else if (entry.isDownloadFinished()) {
        const auto& attributes = entry.fileAttributes();
        auto file = infoFileURL(entry);
        rows.emplace_back(infoRow("size", formatByteCount(attributes.size)));
        rows.emplace_back(infoRow("created", shortDateTimeText(attributes.created)));
        rows.emplace_back(infoRow("modified", shortDateTimeText(attributes.modified)));
        // Without a MIME type the row shows the path's extension instead.
        rows.emplace_back(infoRow("mime", entry.mime().value_or(pathExtensionOf(file))));
        rows.emplace_back(infoRow("url", entry.url() ? entry.url()->absoluteString() : std::string()));
        rows.emplace_back(infoRow("Backup", isIncludedInBackup(file) ? "Yes" : "No"));
    } else {
        rows.emplace_back(infoRow("status", entry.isRunning() ? "Downloading" : localizedString("DownloadStopped")));
    }
    return { platform::Value(infoSection("File", std::move(rows))) };
}

platform::Dictionary FileInfoViewController::checksumSection(const std::filesystem::path& file)
{
    using Algorithm = platform::DigestState::Algorithm;
    platform::Array rows;
    for (auto [title, algorithm] : { std::pair { "MD5", Algorithm::MD5 }, std::pair { "SHA1", Algorithm::SHA1 },
             std::pair { "SHA256", Algorithm::SHA256 } }) {
        // Each algorithm needs its own state, so the file is read from the start three times. A
        // failure in any pass discards the rows made so far and returns the error row alone.
        platform::DigestState state(algorithm);
        if (!updateFromFile(state, file)) {
            // No digest of no data for a file that is not there: say that it cannot be read.
            return infoSection("Checksums", { platform::Value(infoRow("error", localizedString("FileNotReadable"))) });
        }
        rows.emplace_back(infoRow(title, joinedHex(state.finalize())));
    }
    return infoSection("Checksums", std::move(rows));
}

std::shared_ptr<FileInfoViewController> FileInfoViewController::showInfo(
    const std::shared_ptr<Download>& entry, platform::ViewController& presenter, PopoverSource source)
{
    auto plist = describe(*entry);
    // Decided once, so that the placeholder section and the worker job below go together.
    bool computesChecksums = hasChecksums(*entry);
    if (computesChecksums) {
        platform::Array pending;
        for (auto title : { "MD5", "SHA1", "SHA256" })
            pending.emplace_back(infoRow(title, std::string(kChecksumPending)));
        // Must stay the last section, because the worker's result overwrites whatever is at the
        // back of the list.
        plist.emplace_back(infoSection("Checksums", std::move(pending)));
    }
    auto sheet = std::make_shared<FileInfoViewController>(std::move(plist));
    sheet->setTitle(entry->name());
    addCloseButton(*sheet);
    presentAsPopover(*sheet, std::move(source), presenter);
    if (computesChecksums) {
        // Held weakly, so hashing a large file does not keep a closed sheet alive.
        std::weak_ptr<platform::Responder> weakSheet = sheet;
        // The path is worked out here, before the job starts, so the worker never touches the
        // download entry itself.
        platform::WorkerPool::shared().dispatch([weakSheet, file = infoFileURL(*entry)] {
            auto section = checksumSection(file);
            platform::RunLoop::main().post([weakSheet, section = std::move(section)]() mutable {
                auto live = std::static_pointer_cast<FileInfoViewController>(weakSheet.lock());
                // The sheet may have gone while the file was being read; the empty check protects
                // the call to back() below.
                if (!live || live->m_plist.empty())
                    return;
                live->m_plist.back() = platform::Value(std::move(section));
                live->reloadSections();
            });
        });
    }
    return sheet;
}

void FileInfoViewController::configure() { setOptimalPreferredWidth(kFileInfoPreferredWidth); }

void FileInfoViewController::buildSections()
{
    for (const auto& sectionValue : m_plist) {
        const auto* section = sectionValue.dictionary();
        if (!section)
            continue;
        const auto* title = platform::find(*section, "title");
        const auto* values = platform::find(*section, "values");
        // A section without a string title or an array of values is skipped whole, while a
        // malformed row further down costs only itself. An empty array still yields a titled
        // section.
        if (!title || !title->string() || !values || !values->array())
            continue;
        int index = addSection(localizedString(*title->string()));
        for (const auto& rowValue : *values->array()) {
            const auto* row = rowValue.dictionary();
            const auto* rowTitle = row ? platform::find(*row, "title") : nullptr;
            const auto* value = row ? platform::find(*row, "value") : nullptr;
            if (!rowTitle || !rowTitle->string() || !value || !value->string())
                continue;
            // Only the title is looked up for translation; the value is shown as it was stored.
            addCell(CertificateCell::make(localizedString(*rowTitle->string()), *value->string()), index);
        }
    }
}

double FileInfoViewController::heightForRow(platform::TableView&, IndexPath)
{
    double pointSize = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    // Scales the row with the user's body font: at 17 points, 17 * 2.59 is 44.03, floored to 44,
    // and two thirds of that is about 29.3. The division is in floating point, so the fraction is
    // kept.
    return 2 * std::floor(pointSize * 2.59) / 3;
}

} // namespace vu
