/*
 * Probes the display's OpenGL with a short-lived context and, where the renderer is a software
 * one, marks the display so that GTK draws with cairo.
 */
#include "platform/ui/gtk/GTKRendererChoice.h"

#include "platform/foundation/backend/GLibPointers.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace platform {

bool isSoftwareGLRenderer(const char* rendererName)
{
    if (!rendererName)
        return false;
    // Part of the name is enough, as drivers add details after it. The search is case-sensitive,
    // hence two spellings of one entry.
    std::string_view renderer(rendererName);
    constexpr std::array kSoftware { "llvmpipe", "softpipe", "software rasterizer", "Software Rasterizer", "SWR" };
    for (std::string_view name : kSoftware) {
        if (renderer.find(name) != std::string_view::npos)
            return true;
    }
    return false;
}

void preferCairoOnSoftwareGL(GdkDisplay* display)
{
    // A choice already made, in the environment or on the display, stands.
    if (!display || std::getenv("GSK_RENDERER") || g_object_get_data(G_OBJECT(display), "gsk-renderer"))
        return;
    GError* error = nullptr;
    auto context = GObjectPtr<GdkGLContext>::adopt(gdk_display_create_gl_context(display, &error));
    // Realizing is skipped when creation failed, so the error is set at most once.
    if (!context || !gdk_gl_context_realize(context.get(), &error)) {
        // No OpenGL at all: GTK falls back to cairo by itself.
        g_clear_error(&error);
        return;
    }
    // glGetString answers for the current context, so the name is read before the context is
    // cleared.
    gdk_gl_context_make_current(context.get());
    bool software = isSoftwareGLRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    gdk_gl_context_clear_current();
    if (software)
        // GSK reads the display's renderer before the environment's, for each window it realizes.
        g_object_set_data(G_OBJECT(display), "gsk-renderer", const_cast<char*>("cairo"));
}

} // namespace platform
