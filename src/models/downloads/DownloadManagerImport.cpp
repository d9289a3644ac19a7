// Files that come to the downloads by other roads than a transfer: imports from the browser
// window and the Wi-Fi transfer server, files handed over by other apps, and the download list
// of older versions.

#include "models/downloads/DownloadManager.h"

#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/KeyedArchiveParser.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/FileNames.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runloop/RunLoop.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

#include <system_error>

namespace vu {

namespace {

    // How long the displayed file is left to its tab before the caller may clean up after it.
    constexpr double kDisplayedFileDelay = 3.0;

    // The values are the positions of the choices that offerOpenedFile lists, because the alert
    // answers with an index. Reordering either the enum or that list without the other would make
    // a button run another button's action.
    enum OpenedFileChoice { saveInDownloads = 0, display = 1, displayAndSave = 2 };

    // Whether a tab can show a file of that extension: text and documents, pictures, videos,
    // sounds and web archives.
    bool isDisplayableFile(const platform::URL& file)
    {
        // The decision rests on the extension alone; the file is not opened. An extension whose
        // MIME type is image/png passes through the "image" test, while videos, text and web
        // archives have tests of their own.
        auto extension = file.pathExtension();
        auto mime = mimeTypeForExtension(extension);
        return isTextualFileExtension(extension) || mime.contains("image") || isVideoFileExtension(extension)
            || mime.contains("audio") || platform::asciiLowercased(extension) == "webarchive";
    }

    // In the window's current tab, as a web address of the standard destination.
    void openInWindow(const std::weak_ptr<platform::Responder>& window, const platform::URL& url)
    {
        // The window is held weakly, since it may have closed while the alert was up. A null
        // pointer passes through the dynamic_cast as null, so a window that is gone or is no
        // ShellPane simply opens nothing.
        auto pane = window.lock();
        auto* browser = dynamic_cast<ShellPane*>(pane.get());
        auto webURL = WebURL::create(url.absoluteString());
        if (browser && webURL)
            browser->openURL(*webURL);
    }

    // Nobody else keeps the timer, so it lives in a shared slot that its own callback captures.
    // The slot has to exist before the timer does, because the callback is built first and the
    // timer is put into the slot afterwards.
    void completeLater(std::function<void(bool)> completion)
    {
        auto timer = std::make_shared<std::unique_ptr<platform::Timer>>();
        *timer = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kDisplayedFileDelay), [timer, completion = std::move(completion)] {
                // Taking the timer out of the slot ends the loop in which callback and timer keep
                // each other alive. As a local it lasts until the callback returns, so the
                // completion is still valid when it is called.
                auto keep = std::move(*timer);
                if (completion)
                    completion(true);
            });
    }

    // A missing key and a value of another type both give nothing, so the importers of the old
    // list need no type checks of their own.
    std::optional<std::string> textMember(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    }

    // Nothing differs from 0 here: a record without a label leaves the label of an existing entry
    // alone, while a stored 0 is compared and set like any other number.
    std::optional<std::int64_t> integerMember(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->isInteger() ? std::optional(value->integerValue()) : std::nullopt;
    }

    std::optional<platform::URL> urlMember(const platform::Dictionary& record)
    {
        auto text = textMember(record, "url");
        return text ? platform::URL::create(*text) : std::nullopt;
    }

} // namespace

