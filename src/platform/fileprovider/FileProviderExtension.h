#pragma once

#include "platform/fileprovider/FileProviderEnumerator.h"
#include "platform/fileprovider/FileProviderItem.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A file provider: answers for its items by identifier and URL and carries out what the person
// does to them. Every call completes before it returns. Errors carry an errno as their code; an
// error with code 0 says the provider could not tell where the item lies.
class FileProviderExtension {
public:
    using ItemCompletion = std::function<void(std::unique_ptr<FileProviderItem>, std::optional<Error>)>;
    using Completion = std::function<void(std::optional<Error>)>;

    virtual ~FileProviderExtension() = default;

    virtual std::unique_ptr<FileProviderItem> itemForIdentifier(const std::string& identifier) = 0;
    virtual std::optional<URL> urlForItemWithPersistentIdentifier(const std::string& identifier) = 0;
    virtual std::optional<std::string> persistentIdentifierForItemAtURL(const URL&) = 0;

    // Before and after an item's file is read.
    virtual void startProvidingItemAtURL(const URL&, const Completion&) = 0;
    virtual void stopProvidingItemAtURL(const URL&) = 0;

    // Takes in a file the person wrote elsewhere (it is moved, and keeps its name).
    virtual void importDocumentAtURL(const URL&, const std::string& parentIdentifier, const ItemCompletion&) = 0;
    virtual void createDirectoryWithName(
        const std::string& name, const std::string& parentIdentifier, const ItemCompletion&)
        = 0;
    virtual void renameItemWithIdentifier(const std::string& identifier, const std::string& name, const ItemCompletion&)
        = 0;
    // Without a new name the item keeps its own.
    virtual void reparentItemWithIdentifier(const std::string& identifier, const std::string& parentIdentifier,
        const std::optional<std::string>& newName, const ItemCompletion&)
        = 0;
    virtual void trashItemWithIdentifier(const std::string& identifier, const ItemCompletion&) = 0;
    virtual void deleteItemWithIdentifier(const std::string& identifier, const Completion&) = 0;

    virtual std::unique_ptr<FileProviderEnumerator> enumeratorForContainerItemIdentifier(const std::string&) = 0;
};

} // namespace platform
