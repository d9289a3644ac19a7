/*
 * Decides which question precedes a download and which name it shows, from the arguments alone.
 */
#include "browser/window/DownloadConfirmation.h"

namespace vu {

DownloadPrompt downloadPrompt(std::optional<bool> confirm, bool askForName, int downloadConfirmationSetting)
{
    if (askForName)
        return DownloadPrompt::askForName;
    // Presence is tested before value, so an explicit false wins over a setting of 1.
    bool asks = confirm ? *confirm : downloadConfirmationSetting == 1;
    return asks ? DownloadPrompt::confirm : DownloadPrompt::none;
}

std::string downloadShownName(const std::optional<std::string>& fileName, const platform::URL& url)
{
    return fileName ? *fileName : url.lastPathComponent();
}

} // namespace vu
