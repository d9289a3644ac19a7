#include "platform/web/webkitgtk/WebKitGTKWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/web/WebView.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace platform {

struct WebKitGTKWindow::Native {
    GObjectPtr<GtkWindow> window;
};

struct WebKitGTKWindow::Signals {
    // The user asked to close: hide, and leave destroying the window to the owner.
    static gboolean closeRequested(GtkWindow* window, gpointer data)
    {
        auto& self = *static_cast<WebKitGTKWindow*>(data);
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        // Last: the owner may destroy this object from here.
        if (auto didClose = self.m_didClose)
            didClose();
        return TRUE;
    }
};

Expected<std::unique_ptr<WebKitGTKWindow>> WebKitGTKWindow::create(
    std::shared_ptr<WebView> webView, std::function<void()> didClose)
{
    if (!webView || !dynamic_cast<WebKitGTKWebViewBackend*>(&webView->backend()))
        return unexpectedError("WebKitGTKWindow", 1, "the web view was not made with the WebKitGTK engine");
    return std::unique_ptr<WebKitGTKWindow>(new WebKitGTKWindow(std::move(webView), std::move(didClose)));
}

WebKitGTKWindow::WebKitGTKWindow(std::shared_ptr<WebView> webView, std::function<void()> didClose)
    : m_native(std::make_unique<Native>())
    , m_webView(std::move(webView))
    , m_didClose(std::move(didClose))
{
    // GTK owns a new top-level window; the extra reference keeps the pointer good until we destroy it.
    m_native->window = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new()));
    auto* window = m_native->window.get();
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
    auto& backend = static_cast<WebKitGTKWebViewBackend&>(m_webView->backend());
    gtk_window_set_child(window, GTK_WIDGET(backend.engineView()));
    g_signal_connect(window, "close-request", G_CALLBACK(Signals::closeRequested), this);

    m_titleObserver
        = m_webView->addObserver(WebViewProperty::Title, [this](WebView&, WebViewProperty) { updateTitle(); });
    updateTitle();
    gtk_window_present(window);
}

WebKitGTKWindow::~WebKitGTKWindow()
{
    m_titleObserver.reset();
    auto* window = m_native->window.get();
    g_signal_handlers_disconnect_by_data(window, this);
    // The engine's view belongs to the web view's backend and outlives the window.
    gtk_window_set_child(window, nullptr);
    gtk_window_destroy(window);
}

void WebKitGTKWindow::updateTitle()
{
    gtk_window_set_title(m_native->window.get(), m_webView->title().value_or(std::string()).c_str());
}

std::string WebKitGTKWindow::title() const { return text(gtk_window_get_title(m_native->window.get())); }

bool WebKitGTKWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(m_native->window.get())); }

void WebKitGTKWindow::close() { gtk_window_close(m_native->window.get()); }

} // namespace platform
