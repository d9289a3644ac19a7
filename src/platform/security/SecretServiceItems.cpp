// libsecret marks its calls on item paths (a listed version removed by its name) as subject to
// change; they have stayed as they are for years. This file is the only one that includes libsecret.
#ifndef SECRET_API_SUBJECT_TO_CHANGE
#define SECRET_API_SUBJECT_TO_CHANGE
#endif

#include "platform/security/SecretServiceItems.h"

#include "platform/foundation/backend/GLibPointers.h"

#include <fmt/core.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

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
constexpr const char* kSecretGenerationAttribute = "generation";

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
        made.attributes[index++] = { kSecretOrderAttribute, SECRET_SCHEMA_ATTRIBUTE_INTEGER };
        made.attributes[index] = { kSecretGenerationAttribute, SECRET_SCHEMA_ATTRIBUTE_INTEGER };
        return made;
    }();
    return schema;
}

struct SecretHashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using SecretHashTable = std::unique_ptr<GHashTable, SecretHashTableDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePointer = std::unique_ptr<SecretValue, SecretValueDeleter>;

// A list that owns its items.
struct SecretItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using SecretItemList = std::unique_ptr<GList, SecretItemListDeleter>;

// A list of items another list owns.
struct SecretBorrowedListDeleter {
    void operator()(GList* list) const { g_list_free(list); }
};
using SecretBorrowedList = std::unique_ptr<GList, SecretBorrowedListDeleter>;

using SecretServiceObject = GObjectPtr<SecretService>;

// MARK: libsecret's calls in flight

using SecretContinuation = std::move_only_function<void(GAsyncResult*)>;

// The continuations of the libsecret calls this thread has in flight, by number: libsecret holds
// only the number. They go with the thread, so that a call libsecret never finishes keeps nothing of
// ours alive; its answer could only come in this thread's context, which nobody runs by then.
struct SecretCallsInFlight {
    std::map<std::size_t, SecretContinuation> continuations;
    std::size_t next { 1 };
};
thread_local SecretCallsInFlight t_secretCallsInFlight;

gpointer awaitSecretCall(SecretContinuation continuation)
{
    auto number = t_secretCallsInFlight.next++;
    t_secretCallsInFlight.continuations.emplace(number, std::move(continuation));
    return GSIZE_TO_POINTER(number);
}

void secretCallAnswered(GObject*, GAsyncResult* result, gpointer number)
{
    auto& continuations = t_secretCallsInFlight.continuations;
    auto found = continuations.find(GPOINTER_TO_SIZE(number));
    if (found == continuations.end())
        return;
    auto continuation = std::move(found->second);
    continuations.erase(found);
    continuation(result);
}

// MARK: Attributes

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

std::optional<long long> secretNumber(GHashTable* table, const char* name)
{
    auto text = secretAttribute(table, name);
    long long number = 0;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc {})
        return std::nullopt;
    return number;
}

SecretHashTable itemAttributes(
    const std::string& folder, const KeychainItem& item, long long order, std::optional<long long> generation)
{
    auto attributes = secretAttributes();
    setSecretAttribute(attributes.get(), kSecretFolderAttribute, folder);
    setSecretAttribute(attributes.get(), kSecretClassAttribute, keychainClassName(item.itemClass));
    setSecretAttribute(attributes.get(), kSecretServiceAttribute, item.service);
    setSecretAttribute(attributes.get(), kSecretAccountAttribute, item.account);
    setSecretAttribute(attributes.get(), kSecretLabelAttribute, item.label);
    setSecretAttribute(attributes.get(), kSecretAccessibilityAttribute, item.accessibility);
    setSecretAttribute(attributes.get(), kSecretOrderAttribute, std::to_string(order));
    if (generation)
        setSecretAttribute(attributes.get(), kSecretGenerationAttribute, std::to_string(*generation));
    return attributes;
}

// MARK: Failures

// Says what failed, never with a secret: libsecret's messages name the call, not the values.
void reportSecretFailure(const GError* error, const char* what)
{
    fmt::print(stderr, "Keychain: the Secret Service could not {}: {}\n", what, error ? error->message : "no reason");
}

KeychainStatus secretFailure(GError* error, const char* what)
{
    GErrorPtr owned(error);
    reportSecretFailure(error, what);
    return KeychainStatus::IOError;
}

// No service owns the keyring's name, or the session bus cannot be reached at all: the desktop has
// no keyring. A service that is there and answers an error is another case.
bool isSecretServiceAbsent(const GError* error)
{
    if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return false;
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) || error->domain == G_IO_ERROR;
}

