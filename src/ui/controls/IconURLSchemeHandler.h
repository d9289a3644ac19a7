#pragma once

#include "platform/web/URLSchemeHandler.h"

namespace vu {

// Answers "icon:" addresses of the app's local documents: the part after the colon,
// percent-decoded, is a list of image names separated by commas; the first that names a
// system symbol or an image resource is answered as a PNG in the web view's tint colour.
// Anything else fails with 404.
class IconURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    static constexpr const char* kScheme = "icon";

    void startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask>) override;
};

} // namespace vu
