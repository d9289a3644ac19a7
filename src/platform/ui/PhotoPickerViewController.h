#pragma once

#include "platform/ui/FilePickerViewController.h"
#include "platform/ui/ItemProvider.h"

#include <memory>
#include <vector>

namespace platform {

class PhotoPickerViewController;

// One chosen picture, loaded on demand through its item provider.
struct PickerResult {
    std::shared_ptr<ItemProvider> itemProvider;
};

class PhotoPickerDelegate {
public:
    virtual ~PhotoPickerDelegate() = default;
    // The chosen pictures; none when the person cancelled. The delegate closes the picker.
    virtual void pickerDidFinishPicking(PhotoPickerViewController&, const std::vector<PickerResult>&) = 0;
};

// The photo picker: chooses pictures from the person's pictures, up to a limit (0 for any
// number).
class PhotoPickerViewController final : public FilePickerViewController {
public:
    explicit PhotoPickerViewController(int selectionLimit = 1);

    int selectionLimit() const { return m_selectionLimit; }
    std::shared_ptr<PhotoPickerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PhotoPickerDelegate> delegate) { m_delegate = std::move(delegate); }

protected:
    void didPick(const std::vector<std::filesystem::path>&) override;
    void didCancel() override;

private:
    void finish(const std::vector<PickerResult>&);

    int m_selectionLimit;
    std::weak_ptr<PhotoPickerDelegate> m_delegate;
};

} // namespace platform
