/*
 * Saves the logins typed into web forms and fills them in again. To save, requestFormData asks
 * each frame's script for its fields, loginFromAnswer boils an answer down to one record and
 * saveLogin merges that into the list. To fill, fillForm looks up a login per frame, asks the user
 * to authenticate when the settings want it, and fillMatches hands the values to the page's
 * script. Answers arrive later and one by one, so both directions count them in a shared record
 * and post at most one notice. convertStoredValue translates the older text format into the same
 * records.
 */
#include "models/siterules/FormsManager.h"

#include "users/ContainerFilePaths.h"
#include "commands/CommandTab.h"
#include "foundation/collections/SitePattern.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/web/WebView.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

    // The field names of the older records' user names, best first.
    constexpr std::array<std::string_view, 21> kLoginKeywords { "login", "username", "name", "user", "usuar", "nutzer",
        "email", "connecter", "sign", "anmelden", "userid", "appleid", "customer", "client", "kunde", "number", "nummer",
        "numero", "accesso", "nom", "id" };

    // The result points into the dictionary, so it must be used or copied before that entry
    // changes.
    const std::string* formText(const platform::Dictionary& fields, std::string_view key)
    {
        auto* value = platform::find(fields, key);
        return value ? value->string() : nullptr;
    }

    // An empty list passes, as all_of holds for no elements; readFormEntry therefore tests its
    // inputs for emptiness separately.
    bool isListOfDictionaries(const platform::Value* value)
    {
        return value && value->array()
            && std::ranges::all_of(*value->array(), [](auto& element) { return element.isDictionary(); });
    }

    // Gives at least one piece: a text without the separator comes back whole, and an empty text
    // as one empty piece. Callers can thus read the first piece without a test. The pieces are
    // views and live only as long as the text.
    std::vector<std::string_view> splitFormText(std::string_view text, std::string_view separator)
    {
        std::vector<std::string_view> pieces;
        while (true) {
            auto end = text.find(separator);
            pieces.push_back(text.substr(0, end));
            if (end == std::string_view::npos)
                return pieces;
            text.remove_prefix(end + separator.size());
        }
    }

    enum class FieldKind { none, user, password };

    // One form of the answer: its field name, user name and password.
    struct FormEntry {
        std::string action;
        std::string fieldName;
        FieldKind kind { FieldKind::none };
        std::string name;
        std::string password;
    };

    // Goes over the inputs twice, because which value to keep depends on the field's kind and
    // name, and these are known only after the first pass.
    std::optional<FormEntry> readFormEntry(const platform::Dictionary& entry)
    {
        auto* form = platform::find(entry, "form");
        auto* inputs = platform::find(entry, "input");
        if (!isListOfDictionaries(form) || !isListOfDictionaries(inputs) || inputs->array()->empty())
            return std::nullopt;
        FormEntry result;
        for (auto& element : *form->array()) {
            if (auto* action = formText(*element.dictionary(), "action"))
                result.action = *action;
        }
        for (auto& element : *inputs->array()) {
            auto& input = *element.dictionary();
            if (auto* name = formText(input, "name"))
                result.fieldName = *name;
            // The first input with a usable type decides the kind, while the field name above is
            // still taken from later inputs.
            if (result.kind != FieldKind::none)
                continue;
            auto* type = formText(input, "type");
            // An input without a type counts as text, as in HTML.
            auto lowered = platform::asciiLowercased(type ? *type : "text");
            if (lowered == "text" || lowered == "email")
                result.kind = FieldKind::user;
            else if (lowered == "password")
                result.kind = FieldKind::password;
        }
        if (result.kind == FieldKind::none)
            return std::nullopt;
        // The match is exact and case-sensitive. Comparing iterators from two calls works because
        // textIds returns the same static list each time.
        bool isKnownField = std::ranges::find(FormsManager::textIds(), result.fieldName) != FormsManager::textIds().end();
        for (auto& element : *inputs->array()) {
            auto& input = *element.dictionary();
            for (auto key : { "value", "data-initial-value" }) {
                auto* text = formText(input, key);
                if (!text || text->empty())
                    continue;
                // The key is a plain character pointer, so it is wrapped to compare the text and
                // not the address.
                bool isInitial = std::string_view(key) != "value";
                // For a password the current value beats the initial one, which only fills a gap.
                // A user name keeps the first text found, unless the field is a known one, where
                // the last text wins.
                if (result.kind == FieldKind::password) {
                    if (!isInitial || result.password.empty())
                        result.password = *text;
                } else if (result.name.empty() || isKnownField) {
                    result.name = *text;
                }
            }
        }
        if (result.name.empty() && result.password.empty())
            return std::nullopt;
        return result;
    }

    // Lets the first entry that offers a value win; later entries only fill what is still missing.
    void setOnce(platform::Dictionary& login, std::string_view key, const std::string& text)
    {
        if (!platform::find(login, key))
            login.emplace(std::string(key), text);
    }

    std::string formsNoticeIdentifier() { return platform::Bundle::reverseDomainPrefix() + ".vureduvaraz.saveform"; }

    void postFormsNotice(std::string_view title, std::string_view body)
    {
        AlertController::postLocalNotification(localizedString(title), localizedString(body), formsNoticeIdentifier(), true);
    }

    // The frame's address: its request's, else the tab's.
    std::optional<platform::URL> frameAddress(CommandTab& tab, const std::optional<platform::FrameInfo>& frame)
    {
        if (frame && !frame->request.url().absoluteString().empty())
            return frame->request.url();
        return tab.pageAddress();
    }

} // namespace

