#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// One rewriting of an address: the rules of the sets that apply, in order, each working on the
// components the earlier ones left (host, path and query decoded, written back encoded).
class URLRewriting {
public:
    explicit URLRewriting(const platform::URL&);

    // Applies a rule record ("action", "src", "dest"); an action outside 0 to 7 does nothing.
    void apply(const platform::Dictionary& rule);
    // The rewritten address, or nothing when no rule changed it or no address is left.
    std::optional<platform::URL> result() const;

    // The replacement of `source` by `destination` in `target`: every occurrence of a plain
    // source; for "*" the whole target; for "*text" everything up to the end of the first "text";
    // for "text*" everything from the start of the last "text". Any other wildcard form, and an
    // empty source, change nothing.
    static std::string replaced(std::string_view target, std::string_view source, std::string_view destination);
    // A web address (http or https) that a rule may turn the address into.
    static std::optional<platform::URL> webAddress(std::string_view text);

private:
    void replaceURL(std::string_view source, std::string_view destination);
    void useQueryValue(std::string_view source);

    std::optional<platform::URL::Components> m_components;
    bool m_changed { false };
};

} // namespace vu
