#include "platform/security/Keychain.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/SecretServiceItems.h"

#include <fmt/core.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The items file: a header that is also the associated data of the cipher, the nonce,
// the encrypted property list of the items, and the authentication tag.
constexpr std::array<std::uint8_t, 8> kMagic { 'V', 'U', 'K', 'C', 'H', 'A', 'I', 'N' };
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = kMagic.size() + 4; // magic, then the version as a big-endian 32-bit number
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

using Key = std::array<std::uint8_t, kKeySize>;

std::array<std::uint8_t, kHeaderSize> fileHeader()
{
    std::array<std::uint8_t, kHeaderSize> header {};
    std::ranges::copy(kMagic, header.begin());
    header[kHeaderSize - 1] = kFormatVersion;
    return header;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Returns ciphertext followed by the tag.
std::optional<Data> seal(const Key& key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> header,
    std::span<const std::uint8_t> plaintext)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || !fitsInt(plaintext.size()))
        return std::nullopt;
    int length = 0;
    if (!EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        || !EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
        || !EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data())
        || !EVP_EncryptUpdate(context.get(), nullptr, &length, header.data(), static_cast<int>(header.size())))
        return std::nullopt;

    Data sealed(plaintext.size() + kTagSize);
    int written = 0;
    if (!plaintext.empty()
        && !EVP_EncryptUpdate(context.get(), sealed.data(), &written, plaintext.data(),
            static_cast<int>(plaintext.size())))
        return std::nullopt;
    int finalLength = 0;
    if (!EVP_EncryptFinal_ex(context.get(), sealed.data() + written, &finalLength))
        return std::nullopt;
    if (static_cast<std::size_t>(written + finalLength) != plaintext.size())
        return std::nullopt;
    if (!EVP_CIPHER_CTX_ctrl(
            context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), sealed.data() + plaintext.size()))
        return std::nullopt;
    return sealed;
}

// Nothing when the key is wrong or any byte of header, nonce, ciphertext or tag changed.
std::optional<Data> open(const Key& key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> header,
    std::span<const std::uint8_t> sealed)
{
    if (sealed.size() < kTagSize || !fitsInt(sealed.size()))
        return std::nullopt;
    auto ciphertext = sealed.first(sealed.size() - kTagSize);
    Data tag(sealed.end() - kTagSize, sealed.end());

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    int length = 0;
    if (!EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        || !EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
        || !EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data())
        || !EVP_DecryptUpdate(context.get(), nullptr, &length, header.data(), static_cast<int>(header.size())))
        return std::nullopt;

    Data plaintext(ciphertext.size());
    int written = 0;
    if (!ciphertext.empty()
        && !EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(),
            static_cast<int>(ciphertext.size())))
        return std::nullopt;
    if (!EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()))
        return std::nullopt;
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalLength) <= 0)
        return std::nullopt;
    return plaintext;
}

enum class FileState { Missing, Present, Unknown };

FileState fileState(const fs::path& path)
{
    std::error_code error;
    auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return FileState::Missing;
    if (error)
        return FileState::Unknown;
    return FileState::Present;
}

// The key of an existing keychain. A missing key file while the items file exists means
// the key is lost: that is AuthFailed, and no new key is made over it.
KeychainResult<Key> readKey(const fs::path& keyFile)
{
    switch (fileState(keyFile)) {
    case FileState::Missing:
        return std::unexpected(KeychainStatus::AuthFailed);
    case FileState::Unknown:
        return std::unexpected(KeychainStatus::IOError);
    case FileState::Present:
        break;
    }
    auto bytes = readFile(keyFile);
    if (!bytes)
        return std::unexpected(KeychainStatus::IOError);
    if (bytes->size() != kKeySize)
        return std::unexpected(KeychainStatus::AuthFailed);
    Key key;
    std::ranges::copy(*bytes, key.begin());
    return key;
}

KeychainResult<Key> createKey(const fs::path& keyFile)
{
    Key key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::unexpected(KeychainStatus::IOError);
    if (!writeFileAtomically(keyFile, key, kOwnerOnly))
        return std::unexpected(KeychainStatus::IOError);
    return key;
}

const char* className(KeychainItemClass itemClass)
{
    switch (itemClass) {
    case KeychainItemClass::GenericPassword:
        return "genp";
    case KeychainItemClass::Certificate:
        return "cert";
    }
    return "genp";
}

std::optional<KeychainItemClass> classNamed(std::string_view name)
{
    if (name == "genp")
        return KeychainItemClass::GenericPassword;
    if (name == "cert")
        return KeychainItemClass::Certificate;
    return std::nullopt;
}

Value encodeItems(const std::vector<KeychainItem>& items)
{
    Array list;
    list.reserve(items.size());
    for (auto& item : items) {
        list.push_back(Dictionary {
            { "class", className(item.itemClass) },
            { "service", item.service },
            { "account", item.account },
            { "label", item.label },
            { "accessibility", item.accessibility },
            { "data", item.data },
        });
    }
    return list;
}

std::optional<std::vector<KeychainItem>> decodeItems(const Value& value)
{
    auto* list = value.array();
    if (!list)
        return std::nullopt;
    std::vector<KeychainItem> items;
    items.reserve(list->size());
    for (auto& entry : *list) {
        auto* itemClass = entry["class"].string();
        auto* service = entry["service"].string();
        auto* account = entry["account"].string();
        auto* label = entry["label"].string();
        auto* accessibility = entry["accessibility"].string();
        auto* data = entry["data"].data();
        if (!itemClass || !service || !account || !label || !accessibility || !data)
            return std::nullopt;
        auto knownClass = classNamed(*itemClass);
        if (!knownClass)
            return std::nullopt;
        items.push_back({ *knownClass, *service, *account, *label, *accessibility, *data });
    }
    return items;
}

