/*
 * Keeps credentials in memory by protection space and mirrors the persistent passwords among them
 * into one keychain item, a property list. Lookups read memory alone; a change is made in memory
 * first, then save() rewrites the whole list. A store given a keychain loads the list when
 * constructed. If the keyring is locked then, the store is partial, and each later change first
 * tries to bring the stored list in. Another read failure, or data that is not a list, sets
 * m_loadError during loading, which keeps save() from writing. storedListMerge() supplies the
 * matching rules for merging two such lists.
 */
#include "platform/net/URLCredentialStorage.h"

#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeychainEntries.h"

#include <algorithm>

namespace platform {

namespace {

// The saved record has fields for a user, a password and a persistence, so an identity cannot be
// written, and a ForSession credential stays in memory.
bool isPersistent(const URLCredential& credential)
{
    return credential.hasPassword() && !credential.identity()
        && (credential.persistence() == URLCredentialPersistence::Permanent
            || credential.persistence() == URLCredentialPersistence::Synchronizable);
}

// Passwords are left out of the comparison, so a new password for a user replaces the old one.
// Identities are compared whole, as they carry no user name to match by.
bool sameUser(const URLCredential& a, const URLCredential& b)
{
    if (a.identity() || b.identity())
        return a == b;
    return a.user() == b.user();
}

Value optionalText(const std::optional<std::string>& text)
{
    return text ? Value(*text) : Value();
}

std::optional<std::string> textOf(const Value& value)
{
    if (const auto* text = value.string())
        return *text;
    return std::nullopt;
}

} // namespace

const std::shared_ptr<URLCredentialStorage>& URLCredentialStorage::shared()
{
    static const std::shared_ptr<URLCredentialStorage> storage = std::make_shared<URLCredentialStorage>();
    return storage;
}

URLCredentialStorage::URLCredentialStorage() = default;

URLCredentialStorage::URLCredentialStorage(Keychain& keychain, std::string account)
    : m_keychain(&keychain)
    , m_account(std::move(account))
{
    load();
}

// The pointer goes into m_spaces and dangles once a space is added, so callers look a space up
// after completeFromKeychain(), which may add some.
URLCredentialStorage::Space* URLCredentialStorage::find(const URLProtectionSpace& space)
{
    auto found = std::ranges::find_if(m_spaces, [&](const Space& entry) { return entry.space == space; });
    return found == m_spaces.end() ? nullptr : &*found;
}

const URLCredentialStorage::Space* URLCredentialStorage::find(const URLProtectionSpace& space) const
{
    return const_cast<URLCredentialStorage*>(this)->find(space);
}

std::vector<URLCredentialStorage::Entry> URLCredentialStorage::allCredentials() const
{
    std::vector<Entry> entries;
    for (const auto& entry : m_spaces) {
        // Removing a space's last credential leaves its entry in m_spaces, so empty ones are
        // passed over here.
        if (!entry.credentials.empty())
            entries.emplace_back(entry.space, entry.credentials);
    }
    return entries;
}

std::vector<URLCredential> URLCredentialStorage::credentialsForProtectionSpace(const URLProtectionSpace& space) const
{
    const Space* entry = find(space);
    return entry ? entry->credentials : std::vector<URLCredential> {};
}

std::optional<URLCredential> URLCredentialStorage::defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const
{
    const Space* entry = find(space);
    if (!entry)
        return std::nullopt;
    for (const auto& credential : entry->credentials) {
        // The default is held as a user name and looked up here, so a changed password reaches the
        // default by itself. For a default without a user, the first credential that has none is
        // taken.
        if (entry->defaultUser ? credential.user() == entry->defaultUser : (entry->hasDefaultWithoutUser && !credential.user()))
            return credential;
    }
    return std::nullopt;
}

void URLCredentialStorage::setCredential(const URLCredential& credential, const URLProtectionSpace& space)
{
    if (credential.persistence() == URLCredentialPersistence::None)
        return;
    // Joining the stored list first lets the new credential replace a stored one of the same user,
    // instead of meeting it later.
    completeFromKeychain();
    Space* entry = find(space);
    if (!entry) {
        m_spaces.push_back(Space { space, {}, std::nullopt, false });
        entry = &m_spaces.back();
    }
    auto existing = std::ranges::find_if(entry->credentials, [&](const URLCredential& stored) { return sameUser(stored, credential); });
    if (existing != entry->credentials.end())
        *existing = credential;
    else
        entry->credentials.push_back(credential);
    saveIfPersistent(credential);
}

void URLCredentialStorage::setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space)
{
    if (credential.persistence() == URLCredentialPersistence::None)
        return;
    // This creates the space when it is missing, so find() below cannot return null; it relies on
    // persistence None having been turned away above.
    setCredential(credential, space);
    Space* entry = find(space);
    entry->defaultUser = credential.user();
    entry->hasDefaultWithoutUser = !credential.user();
    // setCredential() has saved already, but before the default was changed; saving again puts the
    // new default into the list.
    saveIfPersistent(credential);
}

