#include "platform/ui/gtk/GTKInspectorKeys.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

    using EnableDebugging = gboolean (*)(GtkWindow*, gboolean);

    // Not handled: the key goes on as if no binding had it.
    gboolean refuseDebugging(GtkWindow*, gboolean) { return FALSE; }

    // The keys emit the window's "enable-debugging", whose class handler opens the inspector. A
    // kind of window set up later (a dialog, a file chooser) copies its handler from its parent
    // kind; those set up already are given the refusal too.
    void refuseIn(GType type, EnableDebugging inspector)
    {
        if (auto* windowClass = static_cast<GtkWindowClass*>(g_type_class_peek(type)); windowClass && windowClass->enable_debugging == inspector)
            windowClass->enable_debugging = refuseDebugging;
        guint count = 0;
        auto* children = g_type_children(type, &count);
        for (guint index = 0; index < count; ++index)
            refuseIn(children[index], inspector);
        g_free(children);
    }

} // namespace

void turnOffInspectorKeys()
{
    auto* windowClass = static_cast<GtkWindowClass*>(g_type_class_ref(GTK_TYPE_WINDOW));
    if (windowClass->enable_debugging != refuseDebugging)
        refuseIn(GTK_TYPE_WINDOW, windowClass->enable_debugging);
    // Kept: the class holds the refusal for the life of the process.
}

} // namespace platform
