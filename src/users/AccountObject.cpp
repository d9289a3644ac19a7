/*
 * Gives each connected service its settings and its named actions. Reads go through settings and
 * writes through setSettings, each taking the whole dictionary from or to the keychain, with
 * nothing cached in between. An account without an identifier has nowhere to store: its reads give
 * nothing and its writes are dropped.
 */
#include "users/AccountObject.h"

#include "foundation/net/Keychain.h"
#include "platform/ui/Image.h"
#include "users/User.h"
#include "users/UserServices.h"

namespace vu {

AccountObject::AccountObject(User& user)
    : m_user(&user)
{
}

void AccountObject::login(platform::ViewController*, Completion completion)
{
    if (completion)
        completion(false);
}

std::optional<std::string> AccountObject::stringValue(std::string_view key) const
{
    auto values = settings();
    if (!values)
        return std::nullopt;
    auto* value = platform::find(*values, key);
    // A value of another type is treated like a missing key.
    if (!value || !value->isString())
        return std::nullopt;
    return *value->string();
}

std::shared_ptr<platform::Image> AccountObject::imageForKey(std::string_view) const { return nullptr; }

bool AccountObject::boolValue(std::string_view key) const
{
    if (key == "isConfigured")
        return isConfigured();
    if (key == "isLoggedIn")
        return isLoggedIn();
    // Derived from isLoggedIn, so a subclass that overrides only that one keeps both keys in
    // agreement.
    if (key == "isLoggedOut")
        return !isLoggedIn();
    return false;
}

void AccountObject::setValue(const platform::Value& value, std::string_view key)
{
    auto values = settings().value_or(platform::Dictionary {});
    if (value.isNull()) {
        // Removing the last key leaves an empty dictionary, and setSettings then removes the
        // account's whole entry.
        if (auto entry = values.find(key); entry != values.end())
            values.erase(entry);
    } else {
        values.insert_or_assign(std::string(key), value);
    }
    setSettings(std::move(values));
}

void AccountObject::performAction(
    std::string_view action, platform::ViewController* presenter, platform::View* sourceView, Completion completion)
{
    // Holds the completion by reference, so it must not be called once login has taken the
    // completion over; that branch returns at once.
    auto finish = [&](bool rebuild) {
        if (completion)
            completion(rebuild);
    };
    // The length of both "export" and "import". The rest of the action is the kind: "exportNotes"
    // passes "Notes", and a bare "export" passes an empty text.
    constexpr std::size_t prefixLength = 6;
    if (action.starts_with("export")) {
        UserServices::current().exportData(user(), action.substr(prefixLength), identifier(), presenter, sourceView);
        return finish(false);
    }
    if (action.starts_with("import")) {
        UserServices::current().importData(user(), action.substr(prefixLength), identifier(), presenter, {});
        return finish(false);
    }
    if (action == "login")
        return login(presenter, std::move(completion));
    if (action == "logout") {
        logout();
        return finish(true);
    }
    finish(false);
}

std::optional<platform::Dictionary> AccountObject::settings() const
{
    auto name = identifier();
    if (!name)
        return std::nullopt;
    auto userData = Keychain::shared().userData(user().id());
    if (!userData)
        return platform::Dictionary {};
    auto* entry = platform::find(*userData, *name);
    if (!entry || !entry->isDictionary())
        return platform::Dictionary {};
    return *entry->dictionary();
}

void AccountObject::setSettings(std::optional<platform::Dictionary> values)
{
    auto name = identifier();
    if (!name)
        return;
    // Stays null when there is nothing to keep, and storing null removes the entry.
    platform::Value stored;
    if (values && !values->empty())
        stored = std::move(*values);
    Keychain::shared().setUserDataValue(stored, *name, user().id());
}

void AccountObject::modifySettings(const std::function<void(platform::Dictionary&)>& change)
{
    auto values = settings();
    // Without an identifier the change is never called, so callers cannot rely on its side
    // effects.
    if (!values)
        return;
    change(*values);
    setSettings(std::move(values));
}

} // namespace vu
