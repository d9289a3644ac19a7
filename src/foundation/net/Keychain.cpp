#include "foundation/net/Keychain.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"

#include <cstdio>
#include <fmt/format.h>

namespace vu {

namespace {

platform::KeychainQuery userDataQuery(std::string_view userID)
{
    platform::KeychainQuery query;
    query.service = std::string(Keychain::kService);
    query.account = Keychain::account(userID);
    return query;
}

std::optional<platform::Dictionary> dictionaryFromData(const platform::Data& data)
{
    auto value = platform::parsePropertyList(data);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return std::move(*value->dictionary());
}

bool isTextDictionary(const platform::Dictionary& dictionary)
{
    for (const auto& [key, value] : dictionary) {
        if (!value.isString())
            return false;
    }
    return true;
}

// Only texts and dictionaries of texts are compared; any other value counts as changed,
// so arrays (the keychain collections) are written on every save.
bool isUnchanged(const platform::Value* stored, const platform::Value& value)
{
    if (!stored || stored->isNull())
        return value.isNull();
    if (value.isNull())
        return false;
    if (stored->isString() && value.isString())
        return *stored->string() == *value.string();
    if (stored->isDictionary() && value.isDictionary() && isTextDictionary(*stored->dictionary())
        && isTextDictionary(*value.dictionary()))
        return *stored->dictionary() == *value.dictionary();
    return false;
}

void logLine(std::string_view line)
{
    fmt::print(stderr, "{}\n", line);
}

} // namespace

Keychain& Keychain::shared()
{
    static Keychain s_shared;
    return s_shared;
}

Keychain::Keychain(platform::Keychain& keychain)
    : m_keychain(&keychain)
{
}

platform::Keychain& Keychain::keychain() const
{
    return m_keychain ? *m_keychain : platform::Keychain::standard();
}

std::string Keychain::account(std::string_view userID)
{
    return fmt::format("{}{}", kAccountPrefix, userID);
}

std::optional<platform::Dictionary> Keychain::userData(std::string_view userID) const
{
    auto item = keychain().copyMatching(userDataQuery(userID));
    if (!item)
        return std::nullopt;
    return dictionaryFromData(item->data);
}

bool Keychain::isUserDataUnreadable(std::string_view userID) const
{
    return keychain().holdsUnreadItems(userDataQuery(userID));
}

void Keychain::setUserDataValue(const platform::Value& value, std::string_view key, std::string_view userID)
{
    auto item = keychain().copyMatching(userDataQuery(userID));
    // A keychain that cannot be read at all is left alone; writing now could only lose more. A
    // dictionary the keyring holds but cannot give now is written over key by key: the keychain
    // merges the keys written into it once it can be read.
    if (!item && item.error() != platform::KeychainStatus::ItemNotFound && item.error() != platform::KeychainStatus::Locked)
        return;

    platform::Dictionary dictionary;
    if (item) {
        if (auto stored = dictionaryFromData(item->data)) {
            dictionary = std::move(*stored);
        } else {
            // Keep what no longer reads under a side account before starting afresh.
            logLine(fmt::format("KeyChain: unreadable data of {} kept as {}{}", userID, account(userID),
                kUnreadableSuffix));
            auto aside = *item;
            aside.account = account(userID) + std::string(kUnreadableSuffix);
            platform::KeychainQuery asideQuery = userDataQuery(userID);
            asideQuery.account = aside.account;
            auto kept = keychain().update(asideQuery, { aside.data, aside.accessibility });
            if (!kept)
                kept = keychain().add(aside);
            if (!kept)
                return;
        }
    }

    if (isUnchanged(platform::find(dictionary, key), value))
        return;
    if (value.isNull()) {
        if (auto entry = dictionary.find(key); entry != dictionary.end())
            dictionary.erase(entry);
    } else {
        dictionary.insert_or_assign(std::string(key), value);
    }
    dictionary.insert_or_assign(std::string(kUserIDKey), platform::Value(userID));
    storeUserData(dictionary, userID);
}

void Keychain::storeUserData(const platform::Dictionary& dictionary, std::string_view userID)
{
    auto data = PropertyList::data(platform::Value(dictionary));
    if (!data)
        return;
    auto query = userDataQuery(userID);
    auto existing = keychain().copyMatching(query);
    if (existing) {
        query.label = std::string(kLabel);
        (void)keychain().update(query, { *data, std::string(kAccessibility) });
        return;
    }
    // Added over a dictionary the keyring cannot give now, the keys are merged into it later.
    if (existing.error() != platform::KeychainStatus::ItemNotFound && existing.error() != platform::KeychainStatus::Locked)
        return;
    platform::KeychainItem item;
    item.service = std::string(kService);
    item.label = std::string(kLabel);
    item.account = account(userID);
    item.accessibility = std::string(kAccessibility);
    item.data = std::move(*data);
    (void)keychain().add(item);
}

std::optional<std::string> Keychain::loginPassword(std::string_view userID) const
{
    auto dictionary = userData(userID);
    if (!dictionary)
        return std::nullopt;
    auto* password = platform::find(*dictionary, kLoginPasswordKey);
    if (!password || !password->isString())
        return std::nullopt;
    return *password->string();
}

std::optional<std::string> Keychain::loginPasswordToCompare(std::string_view userID) const
{
    auto item = keychain().copyMatching(userDataQuery(userID));
    if (!item && item.error() != platform::KeychainStatus::ItemNotFound)
        return std::nullopt;
    std::optional<platform::Dictionary> dictionary;
    if (item) {
        dictionary = dictionaryFromData(item->data);
        if (!dictionary)
            return std::nullopt;
    }
    auto* password = dictionary ? platform::find(*dictionary, kLoginPasswordKey) : nullptr;
    if (!password) {
        // What this run wrote over a dictionary the keyring keeps to itself says nothing of the
        // password in it.
        if (isUserDataUnreadable(userID))
            return std::nullopt;
        return std::string();
    }
    if (!password->isString())
        return std::nullopt;
    return *password->string();
}

void Keychain::deleteUserData(std::string_view userID)
{
    if (!keychain().deleteMatching(userDataQuery(userID)))
        logLine("KeyChain Error Delete");
}

void Keychain::deleteAllUserData()
{
    platform::KeychainQuery query;
    query.service = std::string(kService);
    // The items of users: dictionaries that name their owner. One the keyring cannot give now is a
    // user's by its account; the deletion reaches it (and, before the keyring's items are read,
    // every one of them) ahead of anything written after.
    (void)keychain().deleteMatching(query, platform::KeychainDeleteFilter { std::string(kUserIDKey) }, kDeleteAllLimit);
}

void Keychain::deleteAllCertificates()
{
    platform::KeychainQuery query;
    query.itemClass = platform::KeychainItemClass::Certificate;
    if (!keychain().deleteMatching(query))
        logLine("KeyChain Error Delete Certificates");
}

} // namespace vu
