#include "foundation/storage/LogFile.h"

#include "foundation/storage/DateText.h"

#include <fmt/format.h>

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
    *m_content += fmt::format("{}: {}\n", shortDateTimeText(platform::Date::now()), text);
}

} // namespace vu
