// Export and import of the user's data: the settings rows, the service accounts and the user
// actions reach the user's export manager.
#include "app/AppUserServices.h"

#include "models/accounts/ExportImportManager.h"
#include "users/User.h"

namespace vu {

void AppUserServices::exportData(User& user, std::string_view kind, std::optional<std::string_view> destination,
    platform::ViewController* presenter, platform::View* sourceView)
{
    user.exportImportManager().exportData(kind, destination, presenter, sourceView);
}

void AppUserServices::importData(User& user, std::string_view kind, std::optional<std::string_view> source,
    platform::ViewController* presenter, std::function<void(bool)> completion)
{
    std::optional<ImportSource> importSource;
    if (source)
        importSource = std::string(*source);
    // The callers keep a yes-or-no answer: only a failure is a no.
    user.exportImportManager().importData(kind, std::move(importSource), std::nullopt, presenter, nullptr,
        [completion = std::move(completion)](ImportOutcome outcome) {
            if (completion)
                completion(outcome != ImportOutcome::failed);
        });
}

} // namespace vu
