#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Image;
class View;
class ViewController;
}

namespace vu {

class User;

// The base of every external service a user can connect. The settings screens drive an
// account only through these keyed reads, writes and named actions. An account keeps its
// own settings and credentials as one dictionary under its identifier in the user's
// keychain dictionary; the object itself holds nothing else, so dropping and re-making it
// gives the same settings back.
class AccountObject {
public:
    using Completion = std::function<void(bool)>;

    // The user owns the account and outlives it.
    explicit AccountObject(User&);
    virtual ~AccountObject() = default;
    AccountObject(const AccountObject&) = delete;
    AccountObject& operator=(const AccountObject&) = delete;

    User& user() const { return *m_user; }

    virtual std::optional<std::string> identifier() const { return std::nullopt; }
    virtual bool isLoggedIn() const { return false; }
    virtual bool isConfigured() const { return isLoggedIn(); }

    // Starts the service's sign-in; the base reports false at once.
    virtual void login(platform::ViewController* presenter, Completion);
    virtual void logout() { }

    // A text of the account's settings.
    virtual std::optional<std::string> stringValue(std::string_view key) const;
    virtual std::shared_ptr<platform::Image> imageForKey(std::string_view key) const;
    // "isConfigured", "isLoggedIn" and "isLoggedOut"; any other key is false.
    virtual bool boolValue(std::string_view key) const;
    // Sets one key of the account's settings; a null value removes it.
    virtual void setValue(const platform::Value&, std::string_view key);
    // "export<kind>", "import<kind>", "login" and "logout"; the completion tells the caller
    // whether to rebuild what it shows.
    virtual void performAction(
        std::string_view action, platform::ViewController* presenter, platform::View* sourceView, Completion);

    // The account's dictionary: nothing without an identifier, empty when the keychain
    // holds none (or something that is not a dictionary).
    virtual std::optional<platform::Dictionary> settings() const;
    // Stores the dictionary; an empty or missing one removes the account's entry.
    virtual void setSettings(std::optional<platform::Dictionary>);
    // Reads, lets the caller change, and writes back.
    virtual void modifySettings(const std::function<void(platform::Dictionary&)>&);

private:
    User* m_user;
};

} // namespace vu
