#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vu {

// The app password of a user as it is kept in the user's keychain dictionary under
// "login_password": never the text itself but a salted PBKDF2-HMAC-SHA256 record,
// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>". The empty text stays empty: it is
// what "no password" has always been stored as.
class AppPassword {
public:
    AppPassword() = delete;

    static constexpr std::string_view kScheme = "pbkdf2-sha256";
    static constexpr std::uint32_t kIterations = 100000;
    static constexpr std::size_t kSaltLength = 16;

    // A new record with a fresh random salt; the empty text for the empty password.
    static std::string makeRecord(std::string_view password);
    // Whether the stored text is a record this class wrote (else it is an older clear text).
    static bool isRecord(std::string_view stored);
    // Whether the entry matches what is stored: a record, or the clear text of older data. The
    // empty text stored is the empty password, which the empty entry alone matches.
    static bool matches(std::string_view entry, std::string_view stored);
};

} // namespace vu