DownloadManager::ImportResult DownloadManager::importFile(const std::optional<platform::URL>& source,
    const std::optional<platform::Data>& data, const std::string& name, std::shared_ptr<DownloadFolder> folder,
    bool copy, bool applyRules)
{
    // A caller that names no folder gets the root folder; only when the user has no downloads
    // location either does the import end here.
    auto target = folder ? std::move(folder) : rootFolder();
    if (!target)
        return { false, localizedString("FileCouldNotBeSaved"), std::nullopt };
    // The free name is chosen before anything is written, and the same name then serves the file
    // and its entry, so the two match even when the wanted name was taken.
    auto fileName = target->uniqueFileName(name, true);
    auto destination = target->folderURL() / fileName;
    std::error_code error;
    // The error is not looked at here; if the directory is still missing afterwards, the write,
    // copy or move below fails and supplies the message.
    std::filesystem::create_directories(target->folderURL(), error);
    std::optional<std::string> failure;
    if (data) {
        // Bytes win over the source: when both are given, the source is not read and can only
        // supply the address of the entry.
        if (auto written = platform::writeFileAtomically(destination, *data); !written)
            failure = written.error().message;
    } else if (source && source->isFileURL()) {
        std::filesystem::path from(source->path());
        if (copy) {
            // The recursive option lets a directory be imported with everything below it. No
            // overwrite option is set, so an existing file at the destination is an error and is
            // not replaced.
            std::filesystem::copy(from, destination, std::filesystem::copy_options::recursive, error);
            if (error)
                failure = error.message();
        } else if (auto moved = platform::moveItemWithoutReplacing(from, destination); !moved) {
            failure = moved.error().message;
        }
    } else {
        // A web address alone gives nothing to store.
        failure = localizedString("FileCouldNotBeSaved");
    }
    if (failure) {
        // What a failed copy wrote under the new name goes; the source is left as it was.
        if (copy && !data)
            std::filesystem::remove_all(destination, error);
        return { false, failure, std::nullopt };
    }
    // A file URL only tells where the bytes came from, so it is not kept as the entry's address.
    bool isWebAddress = source && !source->isFileURL();
    // The entry is made only now that the file is in place; every failure has returned before this
    // point.
    auto entry = Download::makeWithURL(*target, isWebAddress ? source : std::nullopt, fileName, std::nullopt, false);
    entry->setName(fileName);
    target->addDownload(entry, false);
    if (applyRules) {
        // The folders are compared by location, not by object, since the caller may have passed
        // another DownloadFolder object for the root directory. A file stored in a subfolder skips
        // the rules.
        auto root = rootFolder();
        if (root && root->folderURL() == target->folderURL())
            applyDownloadRules(*entry);
    }
    return { true, std::nullopt, destination };
}

void DownloadManager::offerOpenedFile(const std::filesystem::path& file, const std::optional<std::string>& displayName,
    platform::ViewController& presenter, std::function<void(bool)> completion)
{
    // Stays empty when the presenter belongs to no browser window; the display choices then open
    // nothing, but saving still works.
    std::weak_ptr<platform::Responder> window;
    if (auto* browser = dynamic_cast<ShellPane*>(browserViewController(presenter)))
        window = browser->viewController().weak_from_this();
    auto fileURL = platform::URL::fileURLWithPath(file.string());
    // Saving comes first and is always offered, so index 0 means the same for the short list of
    // one choice and the long list of three.
    std::vector<std::string> choices { localizedString("SaveInDownloads") };
    if (isDisplayableFile(fileURL)) {
        choices.push_back(localizedString("DisplayFile"));
        choices.push_back(localizedString("DisplayFileAndSave"));
    }
    auto title = displayName.value_or(fileURL.lastPathComponent());
    // The answer may come after the manager or the window is gone, so the handler holds both
    // weakly and keeps its own copies of the path and the title.
    AlertController::choose(title, localizedString("ImportFileOptions"), std::move(choices), true, &presenter,
        [file, title, window, weak = WeakManager(m_anchor),
            completion = std::move(completion)](std::optional<int> choice) mutable {
            handleOpenedFileChoice(choice, file, title, window, weak, std::move(completion));
        });
}

void DownloadManager::handleOpenedFileChoice(std::optional<int> choice, const std::filesystem::path& file,
    const std::string& name, std::weak_ptr<platform::Responder> window, WeakManager weak,
    std::function<void(bool)> completion)
{
    // Captures by reference, which is fine because it is called only before this function returns.
    // The display case moves the completion away and must not call it afterwards.
    auto complete = [&](bool answer) {
        if (completion)
            completion(answer);
    };
    if (!choice) {
        complete(false);
        return;
    }
    switch (*choice) {
    case saveInDownloads:
    case displayAndSave:
        if (auto* self = manager(weak)) {
            // No bytes, no folder and no copy: the file is moved into the root folder, and the
            // user's download rules run on it.
            auto imported = self->importFile(
                platform::URL::fileURLWithPath(file.string()), std::nullopt, name, nullptr, false, true);
            // Nobody else hears of it: a save that did not happen is said, not passed over.
            if (!imported.success)
                AlertController::showMessage(name, imported.errorText, nullptr);
            // The tab gets the stored path, because the move has taken the file away from the path
            // that was handed over.
            if (*choice == displayAndSave && imported.success && imported.destination)
                openInWindow(window, platform::URL::fileURLWithPath(imported.destination->string()));
        }
        // No delay is needed here as in the display case: the tab reads the stored file, not the
        // one the caller may remove.
        complete(true);
        return;
    case display:
        openInWindow(window, platform::URL::fileURLWithPath(file.string()));
        // The tab reads the file at its original path, so the caller is told later.
        completeLater(std::move(completion));
        return;
    default:
        complete(false);
        return;
    }
}

