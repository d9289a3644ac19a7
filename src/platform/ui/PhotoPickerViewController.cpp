/*
 * Narrows the file picker to images and turns the picked paths into item providers for the
 * delegate. Picking and cancelling both end in finish, a cancel with an empty list.
 */
#include "platform/ui/PhotoPickerViewController.h"

#include "platform/ui/TypeIdentifier.h"

#include <algorithm>

namespace platform {

PhotoPickerViewController::PhotoPickerViewController(int selectionLimit)
    : FilePickerViewController(Mode::Open, { std::string(kTypeImage) })
    , m_selectionLimit(std::max(0, selectionLimit))
{
    // A limit of 0, which a negative one also becomes, means any number, so only 1 turns multiple
    // selection off.
    setAllowsMultipleSelection(m_selectionLimit != 1);
}

void PhotoPickerViewController::didPick(const std::vector<std::filesystem::path>& paths)
{
    std::vector<PickerResult> results;
    for (auto& path : paths) {
        // Counts results rather than paths, so a file that yields no provider uses up none of the
        // limit.
        if (m_selectionLimit > 0 && static_cast<int>(results.size()) == m_selectionLimit)
            break;
        if (auto provider = ItemProvider::withContentsOf(path))
            results.push_back({ std::move(provider) });
    }
    finish(results);
}

void PhotoPickerViewController::didCancel()
{
    finish({});
}

void PhotoPickerViewController::finish(const std::vector<PickerResult>& results)
{
    if (auto delegate = m_delegate.lock())
        delegate->pickerDidFinishPicking(*this, results);
}

} // namespace platform
