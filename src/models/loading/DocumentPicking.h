#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// The picker of files to open, as the download engine's shared document picker offers it: the
// handler gets the chosen files, or nothing when the picker was cancelled.
class DocumentPicking {
public:
    using ResultHandler = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

    virtual ~DocumentPicking() = default;

    // The installed picker (borrowed), or none: then nothing is shown and no handler runs.
    static DocumentPicking* shared();
    static void setShared(DocumentPicking*);

    // Opens (does not copy) files of the given type identifiers.
    virtual void pickDocuments(std::vector<std::string> typeIdentifiers, bool allowsMultipleSelection, ResultHandler) = 0;
};

} // namespace vu
