/*
 * Turns a Dropbox sign-in into JSON bytes and back, and keeps those bytes in one user's keychain
 * dictionary. Saving writes a fresh entry with the account id and the encoded bytes; reading
 * fetches the entry from the keychain on each call, so no token is cached here. Lookup accepts
 * three forms in turn: the JSON record, a bare token stored as bytes, and the older string field.
 */
#include "models/accounts/DropboxAccountSecureStorage.h"

#include "foundation/net/Keychain.h"
#include "models/loading/ASN1Parser.h"
#include "users/User.h"

#include <nlohmann/json.hpp>

namespace vu {

namespace {

constexpr std::string_view kUserIdKey = "userId";
constexpr std::string_view kDataKey = "data";
constexpr std::string_view kLegacyTokenKey = "accessTokenV2";

std::optional<std::string> text(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

// Absent optional fields are left out, not written as null. The expiry is an absolute time in
// seconds since 1970, so a later reader need not know when the token was issued.
platform::Data DropboxAccessToken::encoded() const
{
    nlohmann::json object { { "access_token", accessToken }, { "account_id", accountId } };
    if (refreshToken)
        object["refresh_token"] = *refreshToken;
    if (expiry)
        object["expires_at"] = expiry->timeIntervalSince1970();
    auto text = object.dump();
    return platform::Data(text.begin(), text.end());
}

std::optional<DropboxAccessToken> DropboxAccessToken::decode(const platform::Data& data)
{
    // The final false turns parser exceptions off: malformed bytes give a discarded value, which
    // the is_object() test refuses.
    auto object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    auto token = text(object, "access_token");
    auto accountId = text(object, "account_id");
    // Only a missing account id is refused. An empty one passes, because the client stores "" when
    // the service's reply names no account.
    if (!token || token->empty() || !accountId)
        return std::nullopt;
    DropboxAccessToken record { *token, *accountId, text(object, "refresh_token"), std::nullopt };
    if (auto expiry = object.find("expires_at"); expiry != object.end()) {
        if (!expiry->is_number())
            return std::nullopt;
        record.expiry = platform::Date::fromTimeIntervalSince1970(expiry->get<double>());
    }
    return record;
}

DropboxAccountSecureStorage::DropboxAccountSecureStorage(User& user)
    : m_user(user)
{
}

std::optional<platform::Dictionary> DropboxAccountSecureStorage::entry() const
{
    auto userData = Keychain::shared().userData(m_user.id());
    if (!userData)
        return std::nullopt;
    auto* value = platform::find(*userData, kEntryKey);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return *value->dictionary();
}

// The new record holds only the id and the bytes, so an older token field is not carried over.
bool DropboxAccountSecureStorage::setAccessTokenData(std::string_view userId, const platform::Data& data)
{
    platform::Dictionary record { { std::string(kUserIdKey), platform::Value(userId) },
        { std::string(kDataKey), platform::Value(data) } };
    Keychain::shared().setUserDataValue(platform::Value(std::move(record)), kEntryKey, m_user.id());
    return true;
}

// One entry holds one sign-in, so the list has at most one id. It is empty for an older record
// without an id, though accessToken() still finds that record's token.
std::vector<std::string> DropboxAccountSecureStorage::userIds() const
{
    auto record = entry();
    auto* userId = record ? platform::find(*record, kUserIdKey) : nullptr;
    if (!userId || !userId->isString())
        return {};
    return { *userId->string() };
}

std::optional<DropboxAccessToken> DropboxAccountSecureStorage::accessToken(std::string_view key) const
{
    auto record = entry();
    if (!record)
        return std::nullopt;
    // A byte value settles the lookup either way: when it is empty or not UTF-8, the older field
    // below is not tried.
    if (auto* data = platform::find(*record, kDataKey); data && data->isData()) {
        if (auto decoded = DropboxAccessToken::decode(*data->data()))
            return decoded;
        const auto& bytes = *data->data();
        if (bytes.empty() || !isValidUTF8(bytes))
            return std::nullopt;
        return DropboxAccessToken { std::string(bytes.begin(), bytes.end()), std::string(key), std::nullopt,
            std::nullopt };
    }
    auto* legacy = platform::find(*record, kLegacyTokenKey);
    if (!legacy || !legacy->isString() || legacy->string()->empty())
        return std::nullopt;
    return DropboxAccessToken { *legacy->string(), std::string(key), std::nullopt, std::nullopt };
}

// The older token field lives in the same entry, so it goes too and cannot sign the user back in.
bool DropboxAccountSecureStorage::deleteToken()
{
    Keychain::shared().setUserDataValue(platform::Value(), kEntryKey, m_user.id());
    return true;
}

} // namespace vu
