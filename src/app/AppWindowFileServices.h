#pragma once

#include "models/downloads/WindowFileServices.h"

namespace vu {

// The app's answers to what a browser window asks of the download engine and the accounts,
// installed once at start. Downloads of an address (download-as, saving a link) and saved files
// go to the user's download manager; saved pages and images go up to the user's Dropbox.
class AppWindowFileServices : public WindowFileServices {
public:
    void downloadURL(User&, const platform::URL&, const std::optional<std::string>& fileName,
        const std::optional<platform::URL>& referrer, platform::WebView*) override;
    // A new entry of the user's downloads, under a free name; the download rules run for it.
    void importFile(User&, const platform::Data&, const std::optional<platform::URL>& source,
        const std::string& fileName, Completion) override;
    // Through the user's Dropbox account (AppWindowFileServicesDropbox.cpp).
    void uploadToDropbox(User&, const platform::Data&, const std::string& fileName, Completion) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
