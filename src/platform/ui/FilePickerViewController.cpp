/*
 * Decides which files or folders may be chosen and delivers a single answer to the subclass.
 * userPick checks the paths before calling didPick, userCancel calls didCancel, and both share
 * m_answered, so whichever succeeds first shuts out the other.
 */
#include "platform/ui/FilePickerViewController.h"

#include "platform/ui/TypeIdentifier.h"

#include <algorithm>
#include <system_error>

namespace platform {

FilePickerViewController::FilePickerViewController(Mode mode, std::vector<std::string> contentTypes)
    : m_mode(mode)
    , m_contentTypes(std::move(contentTypes))
{
    setModalPresentationStyle(ModalPresentationStyle::FormSheet);
}

bool FilePickerViewController::isChoosingFolders() const
{
    // Export always picks a destination folder, whatever the content types say.
    return m_mode == Mode::Export || std::ranges::find(m_contentTypes, kTypeFolder) != m_contentTypes.end();
}

bool FilePickerViewController::accepts(const std::filesystem::path& path) const
{
    std::error_code error;
    // Symbolic links are followed, so a link is judged by what it points to.
    auto status = std::filesystem::status(path, error);
    if (error)
        return false;
    // Folders are settled before any type comparison; with both the folder type and a file type
    // listed, open mode accepts either.
    if (std::filesystem::is_directory(status))
        return isChoosingFolders();
    if (m_mode == Mode::Export || !std::filesystem::is_regular_file(status))
        return false;
    auto type = typeForFile(path);
    // One matching type is enough; an empty type list accepts no file.
    return std::ranges::any_of(m_contentTypes, [&](auto& allowed) { return typeConforms(type, allowed); });
}

bool FilePickerViewController::userPick(const std::vector<std::filesystem::path>& paths)
{
    if (m_answered || paths.empty())
        return false;
    if (paths.size() > 1 && (m_mode == Mode::Export || !m_allowsMultipleSelection))
        return false;
    // A single unacceptable path refuses the whole choice. The checks come before m_answered is
    // set, so the person can still choose again or cancel.
    if (!std::ranges::all_of(paths, [&](auto& path) { return accepts(path); }))
        return false;
    m_answered = true;
    // Held until the return, so the callback may drop other references to this controller while it
    // is still running.
    auto keepAlive = sharedController();
    didPick(paths);
    return true;
}

void FilePickerViewController::userCancel()
{
    if (m_answered)
        return;
    m_answered = true;
    auto keepAlive = sharedController();
    didCancel();
}

} // namespace platform
