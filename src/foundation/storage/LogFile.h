#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// An in-memory diagnostic log. Logging is off while there is no content; whoever wants
// a log gives it a text (an empty one is enough) and reads `content` back.
class LogFile {
public:
    static LogFile& shared();

    const std::optional<std::string>& content() const { return m_content; }
    void setContent(std::optional<std::string> content) { m_content = std::move(content); }

    // Adds "<short date and time>: <text>\n" while logging is on.
    void append(std::string_view text);

private:
    std::optional<std::string> m_content;
    std::optional<std::int64_t> m_stampMinute;
    std::string m_stamp;
};

} // namespace vu
