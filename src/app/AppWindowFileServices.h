#pragma once

#include "browser/window/WindowFileServices.h"

namespace vu {

// The app's answers to what a browser window asks of the download engine and the accounts,
// installed once at start. Downloads of an address (download-as, saving a link) go to the
// user's download manager; importing a file and the Dropbox upload answer as the window does
// until the file import and the Dropbox account come.
class AppWindowFileServices : public WindowFileServices {
public:
    void downloadURL(User&, const platform::URL&, const std::optional<std::string>& fileName,
        const std::optional<platform::URL>& referrer, BrowserTabView*) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
