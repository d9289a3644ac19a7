/*
 * Signs a user in to Pocket and carries reading-list changes both ways. Each call to the service
 * goes through request(), which adds the consumer key and the stored token. login() stores a
 * request code and shows the approval page; on the redirect, authorize() trades that code for the
 * token. From then on sync() lets fetchItems() ask for what changed since the stored date, and
 * mergeItems() turns the reply into changes of the list. Reply callbacks hold the account weakly
 * and look it up again, since it may be gone by then.
 */
#include "models/accounts/PocketAccount.h"

#include "models/accounts/OAuth1Signature.h"
#include "models/accounts/ReadLaterReplyValues.h"
#include "models/accounts/SignInPages.h"
#include "models/bookmarks/ReadingList.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/NavigationController.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <charconv>

namespace vu {

namespace {

    // Treats an empty text like a missing one, so that mergeItems() can fall back to another
    // field.
    std::optional<std::string> nonEmptyText(const nlohmann::json& object, std::string_view key)
    {
        auto found = replyText(object, key);
        return found && !found->empty() ? found : std::nullopt;
    }

    // "status" as a whole number or as decimal text.
    std::optional<std::int64_t> status(const nlohmann::json& item)
    {
        // On a value that is not an object, find() gives end(), so such an item simply has no
        // status.
        auto found = item.find("status");
        if (found == item.end())
            return std::nullopt;
        if (found->is_number_integer())
            return found->get<std::int64_t>();
        if (!found->is_string())
            return std::nullopt;
        const auto& digits = found->get_ref<const std::string&>();
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be a number that fits: "1" gives 1, while "", "1x" and an
        // overflowing number give nothing.
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return value;
    }

    // Whole seconds since 1970, as the actions' "time" needs; the dates kept in the settings count
    // from the reference date instead.
    std::int64_t unixNow() { return static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970()); }

} // namespace

// The base class is initialized before m_configuration, so it reads the origin and the path before
// the parameter is moved from.
PocketAccount::PocketAccount(User& user, Configuration configuration)
    : ReadLaterAccount(user, Service::pocket, configuration.origin, configuration.apiPath, kRightKey)
    , m_configuration(std::move(configuration))
{
}

PocketAccount::~PocketAccount() = default;

bool PocketAccount::hasCredentials() const
{
    auto token = storedText("token");
    // A stored but empty token counts as signed out.
    return token && !token->empty();
}

std::string PocketAccount::consumerKey() const
{
    switch (UserServices::current().interfaceIdiom()) {
    case platform::UserInterfaceIdiom::Phone:
        return m_configuration.consumerKeyPhone;
    case platform::UserInterfaceIdiom::Pad:
        return m_configuration.consumerKeyPad;
    case platform::UserInterfaceIdiom::Mac:
        return m_configuration.consumerKeyMac;
    }
    // Reached only by a value outside the three cases above, which gets the Mac key.
    return m_configuration.consumerKeyMac;
}

// MARK: Requests

void PocketAccount::request(std::string_view endpoint, nlohmann::json parameters, JSONCompletion completion)
{
    // Holds the completion by reference, so it may be called only before the completion is moved
    // into the callback of run() below.
    auto fail = [&] {
        if (completion)
            completion(std::nullopt);
    };
    nlohmann::json body = nlohmann::json::object();
    body["consumer_key"] = consumerKey();
    if (auto token = storedText("token"))
        body["access_token"] = *token;
    // Merged last, so a parameter replaces a field of the same name set above. Anything but an
    // object is ignored.
    if (parameters.is_object())
        body.update(parameters);
    auto url = platform::URL::create(endpointAddress(endpoint));
    if (!url)
        return fail();
    // By default dump() throws on invalid UTF-8, which a page title could hold; with this handler
    // the bad bytes become the replacement character and the request still goes out.
    auto json = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    platform::URLRequest request(
        std::move(*url), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeoutInterval);
    request.setHTTPMethod("POST");
    request.setValue("application/json; charset=UTF-8", "Content-Type");
    request.setValue("application/json", "X-Accept");
    request.setHTTPBody(platform::Data(json.begin(), json.end()));
    run(std::move(request), [completion = std::move(completion)](std::optional<Reply> reply) {
        // sendActions() passes no completion, and its reply is dropped here.
        if (!completion)
            return;
        if (!reply)
            return completion(std::nullopt);
        // With exceptions turned off, a malformed body gives a discarded value instead of a throw.
        // Any valid JSON passes, even a bare number or an array, so callers check is_object()
        // themselves.
        auto parsed = nlohmann::json::parse(reply->data.begin(), reply->data.end(), nullptr, false);
        if (parsed.is_discarded())
            return completion(std::nullopt);
        completion(std::move(parsed));
    });
}