FormsManager::FormsManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

const std::vector<std::string>& FormsManager::textIds()
{
    static const std::vector<std::string> ids { "login", "username", "name", "user", "usuar", "nutzer", "email",
        "connecter", "sign", "anmelden", "userid", "identifier", "appleid", "customer", "client", "kunde", "number",
        "nummer", "numero", "accesso", "nom", "id" };
    return ids;
}

// Drops the query, which often changes between visits: "/login?x=1" becomes "/login*", while an
// address without a query is kept exactly as it is.
std::string FormsManager::loginPattern(const platform::URL& url)
{
    auto address = url.absoluteString();
    auto query = address.find('?');
    return query == std::string::npos ? address : address.substr(0, query) + "*";
}

std::optional<platform::Dictionary> FormsManager::loginFromAnswer(const platform::Value& answer)
{
    if (!isListOfDictionaries(&answer))
        return std::nullopt;
    platform::Dictionary login;
    for (auto& element : *answer.array()) {
        auto entry = readFormEntry(*element.dictionary());
        if (!entry)
            continue;
        // Set even when empty, so the first usable entry decides the action. saveLogin replaces an
        // empty one with the action of the saved login.
        setOnce(login, "action", entry->action);
        // Empty texts are left out, so a later entry can still supply them: a text entry with "me"
        // and a password entry with "x" together give one login with both.
        if (!entry->name.empty())
            setOnce(login, "name", entry->name);
        if (!entry->password.empty())
            setOnce(login, "password", entry->password);
        // Remembers which field held the user name; fillMatches passes it back to the page's
        // script as "customid".
        if (entry->kind == FieldKind::user)
            setOnce(login, "attrname", entry->fieldName);
    }
    // May be an empty record when no entry was usable; saveLogin turns that down for lack of a
    // name and a password.
    return login;
}

// The first match in list order wins, so the position of overlapping patterns matters.
std::optional<int> FormsManager::indexOfLogin(std::string_view address) const
{
    return firstIndex([address](const platform::Dictionary& saved) {
        auto* filter = formText(saved, "filter");
        return filter && sitePatternMatches(address, *filter);
    });
}

// The pattern alone identifies a login, so a changed password or title leaves it the same item.
std::optional<platform::Value> FormsManager::identityOf(const platform::Dictionary& login)
{
    auto* filter = formText(login, "filter");
    return filter ? std::optional(platform::Value(*filter)) : std::nullopt;
}

bool FormsManager::saveLogin(const platform::URL& address, platform::Dictionary login, const std::string& title)
{
    // A login without a name or a password would only overwrite the saved one's page title.
    if (!platform::find(login, "name") && !platform::find(login, "password"))
        return false;
    auto pattern = loginPattern(address);
    // The pattern is looked up as if it were an address. A saved "/login*" matches itself, so a
    // later save with another query updates that login and adds no second one.
    auto index = indexOfLogin(pattern);
    if (auto saved = index ? item(*index) : std::nullopt) {
        // Keeps what the page did not show. When the saved login has the name "me" and this form
        // held only the password "x", the result has both, as with sign-ins that ask for the two
        // in separate steps.
        for (auto key : { "name", "password" }) {
            if (!platform::find(login, key)) {
                auto* text = formText(*saved, key);
                login.emplace(key, text ? *text : std::string());
            }
        }
        auto* action = formText(login, "action");
        if (!action || action->empty()) {
            auto* savedAction = formText(*saved, "action");
            login.insert_or_assign("action", savedAction ? *savedAction : std::string());
        }
    }
    login.insert_or_assign("filter", pattern);
    login.insert_or_assign("title", title);
    if (index)
        replaceItem(*index, login, true, true);
    else
        appendItem(login);
    return true;
}

