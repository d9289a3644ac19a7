#pragma once

namespace vu {

// Tells the person, once a run, that the desktop's keyring cannot take the saved passwords (it is
// locked, does not answer or refuses them) and that the browser keeps them in its own store until
// it is unlocked: in the key window, or as a notification while no window can show it.
class KeyringNotice {
public:
    static void install();
    static void uninstall();
};

} // namespace vu