void PocketAccount::sendActions(std::string_view endpoint, nlohmann::json action)
{
    // A POST like every other call: in a query the access token would land in logs on the way.
    request(endpoint, { { "actions", nlohmann::json::array({ std::move(action) }) } }, nullptr);
}

// MARK: Signing in

std::optional<platform::URL> PocketAccount::authorizationURL(std::string_view requestToken) const
{
    // Both values encoded: a token holding "&" or "#" must not end the address early.
    return platform::URL::create(origin() + "/auth/authorize?request_token=" + oauth1::percentEncode(requestToken)
        + "&redirect_uri=" + oauth1::percentEncode(kRedirectURL));
}

// Runs as a chain of callbacks: ask for a request code, push the approval page, then authorize
// once the page reaches the redirect address. When a step before the page cannot go on, the
// completion gets false.
void PocketAccount::login(platform::ViewController* presenter, Completion completion)
{
    auto finish = [completion](bool success) {
        if (completion)
            completion(success);
    };
    if (!hasConsumerKey())
        return finish(false);
    auto* navigation = presenter ? presenter->navigationController() : nullptr;
    if (!navigation)
        return finish(false);
    // Held weakly because the user may close the window while the request is under way; it is
    // locked again at each later use.
    std::weak_ptr<platform::Responder> weakNavigation = navigation->weak_from_this();
    request("oauth/request", { { "consumer_key", consumerKey() }, { "redirect_uri", kRedirectURL } },
        [weak = weakAccount(), weakNavigation, finish](std::optional<nlohmann::json> reply) {
            auto* account = alive<PocketAccount>(weak);
            auto code = reply && reply->is_object() ? replyText(*reply, "code") : std::nullopt;
            if (!account || !code)
                return finish(false);
            // The code travels through the settings rather than the callbacks: authorize() reads
            // it from there, so it must be stored before the page can redirect.
            account->setValue(platform::Value(*code), "code");
            auto address = account->authorizationURL(*code);
            auto navigation = std::static_pointer_cast<platform::NavigationController>(weakNavigation.lock());
            if (!address || !navigation)
                return finish(false);
            auto& push = signInPages().pushPage;
            if (!push)
                return finish(false);
            push(*navigation, address->absoluteString(),
                [weak, weakNavigation, finish](const platform::URL& url) {
                    // Other addresses visited during the approval are not the end of the flow;
                    // only the redirect's scheme starts the exchange.
                    if (url.scheme() != kRedirectScheme)
                        return false;
                    if (auto* account = alive<PocketAccount>(weak)) {
                        account->authorize([weak, weakNavigation, finish](bool authorized) {
                            auto navigation
                                = std::static_pointer_cast<platform::NavigationController>(weakNavigation.lock());
                            // The page is closed whether or not the exchange succeeded.
                            if (navigation)
                                navigation->popViewController(true);
                            // Also called after a failed exchange, where sync() returns by itself
                            // if the account is not logged in.
                            if (auto* account = alive<PocketAccount>(weak))
                                account->sync(false);
                            finish(authorized);
                        });
                    }
                    return true;
                },
                &account->user());
        });
}

// Second half of the sign-in: trades the stored code for an access token. The completion is called
// even when the account is gone, then with false.
void PocketAccount::authorize(Completion completion)
{
    nlohmann::json parameters { { "consumer_key", consumerKey() } };
    if (auto code = storedText("code"))
        parameters["code"] = *code;
    request("oauth/authorize", std::move(parameters),
        [weak = weakAccount(), completion](std::optional<nlohmann::json> reply) {
            auto* account = alive<PocketAccount>(weak);
            auto token = reply && reply->is_object() ? replyText(*reply, "access_token") : std::nullopt;
            bool authorized = account && token;
            if (authorized) {
                // The token is stored and the used code removed in one change of the settings.
                // After a failed exchange neither is touched.
                account->modifySettings([&](platform::Dictionary& stored) {
                    stored.insert_or_assign("token", platform::Value(*token));
                    stored.erase("code");
                });
                account->storeDate(kLastLoginDateKey, now());
            }
            if (completion)
                completion(authorized);
        });
}

void PocketAccount::logout()
{
    modifySettings([](platform::Dictionary& stored) {
        stored.erase("token");
        stored.erase("code");
        stored.erase("password");
    });
    // With the dates back at zero, the next sign-in downloads from the start, not just what
    // changed since the former session's last sync.
    storeDate(kLastSyncDateKey, 0.0);
    storeDate(kLastUpdateDateKey, 0.0);
}

// MARK: Mirrored changes

void PocketAccount::setItemRead(std::string_view itemId, bool read)
{
    // An item is marked unread by adding it again: "readd" takes it out of the archive.
    sendActions("send",
        { { "action", read ? "archive" : "readd" }, { "item_id", itemId }, { "time", std::to_string(unixNow()) } });
}

