#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vu {

// What page scripts ask of their tab, read from the messages they post to the tab's two
// handlers: "VuredUvaraz" in the page's own world (reader settings, search terms, printing)
// and "VuredUvarazInternal" in the app's client world (favicon and feed discovery, the page
// interface of installed modules). Reading only; the tab decides and acts.
namespace ScriptMessageRequests {

    struct Log {
        // "JSDEBUGGER: " or "JSDEBUGGER (Page): " and the posted text.
        std::string line;
    };
    struct Print { };
    struct AddSearchHistory {
        std::string term;
    };
    struct ReaderSetting {
        // "readerFontSize", "readerColor", "readerFont" or "readerSpeed".
        std::string settingKey;
        std::int64_t value;
    };
    struct OpenWindow {
        std::string address;
        bool fromPageWorld;
    };
    struct FavIcon {
        std::string address;
    };
    struct Feeds {
        std::vector<std::map<std::string, std::string>> feeds;
    };
    struct OpenFile {
        std::string name;
    };
    struct Prompt {
        std::string message;
        std::string callback;
        std::vector<std::string> buttons;
    };
    struct Alert {
        std::string message;
    };
    struct Clipboard {
        std::string text;
    };
    // "readnow", "source" and "inpagesearch"; other names ask for nothing.
    struct Command {
        std::string name;
    };
    struct Download {
        std::string address;
        std::optional<std::string> fileName;
    };
    struct OpenApp {
        std::string address;
    };
    struct HTTPRequest {
        std::string method;
        std::string address;
        std::optional<std::string> callback;
        std::optional<std::string> content;
        std::optional<std::string> header;
    };

} // namespace ScriptMessageRequests

using ScriptMessageRequest = std::variant<ScriptMessageRequests::Log, ScriptMessageRequests::Print,
    ScriptMessageRequests::AddSearchHistory, ScriptMessageRequests::ReaderSetting, ScriptMessageRequests::OpenWindow,
    ScriptMessageRequests::FavIcon, ScriptMessageRequests::Feeds, ScriptMessageRequests::OpenFile,
    ScriptMessageRequests::Prompt, ScriptMessageRequests::Alert, ScriptMessageRequests::Clipboard,
    ScriptMessageRequests::Command, ScriptMessageRequests::Download, ScriptMessageRequests::OpenApp,
    ScriptMessageRequests::HTTPRequest>;

inline constexpr std::string_view kPageScriptHandlerName = "VuredUvaraz";
inline constexpr std::string_view kInternalScriptHandlerName = "VuredUvarazInternal";

// The request of a message. A dictionary body is matched key by key in each handler's order;
// a key whose value has another type is passed over. Nothing for a body that asks nothing.
// Texts longer than a script could mean (kMaximumScriptMessageText) count as the wrong type.
std::optional<ScriptMessageRequest> readScriptMessage(std::string_view handlerName, const platform::Value& body);

inline constexpr std::size_t kMaximumScriptMessageText = 4 * 1024 * 1024;

} // namespace vu
