#pragma once

#include "platform/foundation/Value.h"
#include "users/UserOwnedStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {
class View;
class ViewController;
}

namespace vu {

class User;

// How an import ended. A cancel (by the user, or an import with nothing to apply) is no failure.
enum class ImportOutcome { imported, cancelled, failed };

// Where an import's bytes come from: a source by name ("dropbox", "webdav", "cloud", "user") or
// a local file.
using ImportSource = std::variant<std::string, std::filesystem::path>;

// The user's exporter and importer of his data kinds (settings, bookmarks, history, filters,
// tabs, ...): it knows which store owns a kind, what its file is called and how its bytes are
// made and read back. It asks the user before each import and reports failures itself; the
// closures it hands out hold its user weakly, so an answer after the user went away is dropped.
class ExportImportManager final : public UserOwnedStore {
public:
    using Presenter = platform::ViewController*;
    using ImportCompletion = std::function<void(ImportOutcome)>;

    explicit ExportImportManager(User&);
    ~ExportImportManager() override;

    // Hands the kind's bytes to the destination ("apps", "cloud", "dropbox", "webdav"); an
    // unknown kind or destination, or none, does nothing.
    void exportData(std::string_view kind, std::optional<std::string_view> destination, Presenter,
        platform::View* sender);
    // Fetches the kind's bytes from the source and asks the user to import them. `name` is the
    // file's name for a local file (else its own).
    void importData(std::string_view kind, std::optional<ImportSource>, std::optional<std::string> name, Presenter,
        platform::View* sender, ImportCompletion);
    // Bytes at hand: an alert when there are none or an error text came instead; else the
    // question of the kind, then the store's import. A failed import shows one alert and ends
    // after its OK; a failed Replace puts back what the store held.
    void confirmImport(std::optional<platform::Data>, std::optional<std::string> errorText, std::string_view kind,
        std::optional<std::string> name, Presenter, ImportCompletion);

    // The end of an export to an account: an alert with the error, else a short notification.
    static void showExportResult(std::optional<std::string> errorText, Presenter);

    // The kind's bytes as an export makes them for this manager's user; nothing for a kind
    // without export.
    std::optional<platform::Data> exportedData(std::string_view kind, Presenter);

private:
    static void finish(const ImportCompletion&, ImportOutcome);
    // The "Import" alert with the message; the completion learns of the failure after its OK.
    static void showImportFailure(std::string message, Presenter, ImportCompletion);
    void applyImport(std::optional<int> choice, std::string kind, platform::Data, std::string name, Presenter,
        ImportCompletion);
    void importFromSource(const std::string& source, std::string kind, std::string fileName, Presenter,
        platform::View* sender, ImportCompletion);
    // Reads a file the person gave whole on a worker (a history of a million links is some
    // hundred MB) and hands its bytes, none when it does not read, to the manager on the main loop;
    // nothing once the user went away. A quit gives the read up.
    using ReadFileCompletion = std::function<void(ExportImportManager&, std::optional<platform::Data>)>;
    void readImportFile(std::filesystem::path, ReadFileCompletion);

    // Destinations.
    void exportToApps(platform::Data, const std::string& fileName, Presenter, platform::View* sender);
    void exportToFiles(platform::Data, const std::string& fileName, Presenter);
    void exportToDropbox(platform::Data, const std::string& fileName, Presenter);
    void exportToWebDAV(platform::Data, const std::string& fileName, Presenter);

    // Sources.
    void importFromFiles(std::string kind, const std::string& fileName, Presenter, ImportCompletion);
    void importFromDropbox(std::string kind, const std::string& fileName, Presenter, ImportCompletion);
    void importFromWebDAV(std::string kind, const std::string& fileName, Presenter, ImportCompletion);
    void importFromOtherUser(std::string kind, Presenter, platform::View* sender, ImportCompletion);
    void copyDataFromUser(User& other, std::string kind, Presenter, ImportCompletion);

    User& m_user;
};

} // namespace vu
