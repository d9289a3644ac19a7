#pragma once

#include "loading/DocumentPicking.h"
#include "platform/ui/DocumentPickerViewController.h"

#include <memory>

namespace vu {

// The one delegate of the document pickers the app opens files with. The picker is presented
// on top of the key window's screens, and the chosen files (nothing when the picker is
// cancelled) go to the handler of the latest request; without a key window with a root screen
// nothing is shown and no handler runs.
class DocumentPicker final : public DocumentPicking, public platform::DocumentPickerDelegate {
public:
    static const std::shared_ptr<DocumentPicker>& shared();

    void pickDocuments(std::vector<std::string> typeIdentifiers, bool allowsMultipleSelection, ResultHandler) override;

    const ResultHandler& resultHandler() const { return m_resultHandler; }

private:
    void documentPickerDidPickDocuments(
        platform::DocumentPickerViewController&, const std::vector<std::filesystem::path>&) override;
    void documentPickerWasCancelled(platform::DocumentPickerViewController&) override;
    void answer(std::optional<std::vector<std::filesystem::path>>);

    ResultHandler m_resultHandler;
};

} // namespace vu