// The object is not there (any more) to be deleted.
bool isSecretItemGone(const GError* error)
{
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

// MARK: Calls

using ServiceAnswer = std::move_only_function<void(std::expected<SecretServiceObject, SecretServiceFailure>)>;

// The service's proxy, with a session open; libsecret keeps it for the process.
void openService(GCancellable* cancellable, ServiceAnswer answer)
{
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, secretCallAnswered,
        awaitSecretCall([answer = std::move(answer)](GAsyncResult* result) mutable {
            GError* error = nullptr;
            SecretServiceObject service = SecretServiceObject::adopt(secret_service_get_finish(result, &error));
            GErrorPtr owned(error);
            if (service)
                return answer(std::move(service));
            reportSecretFailure(error, "open a session");
            answer(std::unexpected(isSecretServiceAbsent(error) ? SecretServiceFailure::Absent : SecretServiceFailure::Failed));
        }));
}

using KeychainAnswer = SecretServiceItems::Answer<KeychainResult<void>>;

// A call that needs the service: it gets the service and the answer, which a service that cannot
// be opened gets at once.
void withService(GCancellable* cancellable, KeychainAnswer answer,
    std::move_only_function<void(SecretServiceObject, KeychainAnswer)> call)
{
    openService(cancellable, [call = std::move(call), answer = std::move(answer)](auto service) mutable {
        if (!service)
            return answer(std::unexpected(KeychainStatus::IOError));
        call(std::move(*service), std::move(answer));
    });
}

struct SecretFolderSearch {
    SecretServiceObject service;
    SecretItemList items;
};
using SearchAnswer = std::move_only_function<void(std::expected<SecretFolderSearch, SecretServiceFailure>)>;

// The service and every item of the folder it has, locked or not, without unlocking any.
void searchFolder(const std::string& folder, GCancellable* cancellable, SearchAnswer answer)
{
    openService(cancellable,
        [folder, cancellable = GObjectPtr<GCancellable>::retain(cancellable), answer = std::move(answer)](auto service) mutable {
            if (!service)
                return answer(std::unexpected(service.error()));
            auto attributes = secretAttributes();
            setSecretAttribute(attributes.get(), kSecretFolderAttribute, folder);
            auto* proxy = service->get();
            secret_service_search(proxy, &secretSchema(), attributes.get(), SECRET_SEARCH_ALL, cancellable.get(),
                secretCallAnswered,
                awaitSecretCall([service = std::move(*service), answer = std::move(answer)](GAsyncResult* result) mutable {
                    GError* error = nullptr;
                    SecretItemList found(secret_service_search_finish(service.get(), result, &error));
                    if (error) {
                        (void)secretFailure(error, "search the keyring");
                        return answer(std::unexpected(SecretServiceFailure::Failed));
                    }
                    answer(SecretFolderSearch { std::move(service), std::move(found) });
                }));
        });
}

// The items of the list that are locked, or those that are not; borrowed from it.
SecretBorrowedList secretItemsLocked(GList* items, bool locked)
{
    GList* chosen = nullptr;
    for (GList* entry = items; entry; entry = entry->next) {
        if (bool(secret_item_get_locked(SECRET_ITEM(entry->data))) == locked)
            chosen = g_list_prepend(chosen, entry->data);
    }
    return SecretBorrowedList(chosen);
}

// The versions the search found, their secrets loaded where they are not locked.
SecretServiceListing listedVersions(GList* found)
{
    std::vector<SecretServiceItem> items;
    for (GList* entry = found; entry; entry = entry->next) {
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
        item.order = secretNumber(stored.get(), kSecretOrderAttribute).value_or(0);
        item.generation = secretNumber(stored.get(), kSecretGenerationAttribute);
        item.path = text(g_dbus_proxy_get_object_path(G_DBUS_PROXY(secretItem)));
        if (!isLocked) {
            SecretValuePointer value(secret_item_get_secret(secretItem));
            if (!value) {
                reportSecretFailure(nullptr, "read a secret");
                return std::unexpected(SecretServiceFailure::Failed);
            }
            gsize length = 0;
            auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
            item.item.data.assign(bytes, bytes + length);
        }
        items.push_back(std::move(item));
    }
    std::ranges::stable_sort(items, {}, &SecretServiceItem::order);
    return items;
}

} // namespace

SecretServiceItems::SecretServiceItems(std::filesystem::path folder)
    : m_folder(std::filesystem::absolute(folder).lexically_normal().string())
{
}