void PocketAccount::deleteItem(std::string_view itemId)
{
    sendActions("send", { { "action", "delete" }, { "item_id", itemId }, { "time", std::to_string(unixNow()) } });
}

// Unlike the other mirrored changes, this one waits for the reply: the page enters the reading
// list only once the service has given it an id.
void PocketAccount::addItem(std::string_view url, std::string_view title)
{
    std::optional<std::string> givenTitle = title.empty() ? std::nullopt : std::optional<std::string>(title);
    // The address and title are copied into the callback, because the views passed in may no
    // longer be valid when the reply comes.
    request("add", { { "url", url }, { "title", title } },
        [weak = weakAccount(), url = std::string(url), givenTitle](std::optional<nlohmann::json> reply) {
            auto* account = alive<PocketAccount>(weak);
            if (!account || !reply || !reply->is_object())
                return;
            auto item = reply->find("item");
            if (item == reply->end() || !item->is_object())
                return;
            auto id = replyIdText(*item, "item_id");
            if (!id)
                return;
            auto title = replyText(*item, "title");
            account->readingList().addPage({ .url = url,
                .title = title ? title : givenTitle,
                .summary = replyText(*item, "excerpt"),
                .folder = ReadingList::Folder::unread,
                .service = std::string(kServiceTag),
                .id = std::move(id),
                .lookUp = true });
        });
}

// MARK: Downloads

void PocketAccount::sync(bool force)
{
    // "force" reaches only the gate below, so even a forced sync does nothing for an account that
    // is logged out or not the chosen service.
    if (!isLoggedIn() || !isChosenService())
        return;
    if (!passSyncGate(kLastUpdateDateKey, force))
        return;
    fetchItems();
}

void PocketAccount::fetchItems()
{
    // The stored date counts from the reference date and the service expects Unix time, hence the
    // conversion. A stored 0 becomes the reference date itself.
    auto since
        = platform::Date::fromTimeIntervalSinceReferenceDate(storedDate(kLastSyncDateKey)).timeIntervalSince1970();
    // "all" asks for archived items as well as unread ones, so that a page archived elsewhere
    // moves here too.
    nlohmann::json parameters { { "state", "all" }, { "contentType", "article" }, { "sort", "newest" },
        { "detailType", "simple" }, { "since", static_cast<std::int64_t>(since) } };
    request("get", std::move(parameters), [weak = weakAccount()](std::optional<nlohmann::json> reply) {
        auto* account = alive<PocketAccount>(weak);
        if (!account)
            return;
        auto current = now();
        // Only a usable reply moves the sync date, so after a failure the next download asks from
        // the same point again. The update date, which the gate in sync() looks at, moves either
        // way, so failed attempts are spaced out as well.
        if (reply && reply->is_object()) {
            account->mergeItems(*reply);
            account->storeDate(kLastSyncDateKey, current);
        }
        account->storeDate(kLastUpdateDateKey, current);
    });
}

// Turns each listed item into a removal or a page to store. For example, an item with status "1",
// an empty "given_title" and a "resolved_title" of "News" becomes a page titled "News" in the read
// folder.
void PocketAccount::mergeItems(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return;
    auto list = reply.find("list");
    // A "list" that is not an object, such as an empty array, means there is nothing to merge.
    if (list == reply.end() || !list->is_object())
        return;
    std::vector<ReadingList::ServiceChange> changes;
    for (const auto& [key, item] : list->items()) {
        auto state = status(item);
        auto id = replyText(item, "item_id");
        if (!state || !id)
            continue;
        // Handled before the address is looked up, since a removal needs only the id and a deleted
        // item may come without an address.
        if (*state == 2) {
            changes.push_back({ .page = { .id = std::move(id) }, .isRemoval = true });
            continue;
        }
        // Only unread (0) and archived (1) are known; a state of some later API version must not
        // move the page.
        if (*state != 0 && *state != 1)
            continue;
        // The address the user saved comes first, the one the service resolved it to second.
        // addItem() also keeps the saved address, so both ways record a page alike.
        auto url = nonEmptyText(item, "given_url");
        if (!url)
            url = replyText(item, "resolved_url");
        if (!url)
            continue;
        auto title = nonEmptyText(item, "given_title");
        if (!title)
            title = replyText(item, "resolved_title");
        changes.push_back({ .page = { .url = std::move(url),
                                .title = std::move(title),
                                .summary = replyText(item, "excerpt"),
                                .folder = *state == 1 ? ReadingList::Folder::read : ReadingList::Folder::unread,
                                .service = std::string(kServiceTag),
                                .id = std::move(id),
                                .lookUp = true } });
    }
    // Handed over in one batch after the loop; skipped items are simply not in it.
    readingList().mergeServiceChanges(std::move(changes));
}

} // namespace vu
