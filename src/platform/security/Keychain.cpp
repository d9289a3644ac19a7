#include "platform/security/Keychain.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/KeychainFile.h"
#include "platform/security/SecretServiceKeychain.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The file's items as the keychain without a keyring reads them: entries that were meant for a
// keyring are the item as far as it is known, and deletions of a keyring's items are none of its own.
bool isFileItem(const KeychainEntry& entry) { return entry.kind != KeychainEntryKind::Deleted; }

std::unique_ptr<Keychain>& standardKeychain()
{
    static std::unique_ptr<Keychain> keychain;
    return keychain;
}

Keychain::ListMerge& listMergeFunction()
{
    static Keychain::ListMerge merge;
    return merge;
}

} // namespace

bool KeychainItem::isSameItem(const KeychainItem& other) const
{
    return itemClass == other.itemClass && service == other.service && account == other.account;
}

bool KeychainQuery::matches(const KeychainItem& item) const
{
    return item.itemClass == itemClass && (!service || item.service == *service) && (!account || item.account == *account)
        && (!label || item.label == *label);
}

bool KeychainDeleteFilter::picks(const Data* data) const
{
    if (!data)
        return true;
    auto value = parsePropertyList(*data);
    return value && value->isDictionary() && (*value)[textKey].isString();
}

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
    auto contents = m_file->load();
    if (contents)
        m_keyring = std::make_unique<SecretServiceKeychain>(folder, *m_file, std::move(*contents));
}

Keychain::~Keychain() = default;

SecretServiceKeychain* Keychain::keyring() const { return m_keyring.get(); }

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

void Keychain::setListMerge(ListMerge merge) { listMergeFunction() = std::move(merge); }

const Keychain::ListMerge& Keychain::listMerge() { return listMergeFunction(); }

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

// Without a keyring the operations work on the file's entries in place: what the file keeps for a
// keyring (an overlay's kind, a deletion) stays as it is for the next start that has one.
KeychainResult<void> Keychain::add(const KeychainItem& item)
{
    if (auto* keyring = this->keyring())
        return keyring->add(item);
    auto contents = m_file->load();
    if (!contents)
        return std::unexpected(contents.error());
    auto& entries = contents->entries;
    auto same = std::ranges::find_if(entries, [&](auto& entry) { return entry.item.isSameItem(item); });
    if (same != entries.end() && isFileItem(*same))
        return std::unexpected(KeychainStatus::DuplicateItem);
    // An item deleted and added again is the new item.
    if (same != entries.end())
        *same = { item, KeychainEntryKind::Whole };
    else
        entries.push_back({ item, KeychainEntryKind::Whole });
    return m_file->save(*contents);
}

KeychainResult<void> Keychain::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    if (auto* keyring = this->keyring())
        return keyring->update(query, changes);
    auto contents = m_file->load();
    if (!contents)
        return std::unexpected(contents.error());
    bool found = false;
    for (auto& entry : contents->entries) {
        if (!isFileItem(entry) || !query.matches(entry.item))
            continue;
        found = true;
        if (changes.data)
            entry.item.data = *changes.data;
        if (changes.accessibility)
            entry.item.accessibility = *changes.accessibility;
    }
    if (!found)
        return std::unexpected(KeychainStatus::ItemNotFound);
    return m_file->save(*contents);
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
    auto contents = m_file->load();
    if (!contents)
        return std::unexpected(contents.error());
    std::vector<KeychainItem> found;
    for (auto& entry : contents->entries) {
        if (found.size() == limit)
            break;
        if (isFileItem(entry) && query.matches(entry.item))
            found.push_back(std::move(entry.item));
    }
    if (found.empty())
        return std::unexpected(KeychainStatus::ItemNotFound);
    return found;
}

KeychainResult<void> Keychain::deleteMatching(
    const KeychainQuery& query, const std::optional<KeychainDeleteFilter>& filter, std::size_t limit)
{
    if (auto* keyring = this->keyring())
        return keyring->deleteMatching(query, filter, limit);
    auto contents = m_file->load();
    if (!contents)
        return std::unexpected(contents.error());
    std::size_t removed = 0;
    std::erase_if(contents->entries, [&](auto& entry) {
        if (removed == limit || !isFileItem(entry) || !query.matches(entry.item) || (filter && !filter->picks(&entry.item.data)))
            return false;
        ++removed;
        return true;
    });
    if (!removed)
        return std::unexpected(KeychainStatus::ItemNotFound);
    return m_file->save(*contents);
}

} // namespace platform