void SecretServiceItems::list(GCancellable* cancellable, Answer<SecretServiceListing> answer) const
{
    searchFolder(m_folder, cancellable,
        [cancellable = GObjectPtr<GCancellable>::retain(cancellable), answer = std::move(answer)](auto found) mutable {
            if (!found)
                return answer(std::unexpected(found.error()));
            auto unlocked = secretItemsLocked(found->items.get(), false);
            if (!unlocked)
                return answer(listedVersions(found->items.get()));
            auto* items = unlocked.get();
            secret_item_load_secrets(items, cancellable.get(), secretCallAnswered,
                awaitSecretCall([found = std::move(*found), unlocked = std::move(unlocked), answer = std::move(answer)](
                                    GAsyncResult* result) mutable {
                    GError* error = nullptr;
                    if (!secret_item_load_secrets_finish(result, &error)) {
                        (void)secretFailure(error, "read the secrets");
                        return answer(std::unexpected(SecretServiceFailure::Failed));
                    }
                    answer(listedVersions(found.items.get()));
                }));
        });
}

void SecretServiceItems::unlock(GCancellable* cancellable, Answer<KeychainResult<void>> answer) const
{
    searchFolder(m_folder, cancellable,
        [cancellable = GObjectPtr<GCancellable>::retain(cancellable), answer = std::move(answer)](auto found) mutable {
            if (!found)
                return answer(std::unexpected(KeychainStatus::IOError));
            auto locked = secretItemsLocked(found->items.get(), true);
            if (!locked)
                return answer({});
            auto wanted = g_list_length(locked.get());
            auto* service = found->service.get();
            auto* objects = locked.get();
            secret_service_unlock(service, objects, cancellable.get(), secretCallAnswered,
                awaitSecretCall([found = std::move(*found), locked = std::move(locked), wanted, answer = std::move(answer)](
                                    GAsyncResult* result) mutable {
                    GError* error = nullptr;
                    GList* unlocked = nullptr;
                    auto count = secret_service_unlock_finish(found.service.get(), result, &unlocked, &error);
                    g_list_free_full(unlocked, g_object_unref);
                    if (error)
                        return answer(std::unexpected(secretFailure(error, "unlock the keyring")));
                    // A dismissed prompt is no error to libsecret; the items stay locked.
                    if (count < 0 || static_cast<guint>(count) < wanted)
                        return answer(std::unexpected(KeychainStatus::Locked));
                    answer({});
                }));
        });
}

void SecretServiceItems::store(const KeychainItem& item, long long order, long long generation, GCancellable* cancellable,
    Answer<KeychainResult<void>> answer) const
{
    auto attributes = itemAttributes(m_folder, item, order, generation);
    // What the desktop's keyring manager shows for the item.
    auto shownLabel = fmt::format("{} ({})", item.account, item.service);
    SecretValuePointer value(secret_value_new(item.data.empty() ? "" : reinterpret_cast<const char*>(item.data.data()),
        static_cast<gssize>(item.data.size()), "application/octet-stream"));
    withService(cancellable, std::move(answer),
        [attributes = std::move(attributes), shownLabel, value = std::move(value),
            cancellable = GObjectPtr<GCancellable>::retain(cancellable)](SecretServiceObject service, KeychainAnswer answer) mutable {
            auto* proxy = service.get();
            secret_service_store(proxy, &secretSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, shownLabel.c_str(),
                value.get(), cancellable.get(), secretCallAnswered,
                awaitSecretCall([service = std::move(service), answer = std::move(answer)](GAsyncResult* result) mutable {
                    GError* error = nullptr;
                    if (!secret_service_store_finish(service.get(), result, &error))
                        return answer(std::unexpected(secretFailure(error, "store a secret")));
                    answer({});
                }));
        });
}

void SecretServiceItems::remove(const SecretServiceItem& version, GCancellable* cancellable, Answer<KeychainResult<void>> answer) const
{
    auto attributes = itemAttributes(m_folder, version.item, version.order, version.generation);
    withService(cancellable, std::move(answer),
        [path = version.path, attributes = std::move(attributes), cancellable = GObjectPtr<GCancellable>::retain(cancellable)](
            SecretServiceObject service, KeychainAnswer answer) mutable {
            auto* proxy = service.get();
            auto removed = [service = std::move(service), answer = std::move(answer), byPath = !path.empty()](
                               GAsyncResult* result) mutable {
                GError* error = nullptr;
                if (byPath)
                    secret_service_delete_item_dbus_path_finish(service.get(), result, &error);
                else
                    secret_service_clear_finish(service.get(), result, &error);
                if (error && !isSecretItemGone(error))
                    return answer(std::unexpected(secretFailure(error, "delete a secret")));
                GErrorPtr owned(error);
                answer({});
            };
            // A listed version goes by its name: its attributes may be those of another version too.
            if (!path.empty())
                secret_service_delete_item_dbus_path(
                    proxy, path.c_str(), cancellable.get(), secretCallAnswered, awaitSecretCall(std::move(removed)));
            else
                secret_service_clear(proxy, &secretSchema(), attributes.get(), cancellable.get(), secretCallAnswered,
                    awaitSecretCall(std::move(removed)));
        });
}

} // namespace platform
