#include "app/AppFileImporter.h"

#include "addressbar/url/WebURL.h"
#include "foundation/locale/LocalizedString.h"
#include "loading/CertificateManager.h"
#include "loading/LoadingStores.h"
#include "platform/foundation/FileSystem.h"
#include "ui/controls/AlertController.h"

namespace vu {

void AppFileImporter::install()
{
    static AppFileImporter importer;
    ViewController::FileImporter::setCurrent(&importer);
}

void AppFileImporter::importData(User& user, std::string_view kind, const std::filesystem::path& file,
    const std::string& fileName, platform::ViewController& presenter, std::function<void()> completion)
{
    std::string message;
    if (kind == "certificates") {
        auto bytes = platform::readFile(file);
        bool imported = bytes && LoadingStores::shared().certificates(user).importCertificate(*bytes, fileName);
        message = localizedString(imported ? "ImportSuccessful" : "ImportFailed");
    } else {
        // The stores of the other kinds come with their subsystems.
        message = localizedString("ImportNotAvailable");
    }
    AlertController::showMessage(fileName, message, &presenter);
    completion();
}

void AppFileImporter::offerImportedFile(User&, const std::filesystem::path&, const platform::URL& handedURL,
    const std::string&, platform::ViewController& presenter, std::function<void()> completion)
{
    // The tab reads the file where it was handed over, not the copy that goes with the completion.
    if (auto* window = dynamic_cast<ViewController*>(&presenter)) {
        if (auto url = WebURL::create(handedURL.absoluteString()))
            window->openExternalURL(std::move(*url));
    }
    completion();
}

} // namespace vu
