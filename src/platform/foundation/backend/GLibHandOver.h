#pragma once
// Data that GLib carries from one thread to another: a D-Bus filter's, which GDBus's thread runs, or
// an idle's of another thread's context.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

// GLib carries the data under locks of its own, futexes that ThreadSanitizer does not see: what one
// thread wrote before it gave GLib the data, the thread that GLib gives it to has seen. These two say
// so to the sanitizer, keyed by the data's address, and are nothing in other builds. The thread that
// gives calls handOverThroughGLib, the one that receives takeOverFromGLib before it reads.
inline void handOverThroughGLib([[maybe_unused]] const void* data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(data));
#endif
}

inline void takeOverFromGLib([[maybe_unused]] const void* data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(data));
#endif
}

} // namespace platform
