#include "foundation/storage/LogFile.h"

#include "foundation/storage/DateText.h"

#include <cmath>

namespace vu {

LogFile& LogFile::shared()
{
    static LogFile s_shared;
    return s_shared;
}

void LogFile::append(std::string_view text)
{
    if (!m_content)
        return;
    // The stamp shows minutes: it is made again only when the minute changes, as making it
    // costs far more than a line of a busy page's navigation log.
    auto minute = static_cast<std::int64_t>(std::floor(platform::Date::now().timeIntervalSinceReferenceDate() / 60));
    if (!m_stampMinute || *m_stampMinute != minute) {
        m_stamp = shortDateTimeText(platform::Date::fromTimeIntervalSinceReferenceDate(static_cast<double>(minute) * 60));
        m_stampMinute = minute;
    }
    *m_content += m_stamp;
    *m_content += ": ";
    *m_content += text;
    *m_content += '\n';
}

} // namespace vu
