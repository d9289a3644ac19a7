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
using SecretError = std::unique_ptr<GError, SecretErrorDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePointer = std::unique_ptr<SecretValue, SecretValueDeleter>;

struct SecretObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SecretServicePointer = std::unique_ptr<SecretService, SecretObjectDeleter>;

struct SecretItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using SecretItemList = std::unique_ptr<GList, SecretItemListDeleter>;

// A table whose keys and values are copies it owns.
SecretHashTable secretAttributes()
{
    return SecretHashTable(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void setSecretAttribute(GHashTable* table, const char* name, std::string_view value)
{
    g_hash_table_insert(table, g_strdup(name), g_strndup(value.data(), value.size()));
}

std::string_view secretAttribute(GHashTable* table, const char* name)
{
    auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? std::string_view(value) : std::string_view();
}

// Says what failed, never with a secret: libsecret's messages name the call, not the values.
KeychainStatus secretFailure(GError* error, const char* what)
{
    SecretError owned(error);
    fmt::print(stderr, "Keychain: the Secret Service could not {}: {}\n", what, error ? error->message : "no reason");
    return KeychainStatus::IOError;
}

// The service's proxy that connect() opened; libsecret keeps it for the process.
KeychainResult<SecretServicePointer> openService(GCancellable* cancellable)
{
    GError* error = nullptr;
    SecretServicePointer service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
    if (!service)
        return std::unexpected(secretFailure(error, "open a session"));
    return service;
}

SecretHashTable itemAttributes(const std::string& folder, const KeychainItem& item, long long order)
{
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, folder);
    setSecretAttribute(attributes.get(), kSecretClassAttribute, keychainClassName(item.itemClass));
    setSecretAttribute(attributes.get(), kSecretServiceAttribute, item.service);
    setSecretAttribute(attributes.get(), kSecretAccountAttribute, item.account);
    setSecretAttribute(attributes.get(), kSecretLabelAttribute, item.label);
    setSecretAttribute(attributes.get(), kSecretAccessibilityAttribute, item.accessibility);
    setSecretAttribute(attributes.get(), kSecretOrderAttribute, std::to_string(order));
    return attributes;
}

struct SecretFolderSearch {
    SecretServicePointer service;
    SecretItemList items;
};

// The service and every item of the folder it has, locked or not, without unlocking any.
KeychainResult<SecretFolderSearch> searchFolder(const std::string& folder, GCancellable* cancellable)
{
    auto service = openService(cancellable);
    if (!service)
        return std::unexpected(service.error());
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, folder);
    GError* error = nullptr;
    SecretItemList found(secret_service_search_sync(
        service->get(), &secretSchema(), attributes.get(), SECRET_SEARCH_ALL, cancellable, &error));
    if (error)
        return std::unexpected(secretFailure(error, "search the keyring"));
    return SecretFolderSearch { std::move(*service), std::move(found) };
}

// The items of the list that are locked, or those that are not; borrowed from it.
GList* secretItemsLocked(GList* items, bool locked)
{
    GList* chosen = nullptr;
    for (GList* entry = items; entry; entry = entry->next) {
        if (bool(secret_item_get_locked(SECRET_ITEM(entry->data))) == locked)
            chosen = g_list_prepend(chosen, entry->data);
    }
    return chosen;
}

} // namespace

SecretServiceItems::SecretServiceItems(std::filesystem::path folder)
    : m_folder(std::filesystem::absolute(folder).lexically_normal().string())
{
}

SecretServiceItems::Connection SecretServiceItems::connect(GCancellable* cancellable)
{
    GError* error = nullptr;
    SecretServicePointer service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
    if (service)
        return Connection::Open;
    SecretError owned(error);
    if (g_cancellable_is_cancelled(cancellable))
        return Connection::Unanswered;
    return Connection::Absent;
}

