#include "platform/security/SecretServiceItems.h"

#include <fmt/core.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

namespace platform {

namespace {

// The attribute names are part of what the keyring stores: a later version must read them back.
constexpr const char* kSecretSchemaName = "org.vureduvaraz.Keychain";
constexpr const char* kSecretFolderAttribute = "dataFolder";
constexpr const char* kSecretClassAttribute = "class";
constexpr const char* kSecretServiceAttribute = "service";
constexpr const char* kSecretAccountAttribute = "account";
constexpr const char* kSecretLabelAttribute = "label";
constexpr const char* kSecretAccessibilityAttribute = "accessibility";
constexpr const char* kSecretOrderAttribute = "order";

const SecretSchema& secretSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made {};
        made.name = kSecretSchemaName;
        made.flags = SECRET_SCHEMA_NONE;
        const char* strings[] = { kSecretFolderAttribute, kSecretClassAttribute, kSecretServiceAttribute,
            kSecretAccountAttribute, kSecretLabelAttribute, kSecretAccessibilityAttribute };
        std::size_t index = 0;
        for (auto* name : strings)
            made.attributes[index++] = { name, SECRET_SCHEMA_ATTRIBUTE_STRING };
        made.attributes[index] = { kSecretOrderAttribute, SECRET_SCHEMA_ATTRIBUTE_INTEGER };
        return made;
    }();
    return schema;
}

struct SecretHashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using SecretHashTable = std::unique_ptr<GHashTable, SecretHashTableDeleter>;

struct SecretErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePointer = std::unique_ptr<SecretValue, SecretValueDeleter>;

// A table whose keys and values are copies it owns.
SecretHashTable secretAttributes()
{
    return SecretHashTable(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void setSecretAttribute(GHashTable* table, const char* name, std::string_view value)
{
    g_hash_table_insert(table, g_strdup(name), g_strndup(value.data(), value.size()));
}

const char* secretClassName(KeychainItemClass itemClass)
{
    switch (itemClass) {
    case KeychainItemClass::GenericPassword:
        return "genp";
    case KeychainItemClass::Certificate:
        return "cert";
    }
    return "genp";
}

std::optional<KeychainItemClass> secretClassNamed(std::string_view name)
{
    if (name == "genp")
        return KeychainItemClass::GenericPassword;
    if (name == "cert")
        return KeychainItemClass::Certificate;
    return std::nullopt;
}

std::string_view secretAttribute(GHashTable* table, const char* name)
{
    auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? std::string_view(value) : std::string_view();
}

// Says what failed, never with a secret: libsecret's messages name the call, not the values.
KeychainStatus secretFailure(GError* error, const char* what)
{
    std::unique_ptr<GError, SecretErrorDeleter> owned(error);
    fmt::print(stderr, "Keychain: the Secret Service could not {}: {}\n", what, error ? error->message : "no reason");
    return KeychainStatus::IOError;
}

} // namespace

SecretServiceItems::SecretServiceItems(std::filesystem::path folder)
    : m_folder(std::filesystem::absolute(folder).lexically_normal().string())
{
}

bool SecretServiceItems::isAvailable()
{
    GError* error = nullptr;
    auto* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error)
            g_error_free(error);
        return false;
    }
    g_object_unref(service);
    return true;
}

KeychainResult<std::vector<SecretServiceItems::StoredItem>> SecretServiceItems::find(
    const KeychainQuery* query, bool withSecrets) const
{
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, m_folder);
    if (query) {
        setSecretAttribute(attributes.get(), kSecretClassAttribute, secretClassName(query->itemClass));
        if (query->service)
            setSecretAttribute(attributes.get(), kSecretServiceAttribute, *query->service);
        if (query->account)
            setSecretAttribute(attributes.get(), kSecretAccountAttribute, *query->account);
        if (query->label)
            setSecretAttribute(attributes.get(), kSecretLabelAttribute, *query->label);
    }
    auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (withSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GError* error = nullptr;
    GList* found = secret_password_searchv_sync(&secretSchema(), attributes.get(), flags, nullptr, &error);
    if (error)
        return std::unexpected(secretFailure(error, "search the keyring"));

    std::vector<StoredItem> items;
    std::optional<KeychainStatus> failure;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(entry->data);
        SecretHashTable stored(secret_retrievable_get_attributes(retrievable));
        auto itemClass = secretClassNamed(secretAttribute(stored.get(), kSecretClassAttribute));
        if (!itemClass)
            continue;
        StoredItem item;
        item.item.itemClass = *itemClass;
        item.item.service = secretAttribute(stored.get(), kSecretServiceAttribute);
        item.item.account = secretAttribute(stored.get(), kSecretAccountAttribute);
        item.item.label = secretAttribute(stored.get(), kSecretLabelAttribute);
        item.item.accessibility = secretAttribute(stored.get(), kSecretAccessibilityAttribute);
        auto order = secretAttribute(stored.get(), kSecretOrderAttribute);
        std::from_chars(order.data(), order.data() + order.size(), item.order);
        if (withSecrets) {
            SecretValuePointer value(secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &error));
            if (!value) {
                failure = secretFailure(error, "read a secret");
                error = nullptr;
                break;
            }
            gsize length = 0;
            auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
            item.item.data.assign(bytes, bytes + length);
        }
        items.push_back(std::move(item));
    }
    g_list_free_full(found, g_object_unref);
    if (failure)
        return std::unexpected(*failure);
    std::ranges::stable_sort(items, {}, &StoredItem::order);
    return items;
}

