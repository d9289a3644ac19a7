#pragma once
// Owning pointers of GLib objects and strings, for the backends built on GLib (GTK, WebKitGTK, GIO).

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace platform {

// Owns one reference of a GObject.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns.
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr pointer;
        pointer.m_object = object;
        return pointer;
    }
    static GObjectPtr retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    GObjectPtr(const GObjectPtr& other) { *this = retain(other.m_object); }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    GObjectPtr& operator=(const GObjectPtr& other)
    {
        if (this != &other)
            *this = retain(other.m_object);
        return *this;
    }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }
    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    T* m_object { nullptr };
};

// Frees a string GLib handed over.
struct GCharDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GCharDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

struct GMainContextDeleter {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextDeleter>;

struct GMainLoopDeleter {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;

// A loop on a context of its own, for a thread of its own to run. It is made before that thread
// starts, so that its owner can always reach it to quit it.
inline GMainLoopPtr makeLoopWithOwnContext()
{
    auto* context = g_main_context_new();
    GMainLoopPtr loop(g_main_loop_new(context, false));
    g_main_context_unref(context);
    return loop;
}

// Quits a loop from another thread, whether it runs yet or not: the quit waits on the loop's
// context until the loop runs (a quit before the run would be lost).
inline void quitWhenRunning(GMainLoop* loop)
{
    g_main_context_invoke(g_main_loop_get_context(loop), [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
}

// A C string from GLib or the engine as text; nothing reads as empty.
inline std::string text(const char* value) { return value ? std::string(value) : std::string(); }

} // namespace platform