void FormsManager::requestFormData(CommandTab& tab)
{
    auto frames = tab.allFrames();
    // Without frames no answer would ever come, and the count below would never complete.
    if (frames.empty())
        return;
    struct Request {
        std::size_t answered { 0 };
        std::size_t frames { 0 };
        bool saved { false };
    };
    auto request = std::make_shared<Request>();
    // Set before the first script starts, so that an early answer cannot be taken for the last
    // one.
    request->frames = frames.size();
    auto weakTab = tab.weakCommandTab();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        tab.evaluateJavaScript("getFormData()", *frame, platform::ContentWorld::defaultClient(),
            [weak = weakAnchor(), weakTab, frame = *frame, request](platform::Expected<platform::Value> answer) {
                // The manager or the tab may be gone by the time the answer comes; then nothing is
                // saved, but the answer is still counted.
                auto self = weak.lock();
                auto tab = weakTab.lock();
                if (self && tab && answer) {
                    auto address = frameAddress(*tab, frame);
                    auto login = loginFromAnswer(*answer);
                    if (address && login
                        && static_cast<FormsManager*>(*self)->saveLogin(*address, std::move(*login), tab->title()))
                        request->saved = true;
                }
                // Failed scripts count too. With three frames the notice comes after the third
                // answer and reports success if at least one login was saved.
                if (++request->answered == request->frames)
                    postFormsNotice("SaveForm", request->saved ? "SaveFormSuccess" : "SaveFormFailure");
            });
    }
}

void FormsManager::fillForm(CommandTab& tab, platform::ViewController* presenter, bool silent)
{
    std::vector<std::pair<platform::Dictionary, std::optional<platform::FrameInfo>>> matches;
    auto frames = tab.allFrames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        std::optional<platform::URL> address;
        // The frame's own address comes first, since an embedded sign-in page can belong to
        // another site than the tab. The page's address and then that of a crashed page stand in
        // when the frame has none.
        if (*frame && !(*frame)->request.url().absoluteString().empty())
            address = (*frame)->request.url();
        else if (auto* webView = tab.webView(); webView && webView->url())
            address = fileURLForCurrentContainer(*webView->url(), user());
        else if (tab.crashURL())
            address = fileURLForCurrentContainer(*tab.crashURL(), user());
        if (!address)
            continue;
        auto index = indexOfLogin(address->absoluteString());
        // Takes a copy of the login, so a change to the list during authentication does not affect
        // the fill.
        if (auto login = index ? item(*index) : std::nullopt)
            matches.emplace_back(std::move(*login), *frame);
    }
    if (matches.empty()) {
        if (!silent)
            postFormsNotice("FillForm", "FillFormNoSavedForm");
        return;
    }
    auto now = platform::Date::now().timeIntervalSinceReferenceDate();
    // No question is asked without a user, with the setting off, or within kAuthenticationInterval
    // of the last success, the boundary included. Filling does not renew that time, so steady use
    // cannot extend it.
    if (!user() || !user()->settings().filloutFormsAuthentication()
        || now - m_lastFillFormAuthenticationDate <= kAuthenticationInterval) {
        fillMatches(tab, std::move(matches), silent);
        return;
    }
    auto weakTab = tab.weakCommandTab();
    // The matches are moved into the callback and out again, which is why the lambda is mutable.
    // Any result but success ends quietly, without a notice.
    user()->authenticate(presenter, "filloutForms",
        [weak = weakAnchor(), weakTab, matches = std::move(matches), silent](AuthenticationResult result) mutable {
            auto self = weak.lock();
            auto tab = weakTab.lock();
            if (result != AuthenticationResult::authenticated || !self || !tab)
                return;
            auto& forms = *static_cast<FormsManager*>(*self);
            // Reads the clock again, because the prompt may have stayed open for a while since the
            // time taken above.
            forms.m_lastFillFormAuthenticationDate = platform::Date::now().timeIntervalSinceReferenceDate();
            forms.fillMatches(*tab, std::move(matches), silent);
        });
}

