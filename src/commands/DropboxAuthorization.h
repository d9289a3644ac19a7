#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

class User;

// The user's Dropbox account as the rest of the app asks it: whether the user can use Dropbox
// now, and the transfers the downloads, the browser window and the data export make there. The
// accounts implement it and install it at start; while none is installed nobody is signed in.
// The transfers answer on the main loop.
class DropboxAuthorization {
public:
    // Whether the transfer succeeded, and what went wrong when it did not.
    using UploadCompletion = std::function<void(bool success, std::optional<std::string> errorText)>;
    using ImportCompletion = std::function<void(std::optional<platform::Data>, std::optional<std::string> errorText)>;

    // What the uploads answer while the account has no signed-in client.
    static constexpr std::string_view kNotSignedInErrorText = "Dropbox Error";

    virtual ~DropboxAuthorization() = default;

    // The shared token storage exists and holds an access token for the user, and the account
    // has a signed-in client.
    virtual bool isAuthorized(User&) const = 0;

    // Uploads a downloaded file into the user's folder ("dropboxSandboxPath") under its name.
    virtual void uploadFile(User&, const std::filesystem::path&, UploadCompletion);
    // Uploads exported data into the user's folder under the name.
    virtual void exportData(User&, platform::Data, const std::string& fileName, UploadCompletion);
    // Fetches the file of that name from the user's folder.
    virtual void importData(User&, const std::string& fileName, ImportCompletion);

    // The installed answer (borrowed), or nullptr.
    static DropboxAuthorization* current();
    static void setCurrent(DropboxAuthorization*);
};

} // namespace vu
