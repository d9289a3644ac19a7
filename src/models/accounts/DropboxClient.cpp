/*
 * Carries out the sign-in and the file calls of one user's Dropbox over HTTP. A file call first
 * obtains a token, refreshed when it is about to expire, then builds its request and sends it; the
 * token requests themselves skip that step. All replies pass through one place that turns
 * transport errors and statuses outside 200 to 299 into error text. The token is read from the
 * store for each call, so signing out affects the next one. Waiting callbacks hold the client
 * weakly, so it must be owned by a shared_ptr.
 */
#include "models/accounts/DropboxClient.h"

#include "models/accounts/DropboxAccountSecureStorage.h"
#include "models/accounts/OAuthPKCE.h"
#include "models/accounts/ServiceSettings.h"
#include "platform/foundation/Date.h"
#include "platform/net/URLRequest.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/security/Digest.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vu {

namespace {

constexpr double kRequestTimeout = 60;
// A token this close to its expiry is refreshed before it is used.
constexpr double kExpiryMargin = 60;
// Follows the redirect scheme. The authorization address and the code exchange both build their
// redirect_uri from it, and OAuth requires the two to be identical.
constexpr std::string_view kRedirectPath = "://2/token";

// RFC 3986's unreserved characters: letters, digits and "-._~".
constexpr platform::URLCharacterSet kFormValueAllowed
    = platform::URLCharacterSet::urlQueryAllowed().removing("!$&'()*+,/:;=?@");

// Serves as query string and as form body alike. The fields {"a", "b c"} and {"d", "e&f"} become
// "a=b%20c&d=e%26f": an "&" or "=" inside a value is escaped, so it cannot start another field.
std::string formEncoded(std::initializer_list<std::pair<std::string_view, std::string_view>> fields)
{
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += platform::percentEncode(name, kFormValueAllowed);
        body += '=';
        body += platform::percentEncode(value, kFormValueAllowed);
    }
    return body;
}

