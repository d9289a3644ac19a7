/*
 * Turns the privacy settings into header edits for one navigation, then applies or checks them.
 * forNavigation decides which edits are due and whether the request needs changing at all; applyTo
 * writes them, and areCarriedBy tells whether a request already shows them.
 */
#include "browser/tab/PrivacyHeaders.h"

#include "users/Settings.h"

namespace vu {

namespace {
    constexpr std::string_view kDoNotTrack = "DNT";
    constexpr std::string_view kPrivacyControl = "Sec-GPC";
    constexpr std::string_view kReferrer = "Referer";
} // namespace

std::optional<PrivacyHeaders> PrivacyHeaders::forNavigation(
    const Settings& settings, platform::NavigationType type, bool isSameSite, bool allowsUniversalLinks)
{
    PrivacyHeaders headers;
    auto doNotTrack = settings.doNotTrack();
    // With the setting off no header is added, which differs from sending "0".
    if (doNotTrack != DoNotTrackType::off)
        headers.doNotTrack = doNotTrack == DoNotTrackType::disallowTracking ? "1" : "0";
    headers.sendsPrivacyControl = settings.boolForKey("doNotSell", false);
    auto referrer = settings.httpReferrer();
    // Value 2 drops the referrer everywhere, 1 only towards another site: with 1, a same-site link
    // keeps it.
    headers.removesReferrer = referrer == 2 || (referrer == 1 && !isSameSite);

    bool changes = headers.removesReferrer;
    if (headers.doNotTrack || headers.sendsPrivacyControl) {
        // A same-site link that may open its app keeps its request unless every referrer goes:
        // a request sent again would not open the app.
        bool isSameSiteAppLink = type == platform::NavigationType::LinkActivated && isSameSite && allowsUniversalLinks;
        // For a same-site app link with referrer value 1, this is false even with "DNT" wanted, so
        // the result is none.
        changes = isSameSiteAppLink ? referrer == 2 : true;
    }
    if (!changes)
        return std::nullopt;
    return headers;
}

void PrivacyHeaders::applyTo(platform::URLRequest& request) const
{
    if (doNotTrack)
        request.setValue(*doNotTrack, kDoNotTrack);
    if (sendsPrivacyControl)
        request.setValue("1", kPrivacyControl);
    if (removesReferrer)
        request.setValue({}, kReferrer);
}

bool PrivacyHeaders::areCarriedBy(const platform::URLRequest& request) const
{
    // A missing header compares unequal to the wanted value, so it counts as not carried.
    if (doNotTrack && request.valueForHTTPHeaderField(kDoNotTrack) != doNotTrack)
        return false;
    if (sendsPrivacyControl && request.valueForHTTPHeaderField(kPrivacyControl) != "1")
        return false;
    return !removesReferrer || !request.valueForHTTPHeaderField(kReferrer);
}

} // namespace vu
