#pragma once

#include "app/ViewController.h"

namespace vu {

// The app's answer to the files a window is handed: each data kind goes through the user's
// export manager, which asks the user and imports it into the kind's store. Any other file is offered to the user's downloads (saved there, shown
// in a tab, or both), in AppFileImporterDownloads.cpp.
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
