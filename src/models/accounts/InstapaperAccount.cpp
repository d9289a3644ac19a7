/*
 * Signs the account in, mirrors reading list changes to the service and merges the service's
 * folders back into the list. Requests are built by signedRequest and sent with the inherited run;
 * apart from the sign-in they pass through sendRequest, which reads the token and secret from the
 * stored settings each time. Signing in writes those two values and then starts a sync. A sync
 * asks for the unread folder, whose reply starts the request for the archive, and mergeItems turns
 * each list into changes for the reading list. Replies arrive later, so their closures hold the
 * account weakly and stop when it is gone.
 */
#include "models/accounts/InstapaperAccount.h"

#include "models/accounts/ReadLaterReplyValues.h"
#include "models/bookmarks/ReadingList.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "users/Settings.h"
#include "users/User.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vu {

namespace {

    constexpr std::string_view kUnreadFolder = "unread";
    constexpr std::string_view kArchiveFolder = "archive";
    constexpr std::int64_t kMaximumListLength = 500;

    // The entries of a list reply: a JSON array of objects, else nothing.
    std::optional<nlohmann::json> objectArray(const platform::Data& data)
    {
        // The last argument turns exceptions off, so malformed JSON comes back as a discarded
        // value that has to be tested for.
        auto parsed = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array())
            return std::nullopt;
        // One entry that is no object rejects the whole reply, so callers can look up fields in
        // each entry. An empty array passes, which is why addBookmark tests for it before taking
        // the first entry.
        if (!std::all_of(parsed.begin(), parsed.end(), [](const auto& entry) { return entry.is_object(); }))
            return std::nullopt;
        return parsed;
    }

    std::vector<std::string> split(std::string_view text, char separator)
    {
        // Empty pieces are kept: "12,,34" gives "12", "" and "34", and an empty text gives one
        // empty piece. Callers have to skip those themselves.
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (true) {
            auto end = text.find(separator, start);
            pieces.emplace_back(
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                return pieces;
            start = end + 1;
        }
    }

} // namespace

// The base class is constructed before the members, so it reads the origin and path from the
// configuration before that is moved into m_configuration.
InstapaperAccount::InstapaperAccount(User& user, Configuration configuration)
    : ReadLaterAccount(user, Service::instapaper, configuration.origin, configuration.apiPath, kRightKey)
    , m_configuration(std::move(configuration))
{
}

InstapaperAccount::~InstapaperAccount() = default;

bool InstapaperAccount::hasCredentials() const
{
    // A token is what counts as signed in, together with the name; a stored password alone does
    // not. After logout the name is still there but the token is gone, so this turns false.
    auto values = settings().value_or(platform::Dictionary {});
    auto name = storedText(values, "name");
    auto token = storedText(values, "token");
    return name && !name->empty() && token && !token->empty();
}

bool InstapaperAccount::hasConsumerKey() const
{
    return !m_configuration.consumerKey.empty() && !m_configuration.consumerSecret.empty();
}

// MARK: Signing

std::optional<platform::URLRequest> InstapaperAccount::signedRequest(std::string_view endpoint,
    const Parameters& parameters, std::optional<std::string> token, std::optional<std::string> tokenSecret,
    std::optional<Nonce> nonce) const
{
    // The scheme and host are dereferenced below for the signature's base address, so an address
    // lacking either yields no request.
    auto url = platform::URL::create(endpointAddress(endpoint));
    if (!url || !url->scheme() || !url->hostWithPort())
        return std::nullopt;
    // A nonce given by the caller makes the signature repeatable. Otherwise each request gets a
    // new identifier and the current time in whole seconds, the fraction being cut off.
    if (!nonce)
        nonce = Nonce { User::makeIdentifier(),
            static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970()) };

    Parameters oauth { { "oauth_consumer_key", m_configuration.consumerKey }, { "oauth_nonce", nonce->nonce },
        { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", std::to_string(nonce->timestamp) },
        { "oauth_version", "1.0" } };
    if (token)
        oauth.emplace("oauth_token", *token);
    // A parameter of the same name replaces the protocol value set above, because insert_or_assign
    // overwrites.
    for (const auto& [name, value] : parameters)
        oauth.insert_or_assign(name, value);

    oauth1::Parameters all(oauth.begin(), oauth.end());
    // OAuth signs the method, address and parameters together, so "POST" and this address must
    // match what is sent below. The parameters must be complete by now too: one added to the body
    // later would not be covered by the signature.
    auto baseURI = *url->scheme() + "://" + *url->hostWithPort() + url->percentEncodedPath();
    auto baseString = oauth1::signatureBaseString("POST", baseURI, all);
    auto signature = oauth1::hmacSHA1Signature(
        baseString, oauth1::signingKey(m_configuration.consumerSecret, tokenSecret.value_or("")));

    std::string body;
    oauth1::Parameters headerItems;
    // All parameters go into the body, and the protocol ones into the Authorization header as
    // well. For a list request the body starts
    // "folder_id=unread&have=&limit=500&oauth_consumer_key=", in the map's order, while folder_id,
    // have and limit stay out of the header. Encoding both names and values keeps a '&' or '='
    // inside a bookmark's address from splitting the body.
    for (const auto& [name, value] : oauth) {
        if (!body.empty())
            body.push_back('&');
        body += oauth1::percentEncode(name) + "=" + oauth1::percentEncode(value);
        if (name.starts_with("oauth_") || name.starts_with("x_auth_") || name.starts_with("client_auth")
            || name.starts_with("realm"))
            headerItems.emplace_back(name, value);
    }

    platform::URLRequest request(
        std::move(*url), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeoutInterval);
    request.setHTTPMethod("POST");
    request.setValue(oauth1::authorizationHeader(headerItems, signature), "Authorization");
    request.setValue("gzip", "Accept-Encoding");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    // The length is that of the encoded body in bytes, so it can be set only after the loop has
    // finished.
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(platform::Data(body.begin(), body.end()));
    return request;
}

