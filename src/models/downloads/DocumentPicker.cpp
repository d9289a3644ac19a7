/*
 * Shows the system's document picker for opening or exporting files and hands the outcome to one
 * stored handler. Both kinds of request store their handler before presenting, and the two
 * delegate callbacks meet in answer(), which takes the handler out and runs it. There is a single
 * handler slot, so a newer request replaces a handler that is still waiting.
 */
#include "models/downloads/DocumentPicker.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu {

const std::shared_ptr<DocumentPicker>& DocumentPicker::shared()
{
    static const auto picker = std::make_shared<DocumentPicker>();
    return picker;
}

void DocumentPicker::pickDocuments(std::vector<std::string> typeIdentifiers, bool allowsMultipleSelection, ResultHandler handler)
{
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    // Opened where they are: the caller reads the files and keeps what it needs.
    auto picker = platform::DocumentPickerViewController::forOpening(std::move(typeIdentifiers), false);
    picker->setAllowsMultipleSelection(allowsMultipleSelection);
    // The picker reports to the shared object while the handler is stored on this one, so requests
    // have to be made through shared().
    picker->setDelegate(shared());
    m_resultHandler = std::move(handler);
    topmostViewController(*root).present(std::move(picker), true, nullptr);
}

void DocumentPicker::exportFiles(std::vector<std::filesystem::path> files, bool asCopy,
    platform::ViewController* presenter, std::function<void(bool)> completion)
{
    if (!presenter) {
        auto* window = platform::Application::shared().keyWindow();
        if (auto* root = window ? window->rootViewController() : nullptr)
            presenter = &topmostViewController(*root);
    }
    if (!presenter) {
        // Without a screen the completion gets its answer inside this call, and the stored handler
        // stays as it was.
        if (completion)
            completion(false);
        return;
    }
    auto picker = platform::DocumentPickerViewController::forExporting(std::move(files), asCopy);
    picker->setDelegate(shared());
    // Cancelling gives no list and so false; a list with one placed path gives true.
    m_resultHandler = [completion = std::move(completion)](std::optional<std::vector<std::filesystem::path>> placed) {
        if (completion)
            completion(placed && !placed->empty());
    };
    presenter->present(std::move(picker), true, nullptr);
}

void DocumentPicker::documentPickerDidPickDocuments(
    platform::DocumentPickerViewController&, const std::vector<std::filesystem::path>& files)
{
    answer(files);
}

void DocumentPicker::documentPickerWasCancelled(platform::DocumentPickerViewController&)
{
    answer(std::nullopt);
}

void DocumentPicker::answer(std::optional<std::vector<std::filesystem::path>> files)
{
    // The handler may ask for another picker, which installs its own.
    auto handler = std::move(m_resultHandler);
    // A moved-from std::function has no specified content, so the slot is emptied explicitly.
    m_resultHandler = nullptr;
    if (handler)
        handler(std::move(files));
}

} // namespace vu
