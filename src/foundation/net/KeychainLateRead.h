#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ObserverToken;
}

namespace vu {

// A store that reads a user's keychain dictionary while the desktop's keyring holds it without
// giving it (locked, or not listed yet) holds only what this run gives it. The keychain merges what
// the store writes meanwhile into the keyring's dictionary once it can read it; but the store's
// later writes replace its key whole, and would drop what the keyring held. So the store keeps one
// of these: it hears when the keyring opens, and hands the dictionary over once, for the store to
// take the keyring's entries in before it writes again.
class KeychainLateRead {
public:
    // `opened` runs on the main loop when the keyring may have opened; it asks take().
    KeychainLateRead(std::string userID, std::function<void()> opened);
    ~KeychainLateRead();
    KeychainLateRead(const KeychainLateRead&) = delete;
    KeychainLateRead& operator=(const KeychainLateRead&) = delete;

    // Whether the user's dictionary reads as unknown now: a store reads it and keeps one of these.
    static bool isUnread(std::string_view userID);

    // The user's dictionary (empty when there is none), once it can be read: nothing while it cannot,
    // nor after it was handed over.
    std::optional<platform::Dictionary> take();

private:
    std::string m_userID;
    bool m_isTaken { false };
    std::unique_ptr<platform::ObserverToken> m_observer;
};

} // namespace vu
