/*
 * Keeps a keychain's entries in one encrypted file, with the random key in a second file beside
 * it. Saving turns the entries into a property list, seals it with AES-256-GCM under a new nonce
 * and writes header, nonce and sealed bytes as one file. Loading takes the same steps backwards
 * and checks the header before it reads the key, and the tag before it parses anything. Nothing is
 * cached between calls, so each load and save goes to the disk. Failures come back as a status,
 * and a file that cannot be read is never answered as an empty list.
 */
#include "platform/security/KeychainFile.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The items file: a header that is also the associated data of the cipher, the nonce,
// the encrypted property list of the items, and the authentication tag.
constexpr std::array<std::uint8_t, 8> kMagic { 'V', 'U', 'K', 'C', 'H', 'A', 'I', 'N' };
constexpr std::uint8_t kFormatVersion = 1;
// 8 bytes of magic and 4 of version make 12.
constexpr std::size_t kHeaderSize = kMagic.size() + 4; // magic, then the version as a big-endian 32-bit number
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

using Key = std::array<std::uint8_t, kKeySize>;

std::array<std::uint8_t, kHeaderSize> fileHeader()
{
    // The zero fill supplies the three high bytes of the big-endian version, so only the last
    // byte, at index 11, has to be set. This holds for versions up to 255.
    std::array<std::uint8_t, kHeaderSize> header {};
    std::ranges::copy(kMagic, header.begin());
    header[kHeaderSize - 1] = kFormatVersion;
    return header;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// OpenSSL takes lengths as int; a larger size would turn negative or be cut in the casts below.
bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Returns ciphertext followed by the tag.
std::optional<Data> seal(const Key& key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> header,
    std::span<const std::uint8_t> plaintext)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || !fitsInt(plaintext.size()))
        return std::nullopt;
    int length = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce set, as the nonce is read with that length. The update without an output buffer
    // feeds the header in as associated data, which is authenticated but not encrypted.
    if (!EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        || !EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
        || !EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data())
        || !EVP_EncryptUpdate(context.get(), nullptr, &length, header.data(), static_cast<int>(header.size())))
        return std::nullopt;

    // GCM does not pad, so the ciphertext is as long as the plaintext: 100 bytes of plaintext give
    // 116 here, the last 16 for the tag.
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
    // The tag exists only after the final step, so it is fetched last and put right behind the
    // ciphertext, where open() looks for it.
    if (!EVP_CIPHER_CTX_ctrl(
            context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), sealed.data() + plaintext.size()))
        return std::nullopt;
    return sealed;
}

// Nothing when the key is wrong or any byte of header, nonce, ciphertext or tag changed.
std::optional<Data> open(const Key& key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> header,
    std::span<const std::uint8_t> sealed)
{
    // The lower bound also keeps the subtraction below from wrapping around. Exactly 16 bytes is
    // allowed: an empty ciphertext with its tag.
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
    // The expected tag has to be set before the final step, which compares it with the one
    // computed over header and ciphertext.
    if (!EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()))
        return std::nullopt;
    int finalLength = 0;
    // Until this succeeds the decrypted bytes are unverified, so nothing of them leaves the
    // function before it.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalLength) <= 0)
        return std::nullopt;
    return plaintext;
}

// Unknown means that the file system gave no answer, for example because a folder on the way may
// not be searched. It is kept apart from Missing because a missing items file reads as an empty
// keychain and a missing key file makes save() create a new key.
enum class FileState { Missing, Present, Unknown };

FileState fileState(const fs::path& path)
{
    std::error_code error;
    auto status = fs::status(path, error);
    // Tested before `error`, which may be set for a missing file too; the other way round, a new
    // folder would answer Unknown.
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
    // A key of another length cannot be the one createKey() wrote, and the copy below relies on
    // the size to stay within the array.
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
    // The key is handed out only once it is written; entries sealed under a key that never reached
    // the disk could not be opened again.
    if (!writeFileAtomically(keyFile, key, kOwnerOnly))
        return std::unexpected(KeychainStatus::IOError);
    return key;
}

// An entry of another kind than Whole says so under "kind"; a file of an earlier version, which
// held whole items only, has none.
constexpr const char* kOverlayKindName = "overlay";
// Both names are part of the file format: with another spelling, entryKindNamed() would refuse the
// files already written.
constexpr const char* kDeletedKindName = "deleted";

Value encodeEntries(const std::vector<KeychainEntry>& entries)
{
    Array list;
    list.reserve(entries.size());
    for (auto& [item, kind] : entries) {
        Dictionary encoded {
            { "class", keychainClassName(item.itemClass) },
            { "service", item.service },
            { "account", item.account },
            { "label", item.label },
            { "accessibility", item.accessibility },
            { "data", item.data },
        };
        // Whole writes no "kind", which entryKindNamed() reads back as Whole.
        switch (kind) {
        case KeychainEntryKind::Whole:
            break;
        case KeychainEntryKind::Overlay:
            encoded.emplace("kind", kOverlayKindName);
            break;
        case KeychainEntryKind::Deleted:
            encoded.emplace("kind", kDeletedKindName);
            break;
        }
        list.push_back(std::move(encoded));
    }
    return list;
}

