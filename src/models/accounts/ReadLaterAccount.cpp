/*
 * Holds what the read-later accounts do alike: gating by the user's right, reading stored texts
 * and dates, spacing out downloads and sending requests. The subclass says whether credentials and
 * a consumer key exist, and the answers here combine that with the user's settings. Replies come
 * back through run(), which reaches the account only by a weak anchor, so a reply that arrives
 * after the account's end is dropped.
 */
#include "models/accounts/ReadLaterAccount.h"

#include "models/bookmarks/ReadingList.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

// The anchor holds the address of this very object and expires with it. A copied or moved account
// would share an anchor that points at the old one, so an account has to stay where it was made.
ReadLaterAccount::ReadLaterAccount(
    User& user, Service service, std::string origin, std::string apiPath, std::string_view rightKey)
    : AccountObject(user)
    , m_service(service)
    , m_origin(std::move(origin))
    , m_apiPath(std::move(apiPath))
    , m_rightKey(rightKey)
    , m_anchor(std::make_shared<ReadLaterAccount*>(this))
{
}

ReadLaterAccount::~ReadLaterAccount() = default;

// A value of another type counts as absent. The text is copied out, because the overload below
// passes a temporary dictionary that is gone once the call returns.
std::optional<std::string> ReadLaterAccount::storedText(const platform::Dictionary& values, std::string_view key)
{
    auto* value = platform::find(values, key);
    return value && value->string() ? std::optional(*value->string()) : std::nullopt;
}

std::optional<std::string> ReadLaterAccount::storedText(std::string_view key) const
{
    return storedText(settings().value_or(platform::Dictionary {}), key);
}

// A stored token alone is not enough: a user whose right is withdrawn counts as signed out
// although the credentials are still there.
bool ReadLaterAccount::isLoggedIn() const { return mayUseService() && hasCredentials(); }

bool ReadLaterAccount::boolValue(std::string_view key) const
{
    if (key == "isMissingKey")
        return !hasConsumerKey();
    return AccountObject::boolValue(key);
}

std::optional<std::string> ReadLaterAccount::stringValue(std::string_view key) const
{
    if (key == "keyInfo")
        return hasConsumerKey() ? std::nullopt : std::optional(localizedString(missingKeyNotice()));
    return AccountObject::stringValue(key);
}

// Nothing is put between the parts, so the origin must end without a slash and the path must bring
// both: with the path "/v3/" and the endpoint "get", the origin is followed by "/v3/get".
std::string ReadLaterAccount::endpointAddress(std::string_view endpoint) const
{
    return m_origin + m_apiPath + std::string(endpoint);
}

bool ReadLaterAccount::mayUseService() const
{
    return user().type() == UserType::admin || user().settings().boolForKey(m_rightKey, false);
}

// The setting stores the number of the Service enumerator, so reordering that enum would change
// what existing settings mean. A value that is not an integer chooses no service.
bool ReadLaterAccount::isChosenService() const
{
    auto value = user().settings().valueForKey(kServiceChoiceKey);
    return value.isInteger() && value.integerValue() == static_cast<int>(m_service);
}

ReadingList& ReadLaterAccount::readingList() const { return user().readingList(); }

double ReadLaterAccount::now() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

double ReadLaterAccount::storedDate(std::string_view key) const
{
    return dictionaryDouble(key, user().settings().prefs(), 0);
}

void ReadLaterAccount::storeDate(std::string_view key, double date)
{
    user().settings().setValue(platform::Value(date), key);
}

// With a stored date of 1000, a call at 1300 is refused (1300 <= 1000 + 300) and one at 1301
// passes. The stamp is set before the caller starts its work, so a download that fails also uses
// up the interval unless the next one is forced.
bool ReadLaterAccount::passSyncGate(std::string_view dateKey, bool force)
{
    auto current = now();
    if (!force && current <= storedDate(dateKey) + kSyncInterval)
        return false;
    storeDate(dateKey, current);
    return true;
}

void ReadLaterAccount::run(platform::URLRequest request, ReplyCompletion completion)
{
    auto task = platform::URLSession::shared()->dataTask(std::move(request),
        [weak = weakAccount(), completion = std::move(completion)](std::optional<platform::Data> body,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error>) {
            // Checked first, so a completion may use its account without a test of its own.
            if (!alive<ReadLaterAccount>(weak) || !completion)
                return;
            auto* http = response ? response->httpResponse() : nullptr;
            // The error argument is not looked at: a missing body, a response that is not HTTP or
            // a status such as 304 all end as no reply.
            if (!body || !http || http->statusCode() < 200 || http->statusCode() > 299)
                return completion(std::nullopt);
            completion(Reply { std::move(*body), http->valueForHTTPHeaderField("Content-Type"), http->statusCode() });
        });
    task->resume();
}

} // namespace vu
