#pragma once

#include "models/loading/DocumentPicking.h"
#include "platform/ui/DocumentPickerViewController.h"

#include <functional>
#include <memory>

namespace vu {

// The one delegate of the document pickers the app opens and exports files with. The picker is
// presented on top of the key window's screens (or on the given presenter), and the chosen files
// (nothing when the picker is cancelled) go to the handler of the latest request; without a key
// window with a root screen nothing is shown and no handler runs.
class DocumentPicker final : public DocumentPicking, public platform::DocumentPickerDelegate {
public:
    static const std::shared_ptr<DocumentPicker>& shared();

    void pickDocuments(std::vector<std::string> typeIdentifiers, bool allowsMultipleSelection, ResultHandler) override;
    // Lets the person choose a folder and copies (or moves) the files there, under free names.
    // The completion gets true once they are there, false when the person cancelled, nothing
    // could be placed, or there is no screen to ask on.
    void exportFiles(std::vector<std::filesystem::path> files, bool asCopy, platform::ViewController* presenter,
        std::function<void(bool)> completion);

    const ResultHandler& resultHandler() const { return m_resultHandler; }

private:
    void documentPickerDidPickDocuments(
        platform::DocumentPickerViewController&, const std::vector<std::filesystem::path>&) override;
    void documentPickerWasCancelled(platform::DocumentPickerViewController&) override;
    void answer(std::optional<std::vector<std::filesystem::path>>);

    ResultHandler m_resultHandler;
};

} // namespace vu
