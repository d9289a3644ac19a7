#pragma once

#include "models/bookmarks/ReadingListServiceAccount.h"
#include "platform/foundation/Value.h"
#include "users/AccountObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URLRequest;
}

namespace vu {

class ReadingList;

// What the read-later accounts (Pocket, Instapaper) share: the right a user other than the
// administrator needs, the choice of service in "readingListService", the 300 s gate between
// downloads, and requests whose replies are dropped once the account is gone.
class ReadLaterAccount : public AccountObject, public ReadingListServiceAccount {
public:
    static constexpr double kSyncInterval = 300;
    static constexpr std::string_view kServiceChoiceKey = "readingListService";

    // A reply as it came: the body, the "Content-Type" header and the HTTP status. Failed loads and
    // statuses outside 200 to 299 never reach a completion: they count as no reply.
    struct Reply {
        platform::Data data;
        std::optional<std::string> contentType;
        int status { 0 };
    };
    using ReplyCompletion = std::function<void(std::optional<Reply>)>;

    ~ReadLaterAccount() override;

    // Holds a token, and the user may use the service.
    bool isLoggedIn() const override;
    // "isMissingKey": no key of this app is configured for the service, so nobody can sign in.
    bool boolValue(std::string_view key) const override;
    // "keyInfo": what the settings panel shows while the key is missing.
    std::optional<std::string> stringValue(std::string_view key) const override;

protected:
    // `origin` is "https://host" (a test points it at a local server), `apiPath` the API's path
    // ("/v3/"), `rightKey` the setting that lets a user other than the administrator use it.
    ReadLaterAccount(User&, Service, std::string origin, std::string apiPath, std::string_view rightKey);

    virtual bool hasCredentials() const = 0;
    virtual bool hasConsumerKey() const = 0;
    // The text table's key of the missing-key notice.
    virtual std::string_view missingKeyNotice() const = 0;
    // A text of the account's dictionary.
    static std::optional<std::string> storedText(const platform::Dictionary&, std::string_view key);
    std::optional<std::string> storedText(std::string_view key) const;

    const std::string& origin() const { return m_origin; }
    const std::string& apiPath() const { return m_apiPath; }
    // origin + apiPath + endpoint.
    std::string endpointAddress(std::string_view endpoint) const;

    bool mayUseService() const;
    bool isChosenService() const;
    ReadingList& readingList() const;
    // Passes, and stamps `dateKey` with now, when forced or when more than 300 s have gone by
    // since the stored date.
    bool passSyncGate(std::string_view dateKey, bool force);
    // Seconds since 2001-01-01 on the run loop's clock.
    static double now();
    double storedDate(std::string_view key) const;
    void storeDate(std::string_view key, double);

    // Runs the request on the shared session; the completion is skipped when the account is gone.
    void run(platform::URLRequest, ReplyCompletion);

    // The account as long as it lives; for replies that come later.
    template <typename Account> static Account* alive(const std::weak_ptr<ReadLaterAccount*>& weak)
    {
        auto anchor = weak.lock();
        return anchor ? static_cast<Account*>(*anchor) : nullptr;
    }
    std::weak_ptr<ReadLaterAccount*> weakAccount() const { return m_anchor; }

private:
    Service m_service;
    std::string m_origin;
    std::string m_apiPath;
    std::string m_rightKey;
    std::shared_ptr<ReadLaterAccount*> m_anchor;
};

} // namespace vu
