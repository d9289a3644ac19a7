#pragma once

#include "platform/foundation/Error.h"
#include "platform/services/LiveActivityCenter.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vu {

// The attributes of the downloads' live activity, shared by the app, which starts and updates
// the activity, and the widgets, which draw it. Both sides read and write it as JSON under the
// coding keys below, so the names and types here are the format.
struct VuredUvaraz_WidgetAttributes {
    // The fixed part: "Downloads" for the app's activity. Key "name".
    std::string name;

    // What changes while the activity runs: keys "name", "count", "totalSize", "currentSize".
    using ContentState = platform::LiveActivityCenter::ContentState;

    bool operator==(const VuredUvaraz_WidgetAttributes&) const = default;

    // A JSON object with every field under its key, in field order.
    std::string encode() const;
    static std::string encode(const ContentState&);
    // Every key is required with its type (text or whole number); anything else fails.
    static platform::Expected<VuredUvaraz_WidgetAttributes> decode(std::string_view json);
    static platform::Expected<ContentState> decodeContentState(std::string_view json);

    // Hashes the fields of a content state in field order, so one can key a map.
    struct ContentStateHash {
        std::size_t operator()(const ContentState&) const;
    };
};

} // namespace vu
