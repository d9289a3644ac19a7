// A browser's keychain on the data folder given, whose changes the killed-saves tests cut: it
// waits for the keyring of the session bus to answer, then changes one password item for ever,
// its data "save 0", "save 1", ..., and writes a byte to file descriptor 3 after each change the
// keychain reported done.
//   keychain_saver <data folder> <account>

#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: keychain_saver <data folder> <account>\n");
        return 2;
    }
    constexpr int kReports = 3;
    platform::Keychain keychain(argv[1], platform::KeychainStorage::DesktopWhereAvailable);
    platform::KeychainQuery query { platform::KeychainItemClass::GenericPassword, "UserData", argv[2], std::nullopt };
    // The keyring's list of items comes in on the main loop (a busy machine may take longer than
    // the first read waits): the changes go to the keyring once it has.
    auto& loop = platform::RunLoop::main();
    while (keychain.isWaitingForKeyring()) {
        loop.runUntilIdle();
        loop.waitForWork(std::chrono::milliseconds(10));
    }
    for (int save = 0;; ++save) {
        auto text = "save " + std::to_string(save);
        platform::Data data(text.begin(), text.end());
        auto done = save == 0
            ? keychain.add({ platform::KeychainItemClass::GenericPassword, "UserData", argv[2], "UserData", "afterFirstUnlock", data })
            : keychain.update(query, { data, std::nullopt });
        if (!done) {
            std::fprintf(stderr, "keychain_saver: save %d failed\n", save);
            return 1;
        }
        char report = 1;
        if (::write(kReports, &report, 1) != 1)
            return 1;
    }
}
