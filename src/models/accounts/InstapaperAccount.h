#pragma once

#include "models/accounts/OAuth1Signature.h"
#include "models/accounts/ReadLaterAccount.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URLRequest;
}

namespace vu {

// Keeps the reading list in step with Instapaper (API version 1). Every request is a form POST
// signed with OAuth 1.0 HMAC-SHA1; the sign-in exchanges the user name and password that the
// settings screens stored ("name", "password") for a token and its secret, and the password is
// dropped as soon as the token is stored. A sync downloads the unread folder and then the archive,
// at most every 300 s, and merges both into the reading list.
class InstapaperAccount final : public ReadLaterAccount {
public:
    static constexpr std::string_view kIdentifier = "instapaper";
    static constexpr std::string_view kServiceTag = "instp";
    static constexpr std::string_view kDefaultAPIPath = "/api/1/";
    static constexpr std::string_view kLastUpdateDateKey = "instapaperLastUpdateDate";
    static constexpr std::string_view kRightKey = "userHasInstapaperOption";
    static constexpr std::string_view kArchiveLimitKey = "readingListMaxNumberReadItems";
    static constexpr double kRequestTimeoutInterval = 60;

    struct Configuration {
        // "https://host"; the signature covers it as the request goes.
        std::string origin;
        std::string apiPath { kDefaultAPIPath };
        std::string consumerKey;
        std::string consumerSecret;
    };
    // What a signature varies by, fixed by tests.
    struct Nonce {
        std::string nonce;
        std::int64_t timestamp { 0 };
    };
    // Sorted by name; the service takes the parameters in any order.
    using Parameters = std::map<std::string, std::string>;

    InstapaperAccount(User&, Configuration);
    ~InstapaperAccount() override;

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    void login(platform::ViewController* presenter, Completion) override;
    void logout() override;

    // The reading list's mirrored changes.
    void setItemRead(std::string_view itemId, bool read) override;
    void deleteItem(std::string_view itemId) override;
    void addItem(std::string_view url, std::string_view title) override;
    void sync(bool force) override;

    void addBookmark(std::string_view url, std::optional<std::string> title);
    // The entries of a "bookmarks/list" reply, for the unread folder or the archive.
    void mergeItems(const nlohmann::json& list, bool read);
    void fetchFolder(bool archive);
    void sendRequest(std::string_view endpoint, const Parameters&, ReplyCompletion);
    // A signed POST of the parameters; nothing when the address cannot be formed. Without a nonce,
    // a new UUID and the current time.
    std::optional<platform::URLRequest> signedRequest(std::string_view endpoint, const Parameters&,
        std::optional<std::string> token, std::optional<std::string> tokenSecret,
        std::optional<Nonce> = std::nullopt) const;

private:
    bool hasCredentials() const override;
    bool hasConsumerKey() const override;
    std::string_view missingKeyNotice() const override { return "InstapaperKeyMissing"; }

    Configuration m_configuration;
};

} // namespace vu
