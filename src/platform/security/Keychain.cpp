#include "platform/security/Keychain.h"

#include "platform/foundation/FileSystem.h"
#include "platform/security/KeychainFile.h"
#include "platform/security/SecretServiceKeychain.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

bool matches(const KeychainItem& item, const KeychainQuery& query)
{
    return item.itemClass == query.itemClass && (!query.service || item.service == *query.service)
        && (!query.account || item.account == *query.account) && (!query.label || item.label == *query.label);
}

// The file's items as the keychain without a keyring reads them: entries that were meant for a
// keyring are the item as far as it is known, and deletions of a keyring's item are none of its own.
KeychainResult<std::vector<KeychainItem>> loadFileItems(const KeychainFile& file)
{
    auto entries = file.load();
    if (!entries)
        return std::unexpected(entries.error());
    std::vector<KeychainItem> items;
    for (auto& [item, kind] : *entries) {
        if (kind != KeychainEntryKind::Deleted)
            items.push_back(std::move(item));
    }
    return items;
}

KeychainResult<void> saveFileItems(KeychainFile& file, const std::vector<KeychainItem>& items)
{
    std::vector<KeychainEntry> entries;
    entries.reserve(items.size());
    for (auto& item : items)
        entries.push_back({ item, KeychainEntryKind::Whole });
    return file.save(entries);
}

std::unique_ptr<Keychain>& standardKeychain()
{
    static std::unique_ptr<Keychain> keychain;
    return keychain;
}

} // namespace

const char* keychainClassName(KeychainItemClass itemClass)
{
    switch (itemClass) {
    case KeychainItemClass::GenericPassword:
        return "genp";
    case KeychainItemClass::Certificate:
        return "cert";
    }
    return "genp";
}

std::optional<KeychainItemClass> keychainClassNamed(std::string_view name)
{
    if (name == "genp")
        return KeychainItemClass::GenericPassword;
    if (name == "cert")
        return KeychainItemClass::Certificate;
    return std::nullopt;
}

Keychain::Keychain(std::filesystem::path folder, KeychainStorage storage)
    : m_file(std::make_unique<KeychainFile>(folder))
{
    // A save killed in the middle leaves a temporary copy of the items, with secrets the user
    // may have deleted since.
    removeStaleTemporaryFiles(folder);
    if (storage != KeychainStorage::DesktopWhereAvailable)
        return;
    // A file that does not open keeps its items where they are, and answers its error: the
    // keyring never gets half of them.
    auto entries = m_file->load();
    if (entries)
        m_keyring = std::make_unique<SecretServiceKeychain>(folder, *m_file, std::move(*entries));
}

Keychain::~Keychain() = default;

SecretServiceKeychain* Keychain::keyring() const
{
    if (!m_keyring || m_keyring->place() == SecretServiceKeychain::Place::NoService)
        return nullptr;
    return m_keyring.get();
}

bool Keychain::isInSecretService() const
{
    auto* keyring = this->keyring();
    return keyring && keyring->place() == SecretServiceKeychain::Place::SecretService && !m_file->exists();
}

bool Keychain::isWaitingForKeyring() const
{
    auto* keyring = this->keyring();
    return keyring && keyring->place() == SecretServiceKeychain::Place::Undecided;
}

bool Keychain::holdsUnreadItems(const KeychainQuery& query) const
{
    auto* keyring = this->keyring();
    return keyring && keyring->holdsUnreadItems(query);
}

const std::filesystem::path& Keychain::itemsFile() const { return m_file->itemsFile(); }

const std::filesystem::path& Keychain::keyFile() const { return m_file->keyFile(); }

void Keychain::finishWrites()
{
    if (auto* keyring = this->keyring())
        keyring->finishWrites();
}

Keychain& Keychain::standard()
{
    auto& keychain = standardKeychain();
    if (!keychain) {
        fmt::print(stderr, "Keychain::standard() used before Keychain::setStandardFolder()\n");
        std::abort();
    }
    return *keychain;
}

void Keychain::setStandardFolder(const std::filesystem::path& folder, KeychainStorage storage)
{
    auto& keychain = standardKeychain();
    // The keychain of the last folder finishes its writes before the next one reads.
    keychain.reset();
    keychain = std::make_unique<Keychain>(folder, storage);
}

KeychainResult<void> Keychain::add(const KeychainItem& item)
{
    if (auto* keyring = this->keyring())
        return keyring->add(item);
    auto items = loadFileItems(*m_file);
    if (!items)
        return std::unexpected(items.error());
    bool exists = std::ranges::any_of(*items, [&](auto& stored) {
        return stored.itemClass == item.itemClass && stored.service == item.service && stored.account == item.account;
    });
    if (exists)
        return std::unexpected(KeychainStatus::DuplicateItem);
    items->push_back(item);
    return saveFileItems(*m_file, *items);
}

KeychainResult<void> Keychain::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    if (auto* keyring = this->keyring())
        return keyring->update(query, changes);
    auto items = loadFileItems(*m_file);
    if (!items)
        return std::unexpected(items.error());
    bool found = false;
    for (auto& item : *items) {
        if (!matches(item, query))
            continue;
        found = true;
        if (changes.data)
            item.data = *changes.data;
        if (changes.accessibility)
            item.accessibility = *changes.accessibility;
    }
    if (!found)
        return std::unexpected(KeychainStatus::ItemNotFound);
    return saveFileItems(*m_file, *items);
}

KeychainResult<KeychainItem> Keychain::copyMatching(const KeychainQuery& query) const
{
    auto items = copyAllMatching(query, 1);
    if (!items)
        return std::unexpected(items.error());
    return std::move(items->front());
}

KeychainResult<std::vector<KeychainItem>> Keychain::copyAllMatching(const KeychainQuery& query, std::size_t limit) const
{
    if (auto* keyring = this->keyring())
        return keyring->copyAllMatching(query, limit);
    auto items = loadFileItems(*m_file);
    if (!items)
        return std::unexpected(items.error());
    std::vector<KeychainItem> found;
    for (auto& item : *items) {
        if (found.size() == limit)
            break;
        if (matches(item, query))
            found.push_back(std::move(item));
    }
    if (found.empty())
        return std::unexpected(KeychainStatus::ItemNotFound);
    return found;
}

KeychainResult<void> Keychain::deleteMatching(
    const KeychainQuery& query, const KeychainDeleteFilter& filter, std::size_t limit)
{
    if (auto* keyring = this->keyring())
        return keyring->deleteMatching(query, filter, limit);
    auto items = loadFileItems(*m_file);
    if (!items)
        return std::unexpected(items.error());
    std::size_t removed = 0;
    std::erase_if(*items, [&](auto& item) {
        if (removed == limit || !matches(item, query) || (filter && !filter(&item.data)))
            return false;
        ++removed;
        return true;
    });
    if (!removed)
        return std::unexpected(KeychainStatus::ItemNotFound);
    return saveFileItems(*m_file, *items);
}

} // namespace platform
