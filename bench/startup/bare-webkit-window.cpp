// The yardstick of the start-up comparison: the least a program needs to show pages in WebKitGTK.
// It opens one window holding one web view per URL given (in a notebook, the last one shown), with
// the engine's defaults and its website data in the folder given, and runs until it is ended. Its
// window draws with the renderer the browser would choose on the same display.
//
//   bench_bare_webkit_window <data folder> <URL> [URL ...]

#include "platform/ui/gtk/GTKRendererChoice.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <data folder> <URL> [URL ...]\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    platform::preferCairoOnSoftwareGL(gdk_display_get_default());
    std::string folder = argv[1];
    auto* session = webkit_network_session_new((folder + "/data").c_str(), (folder + "/cache").c_str());

    auto* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    auto* notebook = gtk_notebook_new();
    gtk_window_set_child(GTK_WINDOW(window), notebook);
    for (int index = 2; index < argc; ++index) {
        auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), view, nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[index]);
    }
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), -1);

    auto* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(session);
    return 0;
}
