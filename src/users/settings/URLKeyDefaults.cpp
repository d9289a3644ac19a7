/*
 * Builds the default address keys in two shapes: a flat list of texts and a list of groups. Both
 * draw on the same character keys, delete keys and domain endings. The endings follow the region
 * codes UserServices reports at the time of the call.
 */
#include "users/settings/URLKeyDefaults.h"

#include "platform/foundation/ASCIIText.h"
#include "users/UserServices.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

constexpr std::array<std::string_view, 8> kURLCharacterKeys { "/", ":", "-", "_", ".", "?", "#", "&" };

platform::Array toArray(const auto& texts)
{
    platform::Array array;
    for (auto& text : texts)
        array.emplace_back(std::string_view(text));
    return array;
}

} // namespace

std::optional<std::string> localeDomainEnding(std::optional<std::string_view> regionCode)
{
    if (!regionCode || regionCode->size() < 2)
        return std::nullopt;
    // Takes the last two characters, so "en_GB" reads like "GB". "US" gives ".us" and "JP" gives
    // ".co.jp".
    auto code = platform::asciiLowercased(regionCode->substr(regionCode->size() - 2));
    if (code == "jp" || code == "uk" || code == "za")
        return ".co." + code;
    // The region code is GB but the domain is uk, so the code cannot simply be appended.
    if (code == "gb")
        return std::string(".co.uk");
    return "." + code;
}

std::vector<std::string> domainEndingKeys()
{
    std::vector<std::string> endings { ".com", ".org", ".net", ".edu" };
    auto& services = UserServices::current();
    // Two equal regions add their ending once: GB twice gives a single ".co.uk" after the four
    // fixed endings.
    for (auto& region : { services.currentRegionCode(), services.systemRegionCode() }) {
        auto ending = localeDomainEnding(region);
        if (ending && std::ranges::find(endings, *ending) == endings.end())
            endings.push_back(*ending);
    }
    return endings;
}

std::vector<std::string> defaultAdditionalURLKeys()
{
    std::vector<std::string> keys;
    // The scheme keys depend on the device here, while defaultURLKeySources lists them on any
    // device.
    if (UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Pad) {
        keys.emplace_back("http://");
        keys.emplace_back("https://");
    }
    keys.insert(keys.end(), kURLCharacterKeys.begin(), kURLCharacterKeys.end());
    auto endings = domainEndingKeys();
    keys.insert(keys.end(), endings.begin(), endings.end());
    keys.insert(keys.end(), kURLDeleteKeys.begin(), kURLDeleteKeys.end());
    return keys;
}

platform::Array defaultURLKeySources()
{
    return {
        platform::Dictionary { { "template", "://" }, { "items", platform::Array { "http://", "https://" } } },
        platform::Dictionary { { "template", "." }, { "items", toArray(domainEndingKeys()) } },
        platform::Dictionary { { "items", toArray(kURLCharacterKeys) } },
        platform::Dictionary { { "items", toArray(kURLDeleteKeys) } },
    };
}

} // namespace vu
