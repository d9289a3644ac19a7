#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {
class ViewController;
}

namespace vu {

class User;

// The version of the what's-new content the person has seen; the screen stores 6 when it opens.
inline constexpr std::string_view kKnownAppVersionKey = "knownAppVersion";
inline constexpr std::int64_t kLastVersionWithoutNewInApp = 5;

// What the what's-new options reach beyond the settings: the content filters, which a later
// subsystem keeps. That subsystem answers it; the app installs the answer at start.
class NewInAppFilters {
public:
    virtual ~NewInAppFilters() = default;
    // Subscribes the user to the standard filter list of the catalogue key ("ads", "cookies",
    // "tracking"); an unknown key adds nothing.
    virtual void addStandardList(User&, std::string_view key) = 0;

    // The installed answer (borrowed), or nullptr while content filtering is not built.
    static NewInAppFilters* current();
    static void setCurrent(NewInAppFilters*);
};

// The what's-new screen, which the settings screens build: it raises "knownAppVersion" when it
// opens and answers with the options chosen (nothing when closed without an answer).
class NewInAppScreen {
public:
    using Completion = std::function<void(std::optional<platform::Dictionary>)>;
    virtual ~NewInAppScreen() = default;
    virtual void presentNewInApp(platform::ViewController& presenter, Completion) = 0;

    // The installed screen (borrowed), or nullptr while the settings screens are not built.
    static NewInAppScreen* current();
    static void setCurrent(NewInAppScreen*);
};

} // namespace vu
