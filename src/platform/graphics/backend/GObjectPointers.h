/*
 * Two owners that release what they hold in their destructors, so each early return in a decoder
 * gives back its reference or error. Copying is deleted, which leaves no move either: a function
 * can return one only by building it in its return statement.
 */
#pragma once

#include <glib-object.h>

#include <string>

namespace platform {

// Owners of what the GLib-based decoders hand out: a GObject reference and a GError.
template <typename T> struct GObjectPointer {
    T* object { nullptr };
    GObjectPointer() = default;
    // Takes over the caller's reference without adding one, so a borrowed pointer must not be
    // passed.
    GObjectPointer(T* owned)
        : object(owned)
    {
    }
    GObjectPointer(const GObjectPointer&) = delete;
    GObjectPointer& operator=(const GObjectPointer&) = delete;
    ~GObjectPointer()
    {
        if (object)
            g_object_unref(object);
    }
};

struct GErrorPointer {
    GError* error { nullptr };
    GErrorPointer() = default;
    GErrorPointer(const GErrorPointer&) = delete;
    GErrorPointer& operator=(const GErrorPointer&) = delete;
    ~GErrorPointer()
    {
        if (error)
            g_error_free(error);
    }
    std::string message() const { return error ? error->message : "unknown failure"; }
};

} // namespace platform
