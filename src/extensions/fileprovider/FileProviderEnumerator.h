#pragma once

#include "platform/fileprovider/FileProviderEnumerator.h"

#include <string>

namespace vu {

// Lists one folder of the storage root. Nothing watches the disk: a listing shows what is there
// when it is asked for, and a change enumeration always reports the container itself as updated
// at the one constant anchor.
class FileProviderEnumerator final : public platform::FileProviderEnumerator {
public:
    explicit FileProviderEnumerator(std::string enumeratedItemIdentifier);

    const std::string& enumeratedItemIdentifier() const { return m_enumeratedItemIdentifier; }
    const platform::FileProviderSyncAnchor& anchor() const { return m_anchor; }

    void invalidate() override { }
    // All items in one batch, in the order the file system gives; hidden names are left out.
    void enumerateItems(platform::FileProviderEnumerationObserver&, const platform::FileProviderPage&) override;
    void enumerateChanges(platform::FileProviderChangeObserver&, const platform::FileProviderSyncAnchor&) override;
    void currentSyncAnchor(const std::function<void(platform::FileProviderSyncAnchor)>& completion) override;

private:
    std::string m_enumeratedItemIdentifier;
    platform::FileProviderSyncAnchor m_anchor;
};

} // namespace vu