// Only an absent kind means Whole. An unknown name or a value that is not text gives nothing,
// which makes decodeEntries() refuse the list instead of taking, say, a deletion for an item.
std::optional<KeychainEntryKind> entryKindNamed(const Value& value)
{
    if (value.isNull())
        return KeychainEntryKind::Whole;
    auto* name = value.string();
    if (name && *name == kOverlayKindName)
        return KeychainEntryKind::Overlay;
    if (name && *name == kDeletedKindName)
        return KeychainEntryKind::Deleted;
    return std::nullopt;
}

// All or nothing: one entry with a missing field, an unknown class or an unknown kind fails the
// whole list. If it were skipped, the next save, which replaces the file with the entries it is
// given, would lose it for good. The order of the list is kept.
std::optional<std::vector<KeychainEntry>> decodeEntries(const Value& value)
{
    auto* list = value.array();
    if (!list)
        return std::nullopt;
    std::vector<KeychainEntry> items;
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
        auto knownClass = keychainClassNamed(*itemClass);
        auto kind = entryKindNamed(entry["kind"]);
        if (!knownClass || !kind)
            return std::nullopt;
        items.push_back({ { *knownClass, *service, *account, *label, *accessibility, *data }, *kind });
    }
    return items;
}

} // namespace

KeychainFile::KeychainFile(const std::filesystem::path& folder)
    : m_itemsFile(folder / Keychain::kItemsFileName)
    , m_keyFile(folder / Keychain::kKeyFileName)
{
}

// A file whose state is Unknown counts as existing, so that Keychain::isInSecretService() does not
// answer true while entries may still be in it.
bool KeychainFile::exists() const { return fileState(m_itemsFile) != FileState::Missing; }

KeychainResult<std::vector<KeychainEntry>> KeychainFile::load() const
{
    switch (fileState(m_itemsFile)) {
    case FileState::Missing:
        return std::vector<KeychainEntry> {};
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
    // The smallest file is 12 + 12 + 16 = 40 bytes. The check also keeps the spans taken below
    // within the file. A different format version fails the comparison as well, before any key is
    // read.
    if (file.size() < kHeaderSize + kNonceSize + kTagSize || !std::ranges::equal(file.first(kHeaderSize), header))
        return std::unexpected(KeychainStatus::DecodeFailed);

    auto key = readKey(m_keyFile);
    if (!key)
        return std::unexpected(key.error());
    // The nonce is bytes 12 to 23, and the ciphertext with its tag starts at byte 24.
    auto plaintext = open(*key, file.subspan(kHeaderSize, kNonceSize), header, file.subspan(kHeaderSize + kNonceSize));
    if (!plaintext)
        return std::unexpected(KeychainStatus::AuthFailed);

    auto value = parsePropertyList(*plaintext);
    if (!value)
        return std::unexpected(KeychainStatus::DecodeFailed);
    auto entries = decodeEntries(*value);
    if (!entries)
        return std::unexpected(KeychainStatus::DecodeFailed);
    return std::move(*entries);
}

// Replaces the whole file, so a caller passes every entry that is to stay, not just the changed
// ones.
KeychainResult<void> KeychainFile::save(const std::vector<KeychainEntry>& entries)
{
    std::error_code error;
    fs::create_directories(m_itemsFile.parent_path(), error);
    if (error)
        return std::unexpected(KeychainStatus::IOError);

    // Only a key file known to be missing is created. In the Unknown state readKey() answers
    // IOError, and a key that may exist is not overwritten.
    auto key = fileState(m_keyFile) == FileState::Missing ? createKey(m_keyFile) : readKey(m_keyFile);
    if (!key)
        return std::unexpected(key.error());

    auto plaintext = serializePropertyList(encodeEntries(entries));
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

    // A property list of 100 bytes gives a file of 12 + 12 + 116 = 140.
    Data file;
    file.reserve(header.size() + nonce.size() + sealed->size());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed->begin(), sealed->end());
    if (!writeFileAtomically(m_itemsFile, file, kOwnerOnly))
        return std::unexpected(KeychainStatus::IOError);
    return {};
}

KeychainResult<void> KeychainFile::remove()
{
    std::error_code error;
    // Removing a file that is not there sets no error, so a second call succeeds too.
    fs::remove(m_itemsFile, error);
    if (error)
        return std::unexpected(KeychainStatus::IOError);
    // The key goes only after the entries it opens.
    fs::remove(m_keyFile, error);
    // A key that could not be removed is no failure: without an items file load() answers an empty
    // list, and the next save reads the key left behind instead of making one.
    return {};
}

} // namespace platform
