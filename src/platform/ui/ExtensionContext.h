#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/ItemProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One item another program hands to an extension: a title, a text and the attachments that
// carry its contents.
struct ExtensionItem {
    std::optional<std::string> attributedTitle;
    std::optional<std::string> attributedContentText;
    std::vector<std::shared_ptr<ItemProvider>> attachments;

    // The attachment a desktop hands over as one argument: an absolute URL (a "file:" URL
    // names a file), or a file path. An internet shortcut file (".url") gives the URL it holds;
    // any other file its file URL, with the file's contents under its own type and, for an
    // image, the file as its preview. An error for a file that cannot be read or a shortcut
    // without a URL.
    static Expected<std::shared_ptr<ItemProvider>> attachmentForArgument(std::string_view);
};

// The request an extension serves: the items handed to it, and its end. The host learns of the
// end once, through the completion handler.
class ExtensionContext {
public:
    explicit ExtensionContext(std::vector<ExtensionItem> inputItems = {});

    const std::vector<ExtensionItem>& inputItems() const { return m_inputItems; }

    // Ends the request, returning no items; later calls do nothing.
    void completeRequest();
    bool isCompleted() const { return m_isCompleted; }
    void setCompletionHandler(std::function<void()> handler) { m_completionHandler = std::move(handler); }

private:
    std::vector<ExtensionItem> m_inputItems;
    bool m_isCompleted { false };
    std::function<void()> m_completionHandler;
};

} // namespace platform