void InstapaperAccount::sendRequest(std::string_view endpoint, const Parameters& parameters, ReplyCompletion completion)
{
    auto values = settings().value_or(platform::Dictionary {});
    auto request = signedRequest(endpoint, parameters, storedText(values, "token"), storedText(values, "secret"));
    // Without a request the completion is not called, so a caller can't count on hearing back. For
    // fetchFolder this means that the archive is not asked for either.
    if (!request)
        return;
    run(std::move(*request), std::move(completion));
}

// MARK: Signing in

void InstapaperAccount::login(platform::ViewController*, Completion completion)
{
    // The completion may be empty, so each way out of the sign-in goes through this wrapper.
    auto finish = [completion](bool success) {
        if (completion)
            completion(success);
    };
    if (!hasConsumerKey())
        return finish(false);
    auto values = settings().value_or(platform::Dictionary {});
    Parameters parameters { { "x_auth_mode", "client_auth" } };
    if (auto password = storedText(values, "password"))
        parameters.emplace("x_auth_password", *password);
    if (auto name = storedText(values, "name"))
        parameters.emplace("x_auth_username", *name);
    // Signed without a token or token secret, since this request is the one that obtains them.
    auto request = signedRequest("oauth/access_token", parameters, std::nullopt, std::nullopt);
    if (!request)
        return finish(false);
    run(std::move(*request), [weak = weakAccount(), finish](std::optional<Reply> reply) {
        auto* account = alive<InstapaperAccount>(weak);
        if (!account || !reply)
            return finish(false);
        // The reply is form text such as "oauth_token=abc&oauth_token_secret=xyz", not JSON. It is
        // decoded by the charset of its content type, or as UTF-8 when none is recognised.
        auto encoding = reply->contentType ? encodingFromContentType(*reply->contentType) : std::nullopt;
        auto body = decodeText(reply->data, encoding.value_or(platform::TextEncoding::utf8()));
        if (!body)
            return finish(false);
        std::optional<std::string> token;
        std::optional<std::string> secret;
        for (const auto& piece : split(*body, '&')) {
            auto equals = piece.find('=');
            if (equals == std::string::npos)
                continue;
            auto name = piece.substr(0, equals);
            // Decoding comes after the split, so an encoded '&' or '=' stays part of its value.
            // The cut is at the first '=', so "a=b=c" gives the name "a" and the value "b=c".
            auto value = platform::percentDecode(std::string_view(piece).substr(equals + 1));
            if (!value)
                continue;
            if (name == "oauth_token")
                token = std::move(value);
            else if (name == "oauth_token_secret")
                secret = std::move(value);
        }
        if (!token)
            return finish(false);
        account->modifySettings([&](platform::Dictionary& stored) {
            stored.insert_or_assign("token", platform::Value(*token));
            if (secret)
                stored.insert_or_assign("secret", platform::Value(*secret));
            // The token stands in for the password from now on; keeping it would only expose it.
            stored.erase("password");
        });
        // Must follow the settings change, because sendRequest reads the token from there. The
        // sign-in reports success without waiting for the downloads.
        account->sync(false);
        finish(true);
    });
}

void InstapaperAccount::logout()
{
    // The name stays stored, but signing in again needs a newly stored password, since the sign-in
    // erased the old one.
    modifySettings([](platform::Dictionary& stored) {
        stored.erase("token");
        stored.erase("secret");
        stored.erase("password");
    });
}

// MARK: Mirrored changes

void InstapaperAccount::setItemRead(std::string_view itemId, bool read)
{
    sendRequest(
        read ? "bookmarks/archive" : "bookmarks/unarchive", { { "bookmark_id", std::string(itemId) } }, nullptr);
}

void InstapaperAccount::deleteItem(std::string_view itemId)
{
    sendRequest("bookmarks/delete", { { "bookmark_id", std::string(itemId) } }, nullptr);
}

