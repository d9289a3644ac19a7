#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The page script of a module: one "var" line per setting, the twelve functions of the page API
// (each posts its arguments to the message handler "VuredUvarazInternal"), then the module's
// code. Setting texts reach the script as string literals, so no value can end its literal and
// run as code.
class ModuleScript {
public:
    // What the settings of the kinds language, last search term and device stand for.
    struct Context {
        std::string languageCode;
        std::string lastSearchTerm;
        bool isPhone { false };
    };

    // An autorun setting is true in an automatic run and false in a manual one.
    static std::string text(const platform::Dictionary& record, bool automatic, const Context&);
    // The twelve page API functions, as every module script carries them.
    static const std::string& pageAPI();
    // What the module's code uses of the page API, as text keys: "ModuleUsesRequests",
    // "ModuleUsesDownloads", "ModuleUsesClipboard", "ModuleUsesOtherApps", "ModuleUsesWindows",
    // "ModuleUsesFiles"; in that order.
    static std::vector<std::string> pageAPIUses(std::string_view code);
    // Whether a setting value is switched on: a Bool true, a number other than 0, "1" or a text
    // beginning with "t" in either case.
    static bool isSwitchedOn(const platform::Value&);
};

} // namespace vu