void FormsManager::fillMatches(CommandTab& tab,
    std::vector<std::pair<platform::Dictionary, std::optional<platform::FrameInfo>>> matches, bool silent)
{
    // A match can come from the address of a crashed page, when there may be no web view to fill.
    auto* webView = tab.webView();
    if (!webView)
        return;
    struct Fill {
        std::size_t answered { 0 };
        std::size_t count { 0 };
        bool filled { false };
    };
    auto fill = std::make_shared<Fill>();
    fill->count = matches.size();
    platform::Array ids(textIds().begin(), textIds().end());
    for (auto& [login, frame] : matches) {
        // Missing values become empty strings, so the script receives a text for each of them.
        auto text = [&login](std::string_view key) {
            auto* value = formText(login, key);
            return value ? *value : std::string();
        };
        auto action = text("action");
        // Cuts the query but keeps the question mark: "/do?s=1" becomes "/do?". loginPattern, in
        // contrast, drops the mark as well.
        if (auto query = action.find('?'); query != std::string::npos)
            action.resize(query + 1);
        platform::Dictionary arguments { { "name", text("name") }, { "pwd", text("password") }, { "action", action },
            { "ids", ids }, { "customid", text("attrname") } };
        // The keys of the arguments become variables of the script, so they must match the names
        // in its text.
        webView->callAsyncJavaScript("return setFormData(name,pwd,action,ids,customid)", std::move(arguments), frame,
            platform::ContentWorld::defaultClient(), [fill, silent](platform::Expected<platform::Value> result) {
                if (result && result->isBoolean() && result->boolValue())
                    fill->filled = true;
                // Only failure is reported, after the last answer: one frame that returned true is
                // enough to suppress the notice.
                if (++fill->answered == fill->count && !fill->filled && !silent)
                    postFormsNotice("FillForm", "FillFormFailure");
            });
    }
}

// MARK: The older list

std::optional<platform::Dictionary> FormsManager::parseLegacyFormData(std::string_view data)
{
    std::optional<std::string> name;
    std::optional<std::string> password;
    std::optional<std::string> action;
    // Forms are split first, then their parts, the action before the fields, then each field into
    // type, name and value. "/in§E§text§e§user§e§me§E§password§e§pw§e§x" gives the name "me", the
    // password "x" and the action "/in".
    for (auto form : splitFormText(data, "§F§")) {
        auto parts = splitFormText(form, "§E§");
        if (parts.size() < 2)
            continue;
        // Lower is better, and 100 lies above all scores: keywords give 0 to 20, a field without a
        // name 99. It starts anew for each form.
        std::size_t best = 100;
        for (std::size_t index = 1; index < parts.size(); ++index) {
            auto field = splitFormText(parts[index], "§e§");
            if (field.size() < 3)
                continue;
            auto type = field[0];
            auto fieldName = platform::asciiLowercased(field[1]);
            auto value = field[2];
            if (type == "password") {
                if (!password && !value.empty())
                    password = std::string(value);
                continue;
            }
            if (type != "email" && type != "text" && !type.empty())
                continue;
            // The first text field serves as a stopgap without a score, so a scored field replaces
            // it: after "q", a field "email" with score 6 takes over.
            if (!name)
                name = std::string(value);
            std::optional<std::size_t> score;
            if (fieldName.empty())
                score = 99;
            for (std::size_t keyword = 0; !score && keyword < kLoginKeywords.size(); ++keyword) {
                // A keyword may stand anywhere in the field name, and the earliest in the list
                // counts: "user_id" scores 3 for "user", not 20 for "id".
                if (fieldName.find(kLoginKeywords[keyword]) != std::string::npos)
                    score = keyword;
            }
            if (score && *score < best) {
                name = std::string(value);
                best = *score;
            }
        }
        // An action found before the password gives way to a later one. A search form "/find"
        // followed by a sign-in form "/in" with the password ends with "/in".
        if ((password || name) && !parts[0].empty() && (!action || password))
            action = std::string(parts[0]);
    }
    if (!password && !name)
        return std::nullopt;
    return platform::Dictionary { { "name", name.value_or("") }, { "password", password.value_or("") },
        { "action", action.value_or("") } };
}

std::optional<platform::Array> FormsManager::convertStoredValue(const platform::Value& value) const
{
    // Nothing means the value is not in the older format, whereas a list without a usable record
    // gives an empty list.
    if (!isListOfDictionaries(&value))
        return std::nullopt;
    platform::Array logins;
    for (auto& element : *value.array()) {
        auto& old = *element.dictionary();
        auto* data = formText(old, "data");
        // A record without "data" is parsed as an empty text, yields no login and is skipped.
        auto login = parseLegacyFormData(data ? *data : std::string());
        if (!login)
            continue;
        auto* url = formText(old, "url");
        auto* title = formText(old, "title");
        login->emplace("filter", url ? *url : std::string());
        login->emplace("title", title ? *title : std::string());
        logins.emplace_back(std::move(*login));
    }
    return logins;
}

std::optional<std::string> FormsManager::title() const { return localizedString("Forms"); }

std::shared_ptr<CollectionCell> FormsManager::makeCell(const platform::Dictionary& login, int)
{
    auto* title = formText(login, "title");
    auto* filter = formText(login, "filter");
    // A login lacking either text gets a blank cell, so the row is still there.
    if (!title || !filter)
        return std::make_shared<CollectionCell>();
    return LabelDescriptionCell::make(*title, *filter, 1);
}

} // namespace vu
