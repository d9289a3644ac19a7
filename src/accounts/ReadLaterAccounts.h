#pragma once

#include <memory>
#include <string_view>

namespace vu {

class AccountObject;
class User;

// The read-later services' accounts ("pocket", "instapaper") as the app makes them for a user;
// nothing for another name.
std::unique_ptr<AccountObject> makeReadLaterAccount(User&, std::string_view name);
// Whether the user is signed in to that read-later service.
bool isReadLaterAccountConnected(User&, std::string_view name);

} // namespace vu
