#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ContentRuleList;
class WebView;
class WebViewBackend;

// A kind of web engine: it makes the backend of each web view. The app chooses the engine
// once at start; until then, and in tests, it is the headless one.
// The engine's own User-Agent where no real engine answers (the headless one).
inline constexpr std::string_view kHeadlessEngineUserAgent
    = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";

class WebEngine {
public:
    virtual ~WebEngine() = default;

    virtual std::string name() const = 0;
    virtual std::shared_ptr<WebViewBackend> makeBackend(WebView&) = 0;
    // The User-Agent pages are sent when no identity of their own is set.
    virtual std::string userAgent() const;

    // Has the engine compile a rule list that a store is about to keep (from `text`, which the
    // store has not written yet), or one it found kept (without it: its compiled form is loaded,
    // and the list's text read only for the parts that are missing), its compiled form kept in the
    // store's folder for the views that use the list; the completion runs on the main loop with the
    // engine's error when it refuses the list. An engine that reads rule lists as they are (the
    // headless one) takes every list that compiled.
    virtual void compileContentRuleList(const std::shared_ptr<const ContentRuleList>&,
        std::shared_ptr<const std::string> text, const std::filesystem::path& storeFolder,
        std::function<void(std::optional<Error>)> completion);
    // Whether the engine compiles a list's text into a form of its own, and never reads its rules.
    virtual bool compilesContentRuleLists() const { return false; }
    // The list is gone from the store in the folder: the engine's compiled forms of it go too.
    virtual void removeContentRuleListForms(const std::string& /* identifier */, const std::filesystem::path& /* storeFolder */) { }

    static std::shared_ptr<WebEngine> defaultEngine();
    static void setDefaultEngine(std::shared_ptr<WebEngine>);
};

} // namespace platform
