#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

namespace platform {

// What the callback of a GLib async call runs: given to the call as its user data with
// callbackData and its callback continueWith, it runs once and is freed after it ran.
using Continuation = std::function<void(GObject* source, GAsyncResult*)>;

inline gpointer callbackData(Continuation continuation)
{
    return std::make_unique<Continuation>(std::move(continuation)).release();
}

inline void continueWith(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Continuation> continuation(static_cast<Continuation*>(data));
    (*continuation)(source, result);
}

} // namespace platform
