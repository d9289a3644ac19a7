/*
 * Passes a handed file to the user's import manager and reports back once that manager calls its
 * callback.
 */
#include "app/AppFileImporter.h"

#include "models/accounts/ExportImportManager.h"
#include "users/User.h"

namespace vu {

void AppFileImporter::install()
{
    static AppFileImporter importer;
    ViewController::FileImporter::setCurrent(&importer);
}

void AppFileImporter::importData(User& user, std::string_view kind, const std::filesystem::path& file,
    const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion)
{
    user.exportImportManager().importData(kind, file, fileName, &presenter, nullptr,
        [completion = std::move(completion)](ImportOutcome) {
            // The outcome is dropped, and an empty completion is skipped because calling an empty
            // std::function throws.
            if (completion)
                completion();
        });
}

} // namespace vu