KeychainResult<void> SecretServiceItems::store(const KeychainItem& item, long long order)
{
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, m_folder);
    setSecretAttribute(attributes.get(), kSecretClassAttribute, secretClassName(item.itemClass));
    setSecretAttribute(attributes.get(), kSecretServiceAttribute, item.service);
    setSecretAttribute(attributes.get(), kSecretAccountAttribute, item.account);
    setSecretAttribute(attributes.get(), kSecretLabelAttribute, item.label);
    setSecretAttribute(attributes.get(), kSecretAccessibilityAttribute, item.accessibility);
    setSecretAttribute(attributes.get(), kSecretOrderAttribute, std::to_string(order));
    // What the desktop's keyring manager shows for the item.
    auto shownLabel = fmt::format("{} ({})", item.account, item.service);
    SecretValuePointer value(secret_value_new(item.data.empty() ? "" : reinterpret_cast<const char*>(item.data.data()),
        static_cast<gssize>(item.data.size()), "application/octet-stream"));
    GError* error = nullptr;
    if (!secret_password_storev_binary_sync(&secretSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
            shownLabel.c_str(), value.get(), nullptr, &error))
        return std::unexpected(secretFailure(error, "store a secret"));
    return {};
}

KeychainResult<void> SecretServiceItems::remove(const KeychainItem& item, long long order)
{
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, m_folder);
    setSecretAttribute(attributes.get(), kSecretClassAttribute, secretClassName(item.itemClass));
    setSecretAttribute(attributes.get(), kSecretServiceAttribute, item.service);
    setSecretAttribute(attributes.get(), kSecretAccountAttribute, item.account);
    setSecretAttribute(attributes.get(), kSecretLabelAttribute, item.label);
    setSecretAttribute(attributes.get(), kSecretAccessibilityAttribute, item.accessibility);
    setSecretAttribute(attributes.get(), kSecretOrderAttribute, std::to_string(order));
    GError* error = nullptr;
    secret_password_clearv_sync(&secretSchema(), attributes.get(), nullptr, &error);
    if (error)
        return std::unexpected(secretFailure(error, "delete a secret"));
    return {};
}

KeychainResult<std::vector<KeychainItem>> SecretServiceItems::search(const KeychainQuery& query, std::size_t limit) const
{
    auto stored = find(&query, true);
    if (!stored)
        return std::unexpected(stored.error());
    if (stored->empty())
        return std::unexpected(KeychainStatus::ItemNotFound);
    std::vector<KeychainItem> items;
    for (auto& entry : *stored) {
        if (items.size() == limit)
            break;
        items.push_back(std::move(entry.item));
    }
    return items;
}

KeychainResult<void> SecretServiceItems::add(const KeychainItem& item)
{
    auto all = find(nullptr, false);
    if (!all)
        return std::unexpected(all.error());
    bool exists = std::ranges::any_of(*all, [&](auto& stored) {
        return stored.item.itemClass == item.itemClass && stored.item.service == item.service
            && stored.item.account == item.account;
    });
    if (exists)
        return std::unexpected(KeychainStatus::DuplicateItem);
    long long order = all->empty() ? 0 : all->back().order + 1;
    return store(item, order);
}

KeychainResult<void> SecretServiceItems::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    auto stored = find(&query, true);
    if (!stored)
        return std::unexpected(stored.error());
    if (stored->empty())
        return std::unexpected(KeychainStatus::ItemNotFound);
    for (auto& entry : *stored) {
        auto changed = entry.item;
        if (changes.data)
            changed.data = *changes.data;
        if (changes.accessibility)
            changed.accessibility = *changes.accessibility;
        // Same attributes: the service replaces the item. Other ones: a new item, then the old goes.
        if (auto result = store(changed, entry.order); !result)
            return result;
        if (changed.accessibility != entry.item.accessibility) {
            if (auto result = remove(entry.item, entry.order); !result)
                return result;
        }
    }
    return {};
}

KeychainResult<void> SecretServiceItems::deleteMatching(const KeychainQuery& query)
{
    auto stored = find(&query, false);
    if (!stored)
        return std::unexpected(stored.error());
    if (stored->empty())
        return std::unexpected(KeychainStatus::ItemNotFound);
    for (auto& entry : *stored) {
        if (auto result = remove(entry.item, entry.order); !result)
            return result;
    }
    return {};
}

KeychainResult<void> SecretServiceItems::replaceAll(const std::vector<KeychainItem>& items)
{
    auto stored = find(nullptr, false);
    if (!stored)
        return std::unexpected(stored.error());
    for (auto& entry : *stored) {
        if (auto result = remove(entry.item, entry.order); !result)
            return result;
    }
    long long order = 0;
    for (auto& item : items) {
        if (auto result = store(item, order++); !result)
            return result;
    }
    return {};
}

} // namespace platform
