#pragma once

#include "platform/runloop/RunLoop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace vu::test {

// A subscription of `count` rules as large lists hold them: address rules, path rules and
// hiding rules of a domain, each of its own.
inline std::string generatedRuleList(std::size_t count)
{
    std::string text = "[Adblock Plus 2.0]\n! Title: Generated\n! Expires: 4 days\n";
    text.reserve(count * 28);
    for (std::size_t rule = 0; rule < count; ++rule) {
        switch (rule % 10) {
        case 8:
            text += fmt::format("/banner{}/*$image\n", rule);
            break;
        case 9:
            text += fmt::format("site{}.example##.ad-{}\n", rule, rule);
            break;
        default:
            text += fmt::format("||ad{}.example^\n", rule);
        }
    }
    return text;
}

// A hosts file of `count` lines.
inline std::string generatedHostsList(std::size_t count)
{
    std::string text = "# Generated hosts\n";
    text.reserve(count * 28);
    for (std::size_t line = 0; line < count; ++line)
        text += fmt::format("0.0.0.0 tracker{}.example\n", line);
    return text;
}

// The longest pass of the main loop (a posted function or a timer) while it lives, as the loop's
// own clock measures it.
class LongestMainLoopPass {
public:
    LongestMainLoopPass()
    {
        platform::RunLoop::main().setPassObserver([this](platform::RunLoop::Duration pass) {
            m_longest = std::max(m_longest, pass);
            ++m_passes;
        });
    }
    ~LongestMainLoopPass() { platform::RunLoop::main().setPassObserver({}); }
    LongestMainLoopPass(const LongestMainLoopPass&) = delete;
    LongestMainLoopPass& operator=(const LongestMainLoopPass&) = delete;

    platform::RunLoop::Duration longest() const { return m_longest; }
    std::size_t passes() const { return m_passes; }

private:
    platform::RunLoop::Duration m_longest { 0 };
    std::size_t m_passes { 0 };
};

} // namespace vu::test