void InstapaperAccount::addItem(std::string_view url, std::string_view title)
{
    // An empty title is passed as none, so the request carries no title parameter at all.
    addBookmark(url, title.empty() ? std::nullopt : std::optional<std::string>(title));
}

void InstapaperAccount::addBookmark(std::string_view url, std::optional<std::string> title)
{
    Parameters parameters { { "url", std::string(url) } };
    if (title)
        parameters.emplace("title", *title);
    // The page enters the reading list here only after a 200 reply with an id, since later archive
    // and delete requests name the bookmark by that id. The address kept is the one that was sent,
    // copied because the view may not outlive this call; the title is the one in the reply.
    sendRequest(
        "bookmarks/add", parameters, [weak = weakAccount(), url = std::string(url)](std::optional<Reply> reply) {
            auto* account = alive<InstapaperAccount>(weak);
            if (!account || !reply || reply->status != 200)
                return;
            auto entries = objectArray(reply->data);
            if (!entries || entries->empty())
                return;
            const auto& first = entries->front();
            auto id = replyIdText(first, "bookmark_id");
            if (!id)
                return;
            account->readingList().addPage({ .url = url,
                .title = replyText(first, "title"),
                .folder = ReadingList::Folder::unread,
                .service = std::string(kServiceTag),
                .id = std::move(id),
                .lookUp = true });
        });
}

// MARK: Downloads

void InstapaperAccount::sync(bool force)
{
    if (!isLoggedIn() || !isChosenService())
        return;
    // The gate goes by the date that fetchFolder stores after a list that could be read.
    if (!passSyncGate(kLastUpdateDateKey, force))
        return;
    fetchFolder(false);
}

void InstapaperAccount::fetchFolder(bool archive)
{
    auto folder = archive ? ReadingList::Folder::read : ReadingList::Folder::unread;
    std::string have;
    // Joins the ids already held for this folder, such as "12,34", with no comma at either end. A
    // list that is not available counts as empty.
    for (const auto& id : readingList().itemsOfService(kServiceTag, folder).value_or(std::vector<std::string> {})) {
        if (!have.empty())
            have.push_back(',');
        have += id;
    }
    std::int64_t limit = kMaximumListLength;
    if (archive) {
        auto stored = user().settings().valueForKey(kArchiveLimitKey);
        // A missing or non-integer setting counts as 1. The clamp turns 0 into 1 and 900 into 500,
        // while 20 stays as it is.
        limit = std::clamp<std::int64_t>(stored.isInteger() ? stored.integerValue() : 1, 1, kMaximumListLength);
    }
    Parameters parameters { { "limit", std::to_string(limit) },
        { "folder_id", std::string(archive ? kArchiveFolder : kUnreadFolder) }, { "have", have } };
    sendRequest("bookmarks/list", parameters, [weak = weakAccount(), archive](std::optional<Reply> reply) {
        auto* account = alive<InstapaperAccount>(weak);
        if (!account)
            return;
        // A missing or unreadable reply merges nothing and leaves the stored date as it was.
        if (auto entries = reply ? objectArray(reply->data) : std::nullopt) {
            account->mergeItems(*entries, archive);
            account->storeDate(kLastUpdateDateKey, now());
        }
        // The archive is asked for even when the unread list failed. The archive's own reply does
        // not get in here, so the chain ends after two requests.
        if (!archive)
            account->fetchFolder(true);
    });
}

void InstapaperAccount::mergeItems(const nlohmann::json& list, bool read)
{
    if (!list.is_array())
        return;
    // Changes are collected first and handed over in one call, in the order of the list. Entries
    // of a type other than "bookmark" or "meta" are passed over.
    std::vector<ReadingList::ServiceChange> changes;
    for (const auto& entry : list) {
        auto type = replyText(entry, "type");
        if (type == "bookmark") {
            auto id = replyIdText(entry, "bookmark_id");
            auto url = replyText(entry, "url");
            if (!id || !url)
                continue;
            // The folder follows from which list was asked for, not from a field of the entry.
            changes.push_back({ .page = { .url = std::move(url),
                                    .title = replyText(entry, "title"),
                                    .folder = read ? ReadingList::Folder::read : ReadingList::Folder::unread,
                                    .service = std::string(kServiceTag),
                                    .id = std::move(id),
                                    .lookUp = true } });
        } else if (type == "meta") {
            std::vector<std::string> ids;
            // The text form is tried first so that "12,34" is split into two ids; a value that is
            // not text is then tried as a single id.
            if (auto listed = replyText(entry, "delete_ids"))
                ids = split(*listed, ',');
            else if (auto single = replyIdText(entry, "delete_ids"))
                ids.push_back(*single);
            // An empty delete_ids text splits into one empty piece, which must not become a
            // removal without an id. A removal carries the id alone, with neither address nor
            // service tag.
            for (auto& id : ids) {
                if (!id.empty())
                    changes.push_back({ .page = { .id = std::move(id) }, .isRemoval = true });
            }
        }
    }
    readingList().mergeServiceChanges(std::move(changes));
}

} // namespace vu
