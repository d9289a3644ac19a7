/*
 * Turns a date into text through the platform's localized formatter. The functions share no state
 * and differ only in the two styles they pass: the first sets the detail of the date, the second
 * that of the time.
 */
#include "foundation/storage/DateText.h"

#include "platform/foundation/DateFormatter.h"

namespace vu {

std::string shortDateTimeText(platform::Date date, const platform::Locale& locale)
{
    using Style = platform::DateFormatterStyle;
    return platform::localizedString(date, Style::shortStyle, Style::shortStyle, locale);
}

std::string mediumDateTimeText(platform::Date date, const platform::Locale& locale)
{
    using Style = platform::DateFormatterStyle;
    return platform::localizedString(date, Style::mediumStyle, Style::mediumStyle, locale);
}

std::string mediumDateShortTimeText(platform::Date date, const platform::Locale& locale)
{
    using Style = platform::DateFormatterStyle;
    return platform::localizedString(date, Style::mediumStyle, Style::shortStyle, locale);
}

} // namespace vu
