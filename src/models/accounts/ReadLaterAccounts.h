#pragma once

#include "users/AccountObject.h"

#include <memory>
#include <string_view>

namespace vu {

class User;

// The read-later accounts, "pocket" and "instapaper", made with the service settings of the app.

// The user's new account of that name; nothing for another name.
std::unique_ptr<AccountObject> makeReadLaterAccount(User&, std::string_view name);
// Whether the user's account of that name is signed in (and the user may use it).
bool isReadLaterAccountConnected(User&, std::string_view name);
// Lets the reading list reach the users' read-later accounts; once, at start.
void installReadLaterAccounts();

} // namespace vu
