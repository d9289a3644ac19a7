#pragma once

#include "models/accounts/UserDataKinds.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vu {

class ShellPane;
class User;

// One store's side of a data kind: the bytes of its export and the store's own import of such
// bytes. Each kind's store is reached through the operations it already has.
class UserDataStore {
public:
    using ImportCompletion = std::function<void(bool imported)>;
    // Puts back what the store held when the copy was taken.
    using Restore = std::function<void()>;

    virtual ~UserDataStore() = default;

    // Nothing when the store cannot produce them (or the kind is never exported).
    virtual std::optional<platform::Data> exportData() = 0;
    // `name` lets the store recognise the format. The completion runs once, perhaps at once (a
    // store whose import is long reads the data on a worker meanwhile: it takes the bytes).
    virtual void importData(platform::Data, const std::string& name, bool merge, ImportCompletion) = 0;
    // A copy of what an import could lose; nothing for a store whose import only adds or
    // overwrites single values.
    virtual Restore backup() { return {}; }
};

// The store of the kind for the user; "tabs" is the window's (none without one). Nothing while
// the subsystem that keeps the kind is missing.
std::unique_ptr<UserDataStore> userDataStore(User&, const UserDataKind&, ShellPane* window);

} // namespace vu
