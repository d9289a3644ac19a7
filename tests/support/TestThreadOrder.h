#pragma once
// What a test's thread did before it waited, and the threads of its servers that answer what the
// wait brings: the request comes through a socket or the engine's own processes, an order that
// ThreadSanitizer cannot see. These two say so to it, and are nothing in other builds. A write of
// the test's thread after the wait began, or one of a handler that the test reads, stays in view.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vu::test {

namespace detail {
    inline char testThreadWaits = 0;
}

// The test's thread, each time it waits (runUntil, settle).
inline void markWhatTheTestDidBeforeItWaits()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&detail::testThreadWaits);
#endif
}

// A test server's thread, before it hands a request to its handler.
inline void takeOverWhatTheTestDidBeforeItWaited()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&detail::testThreadWaits);
#endif
}

} // namespace vu::test
