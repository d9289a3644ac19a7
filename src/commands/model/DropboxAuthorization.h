#pragma once

namespace vu {

class User;

// The Dropbox account as the commands ask it: whether the user can save there now. The accounts
// implement it and install it at start; while none is installed nobody is signed in.
class DropboxAuthorization {
public:
    virtual ~DropboxAuthorization() = default;

    // The shared token storage exists and holds an access token for the user, and the account
    // has a signed-in client.
    virtual bool isAuthorized(User&) const = 0;

    // The installed answer (borrowed), or nullptr.
    static const DropboxAuthorization* current();
    static void setCurrent(const DropboxAuthorization*);
};

} // namespace vu