KeychainResult<std::vector<SecretServiceItem>> SecretServiceItems::list(GCancellable* cancellable) const
{
    auto found = searchFolder(m_folder, cancellable);
    if (!found)
        return std::unexpected(found.error());

    GList* unlocked = secretItemsLocked(found->items.get(), false);
    GError* error = nullptr;
    bool loaded = !unlocked || secret_item_load_secrets_sync(unlocked, cancellable, &error);
    g_list_free(unlocked);
    if (!loaded)
        return std::unexpected(secretFailure(error, "read the secrets"));

    std::vector<SecretServiceItem> items;
    for (GList* entry = found->items.get(); entry; entry = entry->next) {
        auto* secretItem = SECRET_ITEM(entry->data);
        SecretHashTable stored(secret_item_get_attributes(secretItem));
        auto itemClass = keychainClassNamed(secretAttribute(stored.get(), kSecretClassAttribute));
        // A locked item may keep its attributes to itself: it is listed all the same, as one of
        // the folder that cannot be read.
        bool isLocked = secret_item_get_locked(secretItem);
        if (!itemClass && !isLocked)
            continue;
        SecretServiceItem item;
        item.isLocked = isLocked;
        item.item.itemClass = itemClass.value_or(KeychainItemClass::GenericPassword);
        item.item.service = secretAttribute(stored.get(), kSecretServiceAttribute);
        item.item.account = secretAttribute(stored.get(), kSecretAccountAttribute);
        item.item.label = secretAttribute(stored.get(), kSecretLabelAttribute);
        item.item.accessibility = secretAttribute(stored.get(), kSecretAccessibilityAttribute);
        auto order = secretAttribute(stored.get(), kSecretOrderAttribute);
        std::from_chars(order.data(), order.data() + order.size(), item.order);
        if (!isLocked) {
            SecretValuePointer value(secret_item_get_secret(secretItem));
            if (!value)
                return std::unexpected(secretFailure(nullptr, "read a secret"));
            gsize length = 0;
            auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
            item.item.data.assign(bytes, bytes + length);
        }
        items.push_back(std::move(item));
    }
    std::ranges::stable_sort(items, {}, &SecretServiceItem::order);
    return items;
}

KeychainResult<void> SecretServiceItems::unlock(GCancellable* cancellable)
{
    auto found = searchFolder(m_folder, cancellable);
    if (!found)
        return std::unexpected(found.error());
    GList* locked = secretItemsLocked(found->items.get(), true);
    if (!locked)
        return {};
    GError* error = nullptr;
    GList* unlocked = nullptr;
    auto count = secret_service_unlock_sync(found->service.get(), locked, cancellable, &unlocked, &error);
    auto wanted = g_list_length(locked);
    g_list_free(locked);
    g_list_free_full(unlocked, g_object_unref);
    if (error)
        return std::unexpected(secretFailure(error, "unlock the keyring"));
    // A dismissed prompt is no error to libsecret; the items stay locked.
    if (count < 0 || static_cast<guint>(count) < wanted)
        return std::unexpected(KeychainStatus::Locked);
    return {};
}

KeychainResult<void> SecretServiceItems::store(const KeychainItem& item, long long order, GCancellable* cancellable)
{
    auto service = openService(cancellable);
    if (!service)
        return std::unexpected(service.error());
    auto attributes = itemAttributes(m_folder, item, order);
    // What the desktop's keyring manager shows for the item.
    auto shownLabel = fmt::format("{} ({})", item.account, item.service);
    SecretValuePointer value(secret_value_new(item.data.empty() ? "" : reinterpret_cast<const char*>(item.data.data()),
        static_cast<gssize>(item.data.size()), "application/octet-stream"));
    GError* error = nullptr;
    if (!secret_service_store_sync(service->get(), &secretSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
            shownLabel.c_str(), value.get(), cancellable, &error))
        return std::unexpected(secretFailure(error, "store a secret"));
    return {};
}

KeychainResult<void> SecretServiceItems::remove(const KeychainItem& item, long long order, GCancellable* cancellable)
{
    auto service = openService(cancellable);
    if (!service)
        return std::unexpected(service.error());
    auto attributes = itemAttributes(m_folder, item, order);
    GError* error = nullptr;
    secret_service_clear_sync(service->get(), &secretSchema(), attributes.get(), cancellable, &error);
    if (error)
        return std::unexpected(secretFailure(error, "delete a secret"));
    return {};
}

} // namespace platform
