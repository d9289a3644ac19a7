#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Data offered for drag and drop or sharing, under one or more type identifiers, loaded on
// demand. Completions run on the caller's thread before the load call returns in this
// headless form; a backend may run them later.
class ItemProvider {
public:
    using DataCompletion = std::function<void(Expected<Data>)>;
    using DataLoader = std::function<void(DataCompletion)>;
    using FileCompletion = std::function<void(Expected<std::filesystem::path>)>;
    // An item as an extension loads it: a URL for the URL types (when the bytes are one), text
    // for the text types, else the bytes as they are.
    using Item = std::variant<URL, std::string, Data>;
    using ItemCompletion = std::function<void(Expected<Item>)>;

    ItemProvider() = default;
    // The text as plain text; a URL as URL (and a file URL for a file path).
    static std::shared_ptr<ItemProvider> withString(std::string);
    static std::shared_ptr<ItemProvider> withURL(std::string url);
    // The file's contents under the type its extension names (data for unknown extensions).
    static std::shared_ptr<ItemProvider> withContentsOf(const std::filesystem::path&);

    void registerDataRepresentation(std::string typeIdentifier, DataLoader);
    void registerFileRepresentation(std::string typeIdentifier, std::filesystem::path);

    std::vector<std::string> registeredTypeIdentifiers() const;
    bool hasItemConformingTo(std::string_view typeIdentifier) const;
    const std::optional<std::string>& suggestedName() const { return m_suggestedName; }
    void setSuggestedName(std::optional<std::string> name) { m_suggestedName = std::move(name); }

    // Loads the first representation that conforms to the type.
    void loadDataRepresentation(std::string_view typeIdentifier, DataCompletion) const;
    // The item of the first representation that conforms to the type.
    void loadItem(std::string_view typeIdentifier, ItemCompletion) const;
    // The preview an extension shows for the attachment (an image file's URL, or image data);
    // an error when the attachment has none.
    void setPreviewImageLoader(std::function<void(ItemCompletion)> loader) { m_previewLoader = std::move(loader); }
    void loadPreviewImage(ItemCompletion) const;

    // A file with the data: the registered file, or a temporary copy of the data (removed by
    // the caller when done).
    void loadFileRepresentation(std::string_view typeIdentifier, FileCompletion) const;

private:
    struct Representation {
        std::string typeIdentifier;
        DataLoader loader;
        std::optional<std::filesystem::path> file;
    };
    const Representation* find(std::string_view typeIdentifier) const;

    std::vector<Representation> m_representations;
    std::optional<std::string> m_suggestedName;
    std::function<void(ItemCompletion)> m_previewLoader;
};

// One dragged item and what it came from.
struct DragItem {
    std::shared_ptr<ItemProvider> itemProvider;
    std::optional<std::string> localObject;
};

} // namespace platform
