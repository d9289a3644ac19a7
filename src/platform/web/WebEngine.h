#pragma once

#include <memory>
#include <string>

namespace platform {

class WebView;
class WebViewBackend;

// A kind of web engine: it makes the backend of each web view. The app chooses the engine
// once at start; until then, and in tests, it is the headless one.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    virtual std::string name() const = 0;
    virtual std::shared_ptr<WebViewBackend> makeBackend(WebView&) = 0;

    static std::shared_ptr<WebEngine> defaultEngine();
    static void setDefaultEngine(std::shared_ptr<WebEngine>);
};

} // namespace platform
