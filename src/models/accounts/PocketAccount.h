#pragma once

#include "models/accounts/ReadLaterAccount.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URL;
}

namespace vu {

// Keeps the reading list in step with Pocket (API version 3, JSON over POST). The sign-in trades a
// request token for an access token after the user approved it on the service's page, shown in a
// web view whose redirect to "vantupocketresult:" ends the flow. A sync downloads the items changed
// since the last download, at most every 300 s, and merges them into the reading list.
class PocketAccount final : public ReadLaterAccount {
public:
    static constexpr std::string_view kIdentifier = "pocket";
    static constexpr std::string_view kServiceTag = "pkt";
    static constexpr std::string_view kDefaultAPIPath = "/v3/";
    static constexpr std::string_view kRedirectURL = "vantupocketresult:loginfinished";
    static constexpr std::string_view kRedirectScheme = "vantupocketresult";
    static constexpr std::string_view kLastLoginDateKey = "pocketLastLoginDate";
    static constexpr std::string_view kLastSyncDateKey = "pocketLastSyncDate";
    static constexpr std::string_view kLastUpdateDateKey = "pocketLastUpdateDate";
    static constexpr std::string_view kRightKey = "userHasPocketOption";
    static constexpr double kRequestTimeoutInterval = 30;

    struct Configuration {
        // "https://host"; the sign-in page lives there too.
        std::string origin;
        std::string apiPath { kDefaultAPIPath };
        std::string consumerKeyMac;
        std::string consumerKeyPad;
        std::string consumerKeyPhone;
    };
    using JSONCompletion = std::function<void(std::optional<nlohmann::json>)>;

    PocketAccount(User&, Configuration);
    ~PocketAccount() override;

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    // Without a consumer key there is nothing to sign in with: false at once.
    void login(platform::ViewController* presenter, Completion) override;
    void logout() override;

    // The reading list's mirrored changes.
    void setItemRead(std::string_view itemId, bool read) override;
    void deleteItem(std::string_view itemId) override;
    void addItem(std::string_view url, std::string_view title) override;
    void sync(bool force) override;

    void authorize(Completion);
    void fetchItems();
    // A "get" reply: {"list": {id: item}}.
    void mergeItems(const nlohmann::json& reply);
    void sendActions(std::string_view endpoint, nlohmann::json action);
    // POSTs the parameters with the consumer key and the stored token as JSON; the completion gets
    // the decoded reply, or nothing for a failed load, an HTTP error or a body that is not JSON.
    void request(std::string_view endpoint, nlohmann::json parameters, JSONCompletion);

    // The consumer key for the device's kind.
    std::string consumerKey() const;
    // The service's page where the user approves the request token.
    std::optional<platform::URL> authorizationURL(std::string_view requestToken) const;

private:
    bool hasCredentials() const override;
    bool hasConsumerKey() const override { return !consumerKey().empty(); }
    std::string_view missingKeyNotice() const override { return "PocketKeyMissing"; }

    Configuration m_configuration;
};

} // namespace vu
