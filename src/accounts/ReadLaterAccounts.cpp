#include "accounts/ReadLaterAccounts.h"

#include "users/AccountObject.h"

namespace vu {

// The read-later accounts are not built yet: no service answers.
std::unique_ptr<AccountObject> makeReadLaterAccount(User&, std::string_view) { return nullptr; }

bool isReadLaterAccountConnected(User&, std::string_view) { return false; }

} // namespace vu
