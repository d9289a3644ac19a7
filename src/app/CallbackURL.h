#pragma once

#include "foundation/url/WebURL.h"
#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class User;

// Other programs, the widgets and the open-in extension drive the browser through
// x-callback-url addresses: "x-vureduvaraz://x-callback-url/<command>?<parameters>", with
// optional "x-success" and "x-error" addresses to call back.
inline constexpr std::string_view kCallbackURLScheme = "x-vureduvaraz";
inline constexpr std::string_view kCallbackURLHost = "x-callback-url";

// One command of such an address; what the texts hold depends on the command.
struct CallbackCommand {
    ToolbarItemType command { ToolbarItemType::none };
    std::optional<WebURL> url;
    std::optional<std::string> firstText;
    std::optional<std::string> secondText;
};

// The commands to run in order (only `none`: nothing to do) and the address to open afterwards.
struct CallbackCommands {
    std::vector<CallbackCommand> commands;
    std::optional<platform::URL> callbackURL;
};

// The errors answered through "x-error".
enum class CallbackError : int {
    invalidParameters = 1,
    filterAccessNotAvailable = 3,
    invalidCall = 6,
};

// Whether the address is a command of this interface: the app's own scheme and the host
// "x-callback-url" (both without regard to case). Another scheme with that host is no command.
bool isCallbackURL(const platform::URL&);

// Parses the command address. The user, when the window has one, decides where "/open" opens
// its page ("newTabForExternalURL", "openTabInBackground"). An address that isCallbackURL
// refuses gives [none] and no callback.
CallbackCommands callbackCommands(const platform::URL&, User*);

} // namespace vu
