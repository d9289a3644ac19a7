/*
 * Turns a password into a storable record and checks later entries against it. makeRecord derives
 * a key from the password and a new salt and joins scheme, count, salt and key with '$'. matches
 * takes such a record apart, derives a key from the entry with the record's own salt and count,
 * and compares the two. Because the count travels in the record, a change of kIterations leaves
 * existing records usable.
 */
#include "users/AppPassword.h"

#include "platform/security/Digest.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <vector>

namespace vu {

namespace {

    using Bytes = platform::Data;

    Bytes pbkdf2(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations)
    {
        // One block of HMAC-SHA256 gives the 32 bytes we keep.
        Bytes block(salt.begin(), salt.end());
        // PBKDF2 appends the block number, here 1 as four big-endian bytes, to the salt. Only the
        // first HMAC takes this block; each later round hashes the output of the one before.
        block.insert(block.end(), { 0, 0, 0, 1 });
        auto key = platform::bytesOf(password);
        Bytes u = platform::hmacSHA256(key, block);
        Bytes result = u;
        for (std::uint32_t round = 1; round < iterations; ++round) {
            u = platform::hmacSHA256(key, u);
            for (std::size_t index = 0; index < result.size(); ++index)
                result[index] ^= u[index];
        }
        return result;
    }

    Bytes randomSalt()
    {
        std::random_device device;
        Bytes salt(AppPassword::kSaltLength);
        for (auto& byte : salt)
            byte = static_cast<std::uint8_t>(device() & 0xff);
        return salt;
    }

    std::optional<Bytes> bytesFromHex(std::string_view hex)
    {
        // The loop reads two characters at a time, so an odd length would make the last step read
        // past the end. "0aff" gives the bytes 10 and 255.
        if (hex.empty() || hex.size() % 2)
            return std::nullopt;
        Bytes bytes;
        for (std::size_t index = 0; index < hex.size(); index += 2) {
            std::uint8_t byte = 0;
            auto [end, error] = std::from_chars(hex.data() + index, hex.data() + index + 2, byte, 16);
            // from_chars stops at the first character that is no hex digit and still reports
            // success: "1g" would pass as 1 without the check of the end.
            if (error != std::errc() || end != hex.data() + index + 2)
                return std::nullopt;
            bytes.push_back(byte);
        }
        return bytes;
    }

    // Compares without stopping at the first difference, so the time taken tells nothing.
    bool equalInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
    {
        if (a.size() != b.size())
            return false;
        // Gathers every differing bit, so it is still 0 at the end only if all bytes agree.
        std::uint8_t difference = 0;
        for (std::size_t index = 0; index < a.size(); ++index)
            difference |= a[index] ^ b[index];
        return !difference;
    }

    struct Record {
        std::uint32_t iterations;
        Bytes salt;
        Bytes key;
    };

    std::optional<Record> parseRecord(std::string_view stored)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (true) {
            auto end = stored.find('$', start);
            // Empty parts are kept: "a$$b" gives three parts, the middle one empty. An empty salt
            // or key thus reaches bytesFromHex and is refused there.
            parts.push_back(stored.substr(start, end == std::string_view::npos ? end : end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        if (parts.size() != 4 || parts[0] != AppPassword::kScheme)
            return std::nullopt;
        Record record {};
        auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), record.iterations);
        // A count beyond any we write would only make a check hang.
        constexpr std::uint32_t maximumIterations = 10'000'000;
        // Refuses trailing characters such as "100000x", a number too large for 32 bits, and zero.
        if (error != std::errc() || end != parts[1].data() + parts[1].size() || !record.iterations
            || record.iterations > maximumIterations)
            return std::nullopt;
        auto salt = bytesFromHex(parts[2]);
        auto key = bytesFromHex(parts[3]);
        if (!salt || !key)
            return std::nullopt;
        record.salt = std::move(*salt);
        record.key = std::move(*key);
        return record;
    }

} // namespace

std::string AppPassword::makeRecord(std::string_view password)
{
    if (password.empty())
        return {};
    auto salt = randomSalt();
    auto key = pbkdf2(password, salt, kIterations);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + platform::hexString(salt) + "$"
        + platform::hexString(key);
}

bool AppPassword::isRecord(std::string_view stored) { return parseRecord(stored).has_value(); }

bool AppPassword::matches(std::string_view entry, std::string_view stored)
{
    if (stored.empty())
        return entry.empty();
    auto record = parseRecord(stored);
    if (!record)
        return equalInConstantTime(platform::bytesOf(entry), platform::bytesOf(stored));
    // The derived key has 32 bytes, so a record whose key has another length never matches.
    return equalInConstantTime(pbkdf2(entry, record->salt, record->iterations), record->key);
}

} // namespace vu