// The first of several items with the same name wins.
std::optional<std::string> queryValue(const platform::URL& url, std::string_view name)
{
    auto items = url.queryItems();
    if (!items)
        return std::nullopt;
    for (const auto& item : *items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

// A reply may parse to an array, a plain string or a discarded value, so the object test comes
// before the lookup. A field that is not a string counts as missing.
std::optional<std::string> jsonText(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// A missing body and malformed JSON both give a discarded value instead of an exception, so
// callers need a single check for an unreadable reply.
nlohmann::json parsedJSON(const std::optional<platform::Data>& body)
{
    if (!body)
        return nlohmann::json::value_t::discarded;
    return nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
}

// The service's own words for a failed call, else its status.
std::string httpErrorText(int status, const std::optional<platform::Data>& body)
{
    auto reply = parsedJSON(body);
    // The order is the precedence. A body of {"error_summary": "path/not_found/"} gives "Dropbox:
    // path/not_found/"; an HTML page with status 502 has neither field and gives the status
    // sentence.
    for (const char* key : { "error_summary", "error_description" }) {
        if (auto text = jsonText(reply, key); text && !text->empty())
            return fmt::format("Dropbox: {}", *text);
    }
    return fmt::format("Dropbox: the server answered with status {}.", status);
}

constexpr std::string_view kUnreadableReplyText = "Dropbox: the server's answer could not be read.";

// Header values are ASCII: the JSON argument escapes every other character.
std::string headerJSON(const nlohmann::json& argument) { return argument.dump(-1, ' ', true); }

} // namespace

DropboxClient::Endpoints DropboxClient::Endpoints::fromSettings()
{
    return { ServiceSettings::value(ServiceSettings::kDropboxAuthorizationHost),
        ServiceSettings::value(ServiceSettings::kDropboxAPIHost),
        ServiceSettings::value(ServiceSettings::kDropboxContentHost) };
}

// Both values are made anew for each sign-in. The same object must be kept until the redirect
// arrives, since handleRedirect() checks the state and sends the verifier from it.
DropboxClient::PendingAuthorization DropboxClient::PendingAuthorization::make()
{
    auto state = platform::randomBytes(16);
    return { makeCodeVerifier(), platform::hexString(state) };
}

// The store is held by reference and must outlive the client. DropboxAccount declares its store
// before its client pointer, so its own reference to the client is released first.
DropboxClient::DropboxClient(std::string appKey, DropboxAccountSecureStorage& storage, Endpoints endpoints)
    : m_appKey(std::move(appKey))
    , m_storage(storage)
    , m_endpoints(std::move(endpoints))
{
}

DropboxClient::~DropboxClient() = default;

std::string DropboxClient::redirectScheme() const { return "db-" + m_appKey; }

// Only the challenge derived from the verifier leaves the app here; the verifier itself follows in
// the code exchange. The "offline" access type asks for a refresh token, without which
// withAccessToken() could not renew a short-lived token.
platform::URL DropboxClient::authorizationURL(const PendingAuthorization& pending) const
{
    auto address = fmt::format("{}/oauth2/authorize?{}", m_endpoints.authorization,
        formEncoded({ { "client_id", m_appKey }, { "response_type", "code" },
            { "code_challenge", codeChallenge(pending.codeVerifier) }, { "code_challenge_method", "S256" },
            { "token_access_type", "offline" }, { "redirect_uri", redirectScheme() + std::string(kRedirectPath) },
            { "state", pending.state } }));
    return *platform::URL::create(address);
}

void DropboxClient::handleRedirect(
    const platform::URL& url, const PendingAuthorization& pending, AuthorizationCompletion completion)
{
    // Checked before any other field, so nothing in a redirect that does not belong to this
    // sign-in is acted on. A redirect without a state yields nothing, which differs from every
    // string, and is refused too.
    if (queryValue(url, "state") != pending.state)
        return completion(AuthorizationResult::error);
    // "access_denied" means the user declined on the page, which is reported as a cancel and not
    // as a failure.
    if (auto error = queryValue(url, "error"))
        return completion(*error == "access_denied" ? AuthorizationResult::cancel : AuthorizationResult::error);
    auto code = queryValue(url, "code");
    if (!code || code->empty())
        return completion(AuthorizationResult::error);
    // The verifier lets the service compare this request with the challenge it got earlier, so a
    // code alone is not enough to obtain a token.
    auto body = formEncoded({ { "code", *code }, { "grant_type", "authorization_code" }, { "client_id", m_appKey },
        { "code_verifier", pending.codeVerifier }, { "redirect_uri", redirectScheme() + std::string(kRedirectPath) } });
    requestToken(std::move(body),
        [weak = weak_from_this(), completion = std::move(completion)](
            std::optional<platform::Data> reply, std::optional<std::string> errorText) {
            // If the client is destroyed during the exchange, the completion still runs, with an
            // error, and nothing is stored.
            auto self = weak.lock();
            if (!self || errorText)
                return completion(AuthorizationResult::error);
            auto object = parsedJSON(reply);
            auto token = jsonText(object, "access_token");
            if (!token || token->empty())
                return completion(AuthorizationResult::error);
            // The account id falls back to "" because decode() refuses a record that has none.
            DropboxAccessToken record { *token, jsonText(object, "account_id").value_or(""),
                jsonText(object, "refresh_token"), std::nullopt };
            // The reply gives a duration in seconds, stored as a moment on this device's clock:
            // 14400 received at 12:00 becomes 16:00. Without the field the token counts as one
            // that does not expire.
            if (auto expiresIn = object.find("expires_in"); expiresIn != object.end() && expiresIn->is_number())
                record.expiry = platform::Date::now().addingTimeInterval(expiresIn->get<double>());
            self->m_storage.setAccessTokenData(record.accountId, record.encoded());
            completion(AuthorizationResult::success);
        });
}

// Asks the store only, without a network call. An expired token still counts as signed in, since a
// later call may refresh it.
bool DropboxClient::isSignedIn() const { return m_storage.accessToken("").has_value(); }

// Hands over a usable token, at once when the stored one will do, otherwise after a refresh.
// Signed out, it completes with an error and sends nothing.
void DropboxClient::withAccessToken(TokenCompletion completion)
{
    auto record = m_storage.accessToken("");
    if (!record)
        return completion(std::nullopt, "Dropbox Error");
    // The interval is negative while the expiry lies ahead. With 90 seconds left it is -90, below
    // -60, so the token is fresh; with 30 left it is -30 and a refresh follows.
    bool isFresh = !record->expiry || platform::Date::now().timeIntervalSince(*record->expiry) < -kExpiryMargin;
    // A token that cannot be refreshed is used even past its expiry; the service's refusal then
    // reaches the caller as error text.
    if (isFresh || !record->refreshToken)
        return completion(record->accessToken, std::nullopt);
    auto body = formEncoded(
        { { "grant_type", "refresh_token" }, { "refresh_token", *record->refreshToken }, { "client_id", m_appKey } });
    // The callback works on its own copy of the record, so the account id and the refresh token
    // are carried unchanged into the record saved afterwards.
    requestToken(std::move(body),
        [weak = weak_from_this(), record = *record, completion = std::move(completion)](
            std::optional<platform::Data> reply, std::optional<std::string> errorText) mutable {
            // When the client is gone by now, the call ends here without running its completion.
            auto self = weak.lock();
            if (!self)
                return;
            if (errorText)
                return completion(std::nullopt, std::move(errorText));
            auto object = parsedJSON(reply);
            auto token = jsonText(object, "access_token");
            if (!token || token->empty())
                return completion(std::nullopt, std::string(kUnreadableReplyText));
            record.accessToken = *token;
            // The old expiry is dropped first: kept after a reply without "expires_in", it would
            // make each later call refresh again.
            record.expiry.reset();
            if (auto expiresIn = object.find("expires_in"); expiresIn != object.end() && expiresIn->is_number())
                record.expiry = platform::Date::now().addingTimeInterval(expiresIn->get<double>());
            self->m_storage.setAccessTokenData(record.accountId, record.encoded());
            completion(record.accessToken, std::nullopt);
        });
}

// Goes straight to send() and not through apiCall(), which would ask withAccessToken() for a token
// and so start another refresh. The form's client_id identifies the app; no bearer token is sent.
void DropboxClient::requestToken(std::string formBody, ReplyCompletion completion)
{
    auto url = platform::URL::create(m_endpoints.api + "/oauth2/token");
    if (!url)
        return completion(std::nullopt, "Dropbox Error");
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(platform::Data(formBody.begin(), formBody.end()));
    send(std::move(request), std::move(completion));
}

// With "autorename" off, a folder that already exists makes the service report a conflict, not
// create a second folder under another name. The caller gets that conflict as error text.
void DropboxClient::createFolder(const std::string& path, Completion completion)
{
    nlohmann::json body { { "path", path }, { "autorename", false } };
    apiCall(m_endpoints.api, "/2/files/create_folder_v2", std::nullopt, body.dump(), std::nullopt,
        [completion = std::move(completion)](
            std::optional<platform::Data>, std::optional<std::string> errorText) { completion(std::move(errorText)); });
}

// The request body is the file itself, so the path and options travel as JSON in a header.
void DropboxClient::upload(const std::string& path, UploadSource source, Completion completion)
{
    nlohmann::json argument { { "path", path }, { "mode", "overwrite" }, { "autorename", false }, { "mute", false },
        { "strict_conflict", false } };
    apiCall(m_endpoints.content, "/2/files/upload", headerJSON(argument), std::nullopt, std::move(source),
        [completion = std::move(completion)](
            std::optional<platform::Data> reply, std::optional<std::string> errorText) {
            if (errorText)
                return completion(std::move(errorText));
            // The file's metadata is the sign that it arrived whole.
            if (!parsedJSON(reply).is_object())
                return completion(std::string(kUnreadableReplyText));
            completion(std::nullopt);
        });
}

// The reply's body is the raw file, so it is handed on unparsed. An empty file arrives as empty
// data without an error text.
void DropboxClient::download(const std::string& path, DataCompletion completion)
{
    nlohmann::json argument { { "path", path } };
    apiCall(m_endpoints.content, "/2/files/download", headerJSON(argument), std::nullopt, std::nullopt,
        std::move(completion));
}

void DropboxClient::unlink()
{
    // Read before the deletion, because the revoke request below needs the token. That request is
    // built by hand, since apiCall() would find the store already empty.
    auto record = m_storage.accessToken("");
    m_storage.deleteToken();
    if (!record)
        return;
    auto url = platform::URL::create(m_endpoints.api + "/2/auth/token/revoke");
    if (!url)
        return;
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setHTTPMethod("POST");
    request.setValue("Bearer " + record->accessToken, "Authorization");
    // The token is gone here whatever the service answers.
    send(std::move(request), [](std::optional<platform::Data>, std::optional<std::string>) { });
}

// The argument goes into a header and the body is either JSON or file content, with JSON taking
// precedence. A download passes neither and sends an empty body.
void DropboxClient::apiCall(std::string baseAddress, std::string_view endpoint, std::optional<std::string> argument,
    std::optional<std::string> jsonBody, std::optional<UploadSource> content, ReplyCompletion completion)
{
    auto url = platform::URL::create(baseAddress + std::string(endpoint));
    if (!url)
        return completion(std::nullopt, "Dropbox Error");
    // The request is built only once the token is there, which may take a refresh round trip, so
    // the callback owns all the parts it needs.
    withAccessToken(
        [weak = weak_from_this(), url = *url, argument = std::move(argument), jsonBody = std::move(jsonBody),
            content = std::move(content), completion = std::move(completion)](
            std::optional<std::string> token, std::optional<std::string> errorText) mutable {
            auto self = weak.lock();
            if (!self)
                return;
            if (!token)
                return completion(std::nullopt, std::move(errorText));
            platform::URLRequest request(
                url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
            request.setHTTPMethod("POST");
            request.setValue("Bearer " + *token, "Authorization");
            if (argument)
                request.setValue(*argument, "Dropbox-API-Arg");
            if (jsonBody) {
                request.setValue("application/json", "Content-Type");
                request.setHTTPBody(platform::Data(jsonBody->begin(), jsonBody->end()));
            } else if (content) {
                request.setValue("application/octet-stream", "Content-Type");
                // Bytes in memory are moved into the request; a path is passed on as a file, so
                // its contents are not loaded here.
                if (auto* data = std::get_if<platform::Data>(&*content))
                    request.setHTTPBody(std::move(*data));
                else
                    request.setHTTPBodyFile(std::get<std::filesystem::path>(*content));
            }
            self->send(std::move(request), std::move(completion));
        });
}

// Exactly one side of the answer is filled in: a body on success, an error text on failure.
void DropboxClient::send(platform::URLRequest request, ReplyCompletion completion)
{
    auto task = session().dataTask(std::move(request),
        [completion = std::move(completion)](std::optional<platform::Data> body,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error> error) {
            if (error)
                return completion(std::nullopt, error->message.empty() ? "Dropbox Error" : error->message);
            auto* http = response ? response->httpResponse() : nullptr;
            if (!http)
                return completion(std::nullopt, std::string(kUnreadableReplyText));
            if (http->statusCode() < 200 || http->statusCode() > 299)
                return completion(std::nullopt, httpErrorText(http->statusCode(), body));
            // A success without a body becomes empty data, so callers can rely on a value whenever
            // there is no error text.
            completion(body ? std::move(body) : platform::Data {}, std::nullopt);
        });
    task->resume();
}

// Created at the first request and reused by the later ones.
platform::URLSession& DropboxClient::session()
{
    if (!m_session)
        m_session = platform::URLSession::create(platform::URLSessionConfiguration::ephemeral());
    return *m_session;
}

} // namespace vu
