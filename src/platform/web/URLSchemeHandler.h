#pragma once

#include <memory>

namespace platform {

class URLSchemeTask;
class WebView;

// Answers the loads of a scheme the app registers on a configuration ("error:", the start
// page's schemes). Start may answer at once or later; after stop the task refuses answers.
class URLSchemeHandler {
public:
    virtual ~URLSchemeHandler() = default;
    virtual void startURLSchemeTask(WebView&, std::shared_ptr<URLSchemeTask>) = 0;
    virtual void stopURLSchemeTask(WebView&, URLSchemeTask&) { }
};

} // namespace platform