void URLCredentialStorage::removeCredential(const URLCredential& credential, const URLProtectionSpace& space)
{
    completeFromKeychain();
    Space* entry = find(space);
    if (!entry)
        return;
    // The password need not match: removing "ann" with an outdated password still drops her stored
    // credential.
    auto removed = std::erase_if(entry->credentials, [&](const URLCredential& stored) { return sameUser(stored, credential); });
    if (!removed)
        return;
    if (entry->defaultUser == credential.user() && !credential.identity()) {
        entry->defaultUser.reset();
        entry->hasDefaultWithoutUser = false;
    }
    saveIfPersistent(credential);
}

void URLCredentialStorage::saveIfPersistent(const URLCredential& credential)
{
    if (isPersistent(credential))
        save();
}

void URLCredentialStorage::save()
{
    // After a failed load memory lacks what the keychain may still hold, and writing it would
    // replace that list.
    if (!m_keychain || m_loadError)
        return;
    Array spaces;
    for (const auto& entry : m_spaces) {
        Array credentials;
        for (const auto& credential : entry.credentials) {
            if (!isPersistent(credential))
                continue;
            credentials.push_back(Value(Dictionary {
                { "user", optionalText(credential.user()) },
                { "password", optionalText(credential.password()) },
                { "persistence", Value(static_cast<int>(credential.persistence())) },
            }));
        }
        // A space holding only session credentials or identities gets no record. When no space is
        // left, an empty list is still written, so removed credentials do not stay in the item.
        if (credentials.empty())
            continue;
        Dictionary space {
            { "host", Value(entry.space.host()) },
            { "port", Value(entry.space.port()) },
            { "authenticationMethod", Value(entry.space.authenticationMethod()) },
            { "isProxy", Value(entry.space.isProxy()) },
            { "credentials", Value(std::move(credentials)) },
        };
        // Absent optional fields are left out rather than written empty, so they read back as
        // absent and the space compares equal to the one saved.
        if (entry.space.protocol())
            space["protocol"] = Value(*entry.space.protocol());
        if (entry.space.realm())
            space["realm"] = Value(*entry.space.realm());
        if (entry.space.proxyType())
            space["proxyType"] = Value(*entry.space.proxyType());
        // A default without a user is not written: such a credential has no password and is not
        // persistent either.
        if (entry.defaultUser)
            space["defaultUser"] = Value(*entry.defaultUser);
        spaces.push_back(Value(std::move(space)));
    }
    auto data = serializePropertyList(Value(std::move(spaces)));
    if (!data)
        return;
    // An existing item is updated in place; add() is tried only when that does not succeed.
    if (m_keychain->update(itemQuery(), KeychainItemChanges { *data, std::nullopt }))
        return;
    KeychainItem item;
    item.service = kKeychainService;
    item.account = m_account;
    item.data = std::move(*data);
    (void)m_keychain->add(item);
}

KeychainQuery URLCredentialStorage::itemQuery() const
{
    return { KeychainItemClass::GenericPassword, kKeychainService, m_account, std::nullopt };
}

// ItemNotFound sets neither m_isPartial nor m_loadError: the store starts empty and may save.
void URLCredentialStorage::load()
{
    auto item = m_keychain->copyMatching(itemQuery());
    if (!item) {
        // A list the keyring holds but cannot give now is not lost by what is saved meanwhile: the
        // keychain merges this run's list into it, and the store takes the keyring's in once it reads.
        if (item.error() == KeychainStatus::Locked)
            m_isPartial = true;
        else if (item.error() != KeychainStatus::ItemNotFound)
            m_loadError = makeError("Keychain", static_cast<int>(item.error()), "The stored credentials cannot be read.");
        return;
    }
    if (!addStoredSpaces(item->data))
        m_loadError = makeError(kPropertyListErrorDomain, -1, "The stored credentials are not a list.");
}

// A store loaded while the keyring could not give the list holds this run's credentials alone:
// once the keyring can, its credentials join them before a change is made and written over them.
void URLCredentialStorage::completeFromKeychain()
{
    if (!m_isPartial)
        return;
    auto item = m_keychain->copyMatching(itemQuery());
    // Still locked: the store stays partial, the change goes ahead in memory, and the next change
    // tries again.
    if (!item && item.error() == KeychainStatus::Locked)
        return;
    m_isPartial = false;
    // What does not read as a list is written over as the keychain merges it.
    if (item)
        (void)addStoredSpaces(item->data);
}

