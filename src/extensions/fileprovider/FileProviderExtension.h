#pragma once

#include "platform/fileprovider/FileProviderExtension.h"

namespace vu {

// The file provider of the app group's "File Provider Storage": it keeps no state and never calls
// the app; every call starts from the identifier or URL it is given and works on the disk at once.
//
// Names the person gives are checked before any file is touched: an empty name, "." and "..",
// and names holding "/" or NUL are refused (EINVAL); names beginning with "." are refused (EPERM),
// as they would be hidden and could overwrite the app's bookkeeping files, and so is any target
// outside the storage root (an identifier through "..", a folder that is a link elsewhere).
// Nothing is replaced: a move or new folder onto an existing name fails with EEXIST, and a failed
// import leaves the imported file where it was.
class FileProviderExtension final : public platform::FileProviderExtension {
public:
    std::unique_ptr<platform::FileProviderItem> itemForIdentifier(const std::string& identifier) override;
    std::optional<platform::URL> urlForItemWithPersistentIdentifier(const std::string& identifier) override;
    std::optional<std::string> persistentIdentifierForItemAtURL(const platform::URL&) override;

    // The files already lie on the disk.
    void startProvidingItemAtURL(const platform::URL&, const Completion&) override;
    void stopProvidingItemAtURL(const platform::URL&) override { }

    void importDocumentAtURL(const platform::URL&, const std::string& parentIdentifier, const ItemCompletion&) override;
    void createDirectoryWithName(
        const std::string& name, const std::string& parentIdentifier, const ItemCompletion&) override;
    void renameItemWithIdentifier(const std::string& identifier, const std::string& name, const ItemCompletion&) override;
    void reparentItemWithIdentifier(const std::string& identifier, const std::string& parentIdentifier,
        const std::optional<std::string>& newName, const ItemCompletion&) override;
    // There is no trash folder: the item is removed for good, and the item handed back (at its
    // former place) reports itself as trashed.
    void trashItemWithIdentifier(const std::string& identifier, const ItemCompletion&) override;
    void deleteItemWithIdentifier(const std::string& identifier, const Completion&) override;

    std::unique_ptr<platform::FileProviderEnumerator> enumeratorForContainerItemIdentifier(
        const std::string&) override;
};

} // namespace vu
