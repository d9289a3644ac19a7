#pragma once

namespace platform {

// The process is quitting: a call into an outside service that is still waiting (the keyring, the
// fingerprint reader) gives up at once, so that no thread holds the exit. The app calls it when its
// main loop has stopped, before the statics go. Safe from any thread, and more than once.
void beginProcessQuit();
bool isProcessQuitting();

} // namespace platform
