// The keyring's thread: its calls are cancelled where they run, whoever asks.

#include "platform/security/KeyringThread.h"

#include "support/CancelWitness.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// A call that the keyring never answers is cancelled on the keyring's thread, as libsecret started
// it there: by its time bound (the main loop asks) and by the thread's stop alike.
TEST(KeyringThread, CancelsAHeldCallOnItsOwnThreadForItsTimeBoundAndForTheStop)
{
    for (bool isStopped : { false, true }) {
        SCOPED_TRACE(isStopped ? "the stop" : "the time bound");
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<vu::test::CancelWitness> witness;
        GCancellable* held = nullptr;
        KeyringThread thread([] { });
        thread.submit(
            [&](GCancellable* cancellable, KeyringThread::Reply) {
                std::lock_guard lock(mutex);
                witness.emplace(cancellable, g_main_context_get_thread_default());
                held = cancellable;
                changed.notify_all();
            },
            [](GCancellable*) { });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held != nullptr; });
        }
        if (isStopped)
            thread.stop();
        else
            thread.cancel(held);
        EXPECT_TRUE(witness->ranOnTheContextsThread());
        thread.stop();
    }
}

} // namespace
} // namespace platform
