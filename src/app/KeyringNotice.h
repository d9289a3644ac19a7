#pragma once

namespace vu {

// Tells the person, once a run, that the desktop's keyring cannot be read or cannot take the saved
// passwords (it is locked, does not answer, answers errors or refuses them) and that the browser
// keeps what this run saves in its own store until a later start can open the keyring: in the key
// window, or as a notification while no window can show it.
class KeyringNotice {
public:
    static void install();
    static void uninstall();
};

} // namespace vu
