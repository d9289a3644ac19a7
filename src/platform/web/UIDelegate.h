#pragma once

#include "platform/foundation/URL.h"
#include "platform/web/FrameInfo.h"
#include "platform/web/NavigationAction.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class MenuBuilder;
class WebView;
class WebViewConfiguration;
struct ContextMenuConfiguration;

// What a page asked of a window it opens.
struct WindowFeatures {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<bool> menuBarVisibility;
    std::optional<bool> statusBarVisibility;
    std::optional<bool> toolbarsVisibility;
    std::optional<bool> allowsResizing;
};

// The element a context menu is for.
struct ContextMenuElementInfo {
    std::optional<URL> linkURL;
};

// Numbered as the engine numbers them.
enum class MediaCaptureType {
    Camera = 0,
    Microphone = 1,
    CameraAndMicrophone = 2,
};

// Numbered as the engine numbers them.
enum class PermissionDecision {
    Prompt = 0,
    Grant = 1,
    Deny = 2,
};

// What a page asks of the app's interface. The defaults are the engine's behaviour without
// a UI delegate: no new windows, panels answered at once as dismissed, permissions asked
// in the engine's own prompt.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;

    // A page opens a window: return a web view made with this configuration, or nothing to
    // refuse. The engine then loads the action's request into it.
    virtual std::shared_ptr<WebView> createWebView(WebView&, const WebViewConfiguration&, const NavigationAction&, const WindowFeatures&)
    {
        return nullptr;
    }
    // The page called window.close().
    virtual void webViewDidClose(WebView&) { }

    virtual void runJavaScriptAlertPanel(WebView&, const std::string&, const FrameInfo&, std::function<void()> completion) { completion(); }
    virtual void runJavaScriptConfirmPanel(WebView&, const std::string&, const FrameInfo&, std::function<void(bool)> completion)
    {
        completion(false);
    }
    virtual void runJavaScriptTextInputPanel(WebView&, const std::string&, const std::optional<std::string>&, const FrameInfo&,
        std::function<void(std::optional<std::string>)> completion)
    {
        completion(std::nullopt);
    }

    virtual void contextMenuConfigurationForElement(
        WebView&, const ContextMenuElementInfo&, std::function<void(std::shared_ptr<ContextMenuConfiguration>)> completion)
    {
        completion(nullptr);
    }
    // The engine is about to show the menu of a configuration, and the person chose its preview.
    virtual void contextMenuWillPresent(WebView&) { }
    virtual void contextMenuWillCommit(WebView&, const ContextMenuElementInfo&) { }
    // The engine's edit menu over selected text, about to show: the delegate may shape it.
    virtual void buildSelectionMenu(WebView&, MenuBuilder&) { }

    virtual void requestMediaCapturePermission(
        WebView&, const SecurityOrigin&, const FrameInfo&, MediaCaptureType, std::function<void(PermissionDecision)> decisionHandler)
    {
        decisionHandler(PermissionDecision::Prompt);
    }
    virtual void requestDeviceOrientationAndMotionPermission(
        WebView&, const SecurityOrigin&, const FrameInfo&, std::function<void(PermissionDecision)> decisionHandler)
    {
        decisionHandler(PermissionDecision::Prompt);
    }
};

} // namespace platform