// Returns false only when the data is not a list; single records that lack a host, a user or a
// password are skipped and the rest are kept.
bool URLCredentialStorage::addStoredSpaces(const Data& data)
{
    auto list = parsePropertyList(data);
    if (!list || !list->array())
        return false;
    // A list that holds a space twice (as an older merge of a run's list into the keyring's left
    // it) is its later record over its earlier one.
    std::vector<Space> stored;
    for (const auto& spaceValue : *list->array()) {
        auto host = textOf(spaceValue["host"]);
        if (!host)
            continue;
        int port = static_cast<int>(spaceValue["port"].integerValue());
        auto method = textOf(spaceValue["authenticationMethod"]);
        auto space = spaceValue["isProxy"].boolValue()
            ? URLProtectionSpace::proxy(*host, port, textOf(spaceValue["proxyType"]), textOf(spaceValue["realm"]), method)
            : URLProtectionSpace(*host, port, textOf(spaceValue["protocol"]), textOf(spaceValue["realm"]), method);
        Space entry { space, {}, textOf(spaceValue["defaultUser"]), false };
        if (const auto* credentials = spaceValue["credentials"].array()) {
            for (const auto& credential : *credentials) {
                auto user = textOf(credential["user"]);
                auto password = textOf(credential["password"]);
                if (!user || !password)
                    continue;
                // The clamp admits only Permanent (2) and Synchronizable (3): a stored 0 becomes 2
                // and a 7 becomes 3, so what was read stays persistent and the next save keeps it.
                auto persistence = static_cast<URLCredentialPersistence>(
                    std::clamp<std::int64_t>(credential["persistence"].integerValue(2), 2, 3));
                entry.credentials.emplace_back(*user, *password, persistence);
            }
        }
        // Stored records are folded among themselves before they meet m_spaces because precedence
        // differs. Records giving ann the password "a" and then "b" yield "b", but an "ann"
        // already in m_spaces with "c" keeps "c".
        addSpace(stored, std::move(entry), true);
    }
    // What the store holds (this run's, of a store loaded while the keyring could not give the list)
    // is newer than what the keyring gives.
    for (auto& entry : stored)
        addSpace(m_spaces, std::move(entry), false);
    return true;
}

// A space the list has already gets the credentials of users it lacks, and, from a newer record,
// the newer credential of a user it has and the newer default.
void URLCredentialStorage::addSpace(std::vector<Space>& spaces, Space entry, bool isNewer)
{
    auto existing = std::ranges::find_if(spaces, [&](const Space& held) { return held.space == entry.space; });
    if (existing == spaces.end()) {
        spaces.push_back(std::move(entry));
        return;
    }
    for (auto& credential : entry.credentials) {
        auto kept = std::ranges::find_if(existing->credentials, [&](auto& held) { return sameUser(held, credential); });
        if (kept == existing->credentials.end())
            existing->credentials.push_back(std::move(credential));
        else if (isNewer)
            *kept = std::move(credential);
    }
    bool hasDefault = existing->defaultUser || existing->hasDefaultWithoutUser;
    // A newer record changes the default only if it names one; an older record only fills a gap. A
    // default without a user counts as set, so a stored name does not displace it.
    if (isNewer ? entry.defaultUser.has_value() : !hasDefault) {
        existing->defaultUser = std::move(entry.defaultUser);
        existing->hasDefaultWithoutUser = false;
    }
}

// Applies the rules of addSpace() to raw property list values: the first function says which space
// a record stands for, the second joins two records of one space. The user key names the field
// that credentials are matched by.
KeychainListMerge URLCredentialStorage::storedListMerge(std::string_view userKey)
{
    auto identityOf = [](const Value& record) -> std::optional<Value> {
        auto* fields = record.dictionary();
        // A record without a text host gets no identity, matching addStoredSpaces(), which skips
        // it.
        if (!fields || !record["host"].isString())
            return std::nullopt;
        Dictionary space;
        for (auto key : { "host", "protocol", "realm", "authenticationMethod", "proxyType" }) {
            if (auto* text = platform::find(*fields, key); text && text->isString())
                space.emplace(key, *text);
        }
        // A missing port counts as 0 and a missing isProxy as false, so such a record equals one
        // that spells these out. A missing realm stays absent and differs from an empty one.
        space.emplace("port", record["port"].isInteger() ? record["port"].integerValue() : 0);
        space.emplace("isProxy", record["isProxy"].isBoolean() && record["isProxy"].boolValue());
        return Value(std::move(space));
    };
    // The key is copied into a string because the returned function can outlive the view passed
    // in.
    auto combined = [userKey = std::string(userKey)](const Value& older, const Value& newer) {
        auto* olderFields = older.dictionary();
        auto* newerFields = newer.dictionary();
        if (!olderFields || !newerFields)
            return newer;
        auto credentialsOf = [](const Value& record) {
            return record["credentials"].array() ? *record["credentials"].array() : Array {};
        };
        auto userOf = [&](const Value& credential) -> std::optional<Value> {
            auto& user = credential[userKey];
            return user.isString() ? std::optional(user) : std::nullopt;
        };
        // Starting from the newer record keeps its fields; only the credentials are merged, and
        // the older default is taken over when the newer record has none.
        auto record = *newerFields;
        record.insert_or_assign(
            "credentials", mergedKeychainEntries(credentialsOf(older), credentialsOf(newer), {}, userOf));
        if (auto* defaultUser = platform::find(*olderFields, "defaultUser");
            defaultUser && !platform::find(record, "defaultUser"))
            record.emplace("defaultUser", *defaultUser);
        return Value(std::move(record));
    };
    return { identityOf, combined };
}

} // namespace platform
