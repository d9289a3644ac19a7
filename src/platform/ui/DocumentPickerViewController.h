#pragma once

#include "platform/ui/FilePickerViewController.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    // The files chosen to open (or their copies), or where exported files now are.
    virtual void documentPickerDidPickDocuments(DocumentPickerViewController&, const std::vector<std::filesystem::path>&) { }
    virtual void documentPickerWasCancelled(DocumentPickerViewController&) { }
};

// The document picker: opens files of some types (in place, or copies the app may keep), or
// exports files (copies or moves them into the folder the person chooses). It closes itself
// when answered, then tells its delegate.
class DocumentPickerViewController final : public FilePickerViewController {
public:
    static std::shared_ptr<DocumentPickerViewController> forOpening(std::vector<std::string> contentTypes, bool asCopy = false);
    static std::shared_ptr<DocumentPickerViewController> forExporting(std::vector<std::filesystem::path> files, bool asCopy = true);

    bool isCopying() const { return m_asCopy; }
    // The files an export picker exports.
    const std::vector<std::filesystem::path>& exportedFiles() const { return m_exportedFiles; }
    std::shared_ptr<DocumentPickerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Made by forOpening and forExporting.
    DocumentPickerViewController(Mode, std::vector<std::string> contentTypes, bool asCopy);

protected:
    void didPick(const std::vector<std::filesystem::path>&) override;
    void didCancel() override;

private:
    std::vector<std::filesystem::path> copiesToOpen(const std::vector<std::filesystem::path>&) const;
    std::vector<std::filesystem::path> exportInto(const std::filesystem::path& folder) const;

    bool m_asCopy;
    std::vector<std::filesystem::path> m_exportedFiles;
    std::weak_ptr<DocumentPickerDelegate> m_delegate;
};

} // namespace platform