// MARK: - The download list of older versions

void DownloadManager::importLegacyList(const std::optional<std::filesystem::path>& file)
{
    if (!file)
        return;
    auto root = rootFolder();
    // Without a folder to take it in, the list waits for a later start.
    if (!root)
        return;
    std::error_code error;
    if (!std::filesystem::exists(*file, error))
        return;
    auto list = KeyedArchiveParser::parseFile(*file);
    if (!list || !list->dictionary()) {
        // Kept aside for inspection, and never read again.
        keepUnreadableFileAside(*file, "Downloads");
        return;
    }
    importLegacyFolder(*list->dictionary(), *root);
    // Deleted only once it was taken over.
    std::filesystem::remove(*file, error);
}

void DownloadManager::importLegacyFolder(const platform::Dictionary& list, DownloadFolder& folder)
{
    const auto* files = platform::find(list, "files");
    if (!files || !files->array())
        return;
    bool changed = false;
    for (const auto& element : *files->array()) {
        const auto* record = element.dictionary();
        auto name = record ? textMember(*record, "name") : std::nullopt;
        // A name is one item of its folder, never a path.
        if (!name || singleComponentName(*name) != *name)
            continue;
        // The key alone marks a record as a folder. If its value is no array, the folder entry is
        // still taken over and the nested call returns at once.
        if (!platform::find(*record, "files")) {
            // The compound assignment evaluates its right side every time, so each file is
            // imported even when an earlier one has already set the flag.
            changed |= importLegacyFile(*record, *name, folder);
            continue;
        }
        auto label = integerMember(*record, "colorLabel");
        const auto& entries = folder.files();
        // Only folder entries match, so a file entry of the same name does not stand in for the
        // folder.
        auto found = std::ranges::find_if(
            entries, [&](const auto& entry) { return entry->isFolder() && entry->name() == *name; });
        if (found != entries.end()) {
            if (label && *label != (*found)->label()) {
                (*found)->setLabel(*label);
                changed = true;
            }
        } else {
            auto entry = Download::makeWithURL(folder, std::nullopt, *name, std::nullopt, true);
            entry->setName(*name);
            if (label)
                entry->setLabel(*label);
            folder.addDownload(std::move(entry), false);
            changed = true;
        }
        // Runs for known and new folders alike, so contents merge at every depth. A record "A"
        // whose files hold "b.txt" gives a folder entry A here, then a file entry b.txt in the
        // folder opened at A.
        auto subfolder = DownloadFolder::open(&m_user, folder.folderURL() / *name, false);
        importLegacyFolder(*record, *subfolder);
    }
    // Each level marks only its own folder, once after all its records, and stays untouched when
    // the list brought nothing new.
    if (changed)
        folder.markModified(true, true);
}

bool DownloadManager::importLegacyFile(
    const platform::Dictionary& record, const std::string& name, DownloadFolder& folder)
{
    auto label = integerMember(record, "colorLabel");
    const auto& entries = folder.files();
    auto found
        = std::ranges::find_if(entries, [&](const auto& entry) { return !entry->isFolder() && entry->name() == name; });
    // An unknown name becomes an entry with whatever address, type and label the record has. Only
    // the entry is made; no file is written or looked for.
    if (found == entries.end()) {
        auto entry = Download::makeWithURL(folder, urlMember(record), name, textMember(record, "mime"), false);
        entry->setName(name);
        if (label)
            entry->setLabel(*label);
        folder.addDownload(std::move(entry), false);
        return true;
    }
    auto& entry = **found;
    bool changed = false;
    // An entry that already has an address keeps it; the old list only fills the gap.
    if (!entry.url()) {
        if (auto url = urlMember(record)) {
            entry.setURL(std::move(url));
            changed = true;
        }
    }
    if (!entry.mime() || entry.mime()->empty()) {
        if (auto mime = textMember(record, "mime"))
            entry.setMime(std::move(mime));
        changed = true;
    }
    // Unlike the address and the type, a label in the old list replaces the one the entry has, as
    // it does for folders.
    if (label && *label != entry.label()) {
        entry.setLabel(*label);
        changed = true;
    }
    return changed;
}

} // namespace vu
