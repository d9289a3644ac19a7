/*
 * Keeps two files per tab, its state and its snapshot, named by the tab's id plus an extension in
 * one folder. Writes pass through one method that skips content already on disk, helped by a
 * digest remembered for each file name. Whatever moves or removes a file must therefore drop its
 * digest as well. Without a folder nothing is read or written.
 */
#include "models/tabs/store/TabFiles.h"

#include "platform/foundation/FileSystem.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace vu {

namespace {

    // Reading a small file costs far less than writing it safely; a store that just started
    // finds most files as it would write them.
    bool hasContent(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
    {
        std::error_code error;
        // Comparing the sizes first avoids reading a file that cannot be equal.
        auto size = std::filesystem::file_size(path, error);
        if (error || size != bytes.size())
            return false;
        auto stored = platform::readFile(path);
        return stored && std::ranges::equal(*stored, bytes);
    }

} // namespace

TabFiles::TabFiles(std::optional<std::filesystem::path> folder)
    : m_folder(std::move(folder))
{
}

// The id becomes part of a path: a slash would lead into another folder, and a null character
// would end the name early in system calls.
bool TabFiles::isFileName(std::string_view id)
{
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos
        && id.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> TabFiles::file(std::string_view id, std::string_view extension) const
{
    if (!m_folder || !isFileName(id))
        return std::nullopt;
    std::string name(id);
    name += extension;
    return *m_folder / name;
}

// True also when there is no folder or the id cannot be a file name, and nothing is written then.
// False means only that the write itself failed.
bool TabFiles::write(std::string_view id, std::string_view extension, std::span<const std::uint8_t> bytes)
{
    if (!m_folder)
        return true;
    auto path = file(id, extension);
    if (!path)
        return true;
    auto digest = platform::sha256(bytes);
    auto name = path->filename().string();
    auto written = m_written.find(name);
    // A remembered digest decides without touching the disk; the file is read only for a name not
    // yet remembered. A change made to a file by other means goes unnoticed while its digest is
    // remembered.
    if (written != m_written.end() ? written->second == digest : hasContent(*path, bytes)) {
        m_written.insert_or_assign(std::move(name), std::move(digest));
        return true;
    }
    if (platform::writeFileAtomically(*path, bytes)) {
        m_written.insert_or_assign(std::move(name), std::move(digest));
        return true;
    }
    // After a failure the content on disk is not known, so the next write compares with the file
    // again.
    m_written.erase(name);
    return false;
}

bool TabFiles::writeState(std::string_view id, std::span<const std::uint8_t> bytes)
{
    return write(id, kStateExtension, bytes);
}

bool TabFiles::writeSnapshot(std::string_view id, std::span<const std::uint8_t> jpeg)
{
    return write(id, kSnapshotExtension, jpeg);
}

std::optional<platform::Data> TabFiles::read(std::string_view id, std::string_view extension) const
{
    auto path = file(id, extension);
    if (!path)
        return std::nullopt;
    auto data = platform::readFile(*path);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

std::optional<platform::Data> TabFiles::state(std::string_view id) const { return read(id, kStateExtension); }

std::optional<platform::Data> TabFiles::snapshot(std::string_view id) const
{
    return read(id, kSnapshotExtension);
}

// A file the source lacks is skipped, and one the target already has under that extension then
// stays.
void TabFiles::copy(std::string_view fromId, std::string_view toId)
{
    for (auto extension : std::array { kSnapshotExtension, kStateExtension }) {
        if (auto data = read(fromId, extension))
            write(toId, extension, *data);
    }
}

void TabFiles::moveFrom(const std::filesystem::path& folder, std::string_view id)
{
    for (auto extension : std::array { kSnapshotExtension, kStateExtension }) {
        auto target = file(id, extension);
        if (!target)
            return;
        std::error_code ignored;
        // A tab may lack either file, so a failed rename is ignored and the loop goes on to the
        // other extension.
        std::filesystem::rename(folder / target->filename(), *target, ignored);
        // The target may now hold other bytes than the remembered ones, and a stale digest could
        // make a later write skip wrongly.
        m_written.erase(target->filename().string());
    }
}

void TabFiles::removeAllExcept(const Ids& keep)
{
    if (!m_folder)
        return;
    std::error_code error;
    std::filesystem::directory_iterator entries(*m_folder, error);
    if (error)
        return;
    // Candidates are only collected during the walk. The order of directory entries is not
    // specified, so a list that protects a file may turn up after it.
    std::vector<std::pair<std::filesystem::path, std::string>> doomed;
    std::vector<platform::Data> keptAsideLists;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        std::string_view stem = name;
        // Tested before the extensions, so a file kept aside is never itself a candidate. Files
        // with neither extension are left alone too.
        if (name.find(platform::kUnreadableFileSuffix) != std::string::npos) {
            if (auto list = platform::readFile(entry.path()))
                keptAsideLists.push_back(std::move(*list));
            continue;
        }
        if (stem.ends_with(kStateExtension))
            stem.remove_suffix(kStateExtension.size());
        else if (stem.ends_with(kSnapshotExtension))
            stem.remove_suffix(kSnapshotExtension.size());
        else
            continue;
        if (!keep.contains(std::string(stem)))
            doomed.emplace_back(entry.path(), stem);
    }
    // A list that could not be read was kept aside for the person to recover; the files of the
    // tabs it names (their ids stand in it as text, whatever its format) stay with it.
    std::erase_if(doomed, [&keptAsideLists](const auto& file) {
        // A plain search for the id in the raw bytes. A chance hit, such as "A1" inside "A12",
        // only keeps a file longer.
        return std::ranges::any_of(keptAsideLists, [&file](const platform::Data& list) {
            std::string_view text(reinterpret_cast<const char*>(list.data()), list.size());
            return text.find(file.second) != std::string_view::npos;
        });
    });
    for (const auto& [path, id] : doomed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        // Otherwise a later write of the same bytes under this id would be skipped although the
        // file is gone.
        m_written.erase(path.filename().string());
    }
}

} // namespace vu
