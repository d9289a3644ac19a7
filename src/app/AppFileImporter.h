#pragma once

#include "app/ViewController.h"

namespace vu {

// The app's answer to the files a window is handed: each data kind goes to the store of its
// subsystem where that subsystem is built (the certificates, so far); the others say that they
// cannot be imported yet. Any other file opens in a tab until the downloads take it over.
class AppFileImporter final : public ViewController::FileImporter {
public:
    void importData(User&, std::string_view kind, const std::filesystem::path& file, const std::string& fileName,
        platform::ViewController& presenter, std::function<void()> completion) override;
    void offerImportedFile(User&, const std::filesystem::path& file, const platform::URL& handedURL,
        const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion) override;

    // Makes the app's answer the current one, for the life of the process.
    static void install();
};

} // namespace vu
