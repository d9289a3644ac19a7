/*
 * Turns the answer of the file picker into files for the delegate. Depending on mode and m_asCopy,
 * didPick passes the chosen paths on, copies them into a new temporary folder, or places the
 * exported files in the chosen folder. This file work is done before the sheet is dismissed, and
 * the delegate hears of the result in the dismissal's completion. Files that cannot be copied or
 * moved are left out, so the result may be shorter than the request, or empty.
 */
#include "platform/ui/DocumentPickerViewController.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

namespace {

// A name in the folder that no file has yet: "name.ext", else "name 2.ext", "name 3.ext", ...
std::filesystem::path freePathIn(const std::filesystem::path& folder, const std::filesystem::path& name)
{
    std::error_code error;
    auto candidate = folder / name;
    // Only the last extension counts as one: a taken "a.tar.gz" leads to "a.tar 2.gz".
    for (int number = 2; std::filesystem::exists(candidate, error) && number < 10000; ++number)
        candidate = folder / (name.stem().string() + " " + std::to_string(number) + name.extension().string());
    return candidate;
}

// Copies through a temporary name, so that no half-written file ever carries the real one.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    // The temporary file sits beside the target, so the final rename stays within one file system
    // and needs no second copy. A leftover ".part" of the same name is overwritten.
    auto temporary = to;
    temporary += ".part";
    if (!std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, to, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error)
        return true;
    // Another file system: copy, then remove the original.
    if (!copyFile(from, to))
        return false;
    // The copy is already in place, so the move counts as done even if the original cannot be
    // removed.
    std::filesystem::remove(from, error);
    return true;
}

} // namespace

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::forOpening(std::vector<std::string> contentTypes, bool asCopy)
{
    return std::make_shared<DocumentPickerViewController>(Mode::Open, std::move(contentTypes), asCopy);
}

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::forExporting(std::vector<std::filesystem::path> files, bool asCopy)
{
    auto picker = std::make_shared<DocumentPickerViewController>(Mode::Export, std::vector<std::string> {}, asCopy);
    picker->m_exportedFiles = std::move(files);
    return picker;
}

DocumentPickerViewController::DocumentPickerViewController(Mode mode, std::vector<std::string> contentTypes, bool asCopy)
    : FilePickerViewController(mode, std::move(contentTypes))
    , m_asCopy(asCopy)
{
}

std::vector<std::filesystem::path> DocumentPickerViewController::copiesToOpen(const std::vector<std::filesystem::path>& files) const
{
    std::error_code error;
    // mkdtemp replaces the six X characters in this very string, so it must be writable, and the
    // folder path is built from it only afterwards.
    auto pattern = (std::filesystem::temp_directory_path(error) / "vureduvaraz-picked-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data()))
        return {};
    std::filesystem::path folder(pattern);
    std::vector<std::filesystem::path> copies;
    for (auto& file : files) {
        // The folder is new, so names clash only among the picked files: two called "a.txt" from
        // different places become "a.txt" and "a 2.txt".
        auto copy = freePathIn(folder, file.filename());
        if (copyFile(file, copy))
            copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<std::filesystem::path> DocumentPickerViewController::exportInto(const std::filesystem::path& folder) const
{
    std::vector<std::filesystem::path> placed;
    for (auto& file : m_exportedFiles) {
        auto destination = freePathIn(folder, file.filename());
        if (m_asCopy ? copyFile(file, destination) : moveFile(file, destination))
            placed.push_back(std::move(destination));
    }
    return placed;
}

void DocumentPickerViewController::didPick(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::filesystem::path> result;
    // For an export the picked path is the destination folder, so `paths` must not be empty here.
    // Chosen folders are passed on as they are, since copyFile handles single files.
    if (mode() == Mode::Export)
        result = exportInto(paths.front());
    else if (m_asCopy && !isChoosingFolders())
        result = copiesToOpen(paths);
    else
        result = paths;
    auto delegate = m_delegate;
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    // The completion holds only weak references and a copy of the result. It tells the delegate
    // that was set when the person answered, and stays silent if that delegate or the picker is
    // gone.
    dismiss(true, [delegate, weakSelf, result] {
        auto self = std::static_pointer_cast<DocumentPickerViewController>(weakSelf.lock());
        if (auto target = delegate.lock(); target && self)
            target->documentPickerDidPickDocuments(*self, result);
    });
}

void DocumentPickerViewController::didCancel()
{
    auto delegate = m_delegate;
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    dismiss(true, [delegate, weakSelf] {
        auto self = std::static_pointer_cast<DocumentPickerViewController>(weakSelf.lock());
        if (auto target = delegate.lock(); target && self)
            target->documentPickerWasCancelled(*self);
    });
}

} // namespace platform