bool matches(const KeychainItem& item, const KeychainQuery& query)
{
    return item.itemClass == query.itemClass && (!query.service || item.service == *query.service)
        && (!query.account || item.account == *query.account) && (!query.label || item.label == *query.label);
}

std::unique_ptr<Keychain>& standardKeychain()
{
    static std::unique_ptr<Keychain> keychain;
    return keychain;
}

} // namespace

Keychain::Keychain(std::filesystem::path folder, KeychainStorage storage)
    : m_itemsFile(folder / kItemsFileName)
    , m_keyFile(folder / kKeyFileName)
{
    // A save killed in the middle leaves a temporary copy of the items, with secrets the user
    // may have deleted since.
    removeStaleTemporaryFiles(folder);
    if (storage == KeychainStorage::DesktopWhereAvailable)
        m_secretService = std::make_unique<SecretServiceItems>(folder);
}

Keychain::~Keychain() = default;

SecretServiceItems* Keychain::secretService() const
{
    if (!m_secretService)
        return nullptr;
    if (!m_hasSecretService)
        m_hasSecretService = SecretServiceItems::isAvailable();
    if (!*m_hasSecretService)
        return nullptr;
    if (fileState(m_itemsFile) == FileState::Missing)
        return m_secretService.get();
    return moveFileIntoSecretService() ? m_secretService.get() : nullptr;
}

// While the file is there it holds every item: what the service has of this folder is from a move
// that stopped half-way and is stored again. Until every item is stored the file stays and answers.
bool Keychain::moveFileIntoSecretService() const
{
    auto items = loadItems();
    if (!items)
        return false;
    if (!m_secretService->replaceAll(*items))
        return false;
    std::error_code error;
    fs::remove(m_itemsFile, error);
    if (error)
        return false;
    fs::remove(m_keyFile, error);
    return true;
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
    standardKeychain() = std::make_unique<Keychain>(folder, storage);
}

KeychainResult<std::vector<KeychainItem>> Keychain::loadItems() const
{
    switch (fileState(m_itemsFile)) {
    case FileState::Missing:
        return std::vector<KeychainItem> {};
    case FileState::Unknown:
        return std::unexpected(KeychainStatus::IOError);
    case FileState::Present:
        break;
    }
    auto bytes = readFile(m_itemsFile);
    if (!bytes)
        return std::unexpected(KeychainStatus::IOError);

    auto header = fileHeader();
    std::span<const std::uint8_t> file(*bytes);
    if (file.size() < kHeaderSize + kNonceSize + kTagSize || !std::ranges::equal(file.first(kHeaderSize), header))
        return std::unexpected(KeychainStatus::DecodeFailed);

    auto key = readKey(m_keyFile);
    if (!key)
        return std::unexpected(key.error());
    auto plaintext = open(*key, file.subspan(kHeaderSize, kNonceSize), header, file.subspan(kHeaderSize + kNonceSize));
    if (!plaintext)
        return std::unexpected(KeychainStatus::AuthFailed);

    auto value = parsePropertyList(*plaintext);
    if (!value)
        return std::unexpected(KeychainStatus::DecodeFailed);
    auto items = decodeItems(*value);
    if (!items)
        return std::unexpected(KeychainStatus::DecodeFailed);
    return std::move(*items);
}

KeychainResult<void> Keychain::saveItems(const std::vector<KeychainItem>& items)
{
    std::error_code error;
    fs::create_directories(m_itemsFile.parent_path(), error);
    if (error)
        return std::unexpected(KeychainStatus::IOError);

    auto key = fileState(m_keyFile) == FileState::Missing ? createKey(m_keyFile) : readKey(m_keyFile);
    if (!key)
        return std::unexpected(key.error());

    auto plaintext = serializePropertyList(encodeItems(items));
    if (!plaintext)
        return std::unexpected(KeychainStatus::DecodeFailed);

    // A fresh nonce for every write: GCM must never see one twice under the same key.
    std::array<std::uint8_t, kNonceSize> nonce;
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        return std::unexpected(KeychainStatus::IOError);
    auto header = fileHeader();
    auto sealed = seal(*key, nonce, header, *plaintext);
    if (!sealed)
        return std::unexpected(KeychainStatus::IOError);

    Data file;
    file.reserve(header.size() + nonce.size() + sealed->size());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed->begin(), sealed->end());
    if (!writeFileAtomically(m_itemsFile, file, kOwnerOnly))
        return std::unexpected(KeychainStatus::IOError);
    return {};
}

KeychainResult<void> Keychain::add(const KeychainItem& item)
{
    if (auto* service = secretService())
        return service->add(item);
    auto items = loadItems();
    if (!items)
        return std::unexpected(items.error());
    bool exists = std::ranges::any_of(*items, [&](auto& stored) {
        return stored.itemClass == item.itemClass && stored.service == item.service && stored.account == item.account;
    });
    if (exists)
        return std::unexpected(KeychainStatus::DuplicateItem);
    items->push_back(item);
    return saveItems(*items);
}

KeychainResult<void> Keychain::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    if (auto* service = secretService())
        return service->update(query, changes);
    auto items = loadItems();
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
    return saveItems(*items);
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
    if (auto* service = secretService())
        return service->search(query, limit);
    auto items = loadItems();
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

KeychainResult<void> Keychain::deleteMatching(const KeychainQuery& query)
{
    if (auto* service = secretService())
        return service->deleteMatching(query);
    auto items = loadItems();
    if (!items)
        return std::unexpected(items.error());
    auto removed = std::erase_if(*items, [&](auto& item) { return matches(item, query); });
    if (!removed)
        return std::unexpected(KeychainStatus::ItemNotFound);
    return saveItems(*items);
}

} // namespace platform
