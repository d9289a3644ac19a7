/*
 * Writes a date through ICU: the styles are mapped to ICU's own, the locale's tag and the zone's
 * identifier are handed over, and the text comes back as UTF-8. A tag that ICU cannot parse falls
 * back to the root locale, and the result is empty when ICU has no format to give.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform {

namespace {

    icu::DateFormat::EStyle icuStyle(DateFormatterStyle style)
    {
        switch (style) {
        case DateFormatterStyle::none:
            return icu::DateFormat::kNone;
        case DateFormatterStyle::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatterStyle::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatterStyle::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatterStyle::fullStyle:
            return icu::DateFormat::kFull;
        }
        return icu::DateFormat::kNone;
    }

} // namespace

std::string localizedString(
    Date date, DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, const Locale& locale, const TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    auto icuLocale = icu::Locale::forLanguageTag(locale.identifier(), status);
    if (U_FAILURE(status))
        icuLocale = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
    if (!format)
        return {};
    // The format takes ownership of the zone. ICU does not return null for an identifier it does
    // not know, but a zone that behaves as GMT.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, so 1.5 seconds is passed as 1500.
    format->format(date.timeIntervalSince1970() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace platform
