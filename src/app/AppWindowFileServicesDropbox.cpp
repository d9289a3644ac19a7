// Saved pages, PDFs and images go up to the user's Dropbox folder.
#include "app/AppWindowFileServices.h"

#include "commands/DropboxAuthorization.h"

namespace vu {

void AppWindowFileServices::uploadToDropbox(
    User& user, const platform::Data& data, const std::string& fileName, Completion completion)
{
    // Without an authorization object the completion runs at once, before this method returns.
    auto* dropbox = DropboxAuthorization::current();
    if (!dropbox)
        return completion(std::string(DropboxAuthorization::kNotSignedInErrorText));
    // The completion moves into the callback, so it must not be used here after this call.
    dropbox->exportData(user, data, fileName,
        [completion = std::move(completion)](bool success, std::optional<std::string> errorText) {
            if (success)
                return completion(std::nullopt);
            // The completion reads an empty optional as success, so a failure without text needs a
            // fallback message.
            completion(errorText ? std::move(errorText) : std::string(DropboxAuthorization::kNotSignedInErrorText));
        });
}

} // namespace vu
