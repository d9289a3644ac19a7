#include "platform/web/webkitgtk/WebKitGTKPrinting.h"

#include "platform/web/webkitgtk/GLibPointers.h"

#include <webkit/webkit.h>

#include <memory>

namespace platform {

namespace {

GObjectPtr<GtkPrintSettings> printSettingsFrom(const Dictionary& values)
{
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    for (const auto& [key, value] : values) {
        if (const auto* text = value.string())
            gtk_print_settings_set(settings.get(), key.c_str(), text->c_str());
    }
    return settings;
}

Dictionary dictionaryFrom(GtkPrintSettings* settings)
{
    Dictionary values;
    if (!settings)
        return values;
    gtk_print_settings_foreach(
        settings,
        [](const char* key, const char* value, gpointer data) {
            if (key && value)
                static_cast<Dictionary*>(data)->insert_or_assign(key, Value(std::string(value)));
        },
        &values);
    return values;
}

struct PrintJob {
    GObjectPtr<WebKitPrintOperation> operation;
    std::function<void(std::optional<Dictionary>)> finished;
};

} // namespace

void runPrintDialog(WebKitWebView* view, const Dictionary& settings, std::function<void(std::optional<Dictionary>)> finished)
{
    auto job = std::make_unique<PrintJob>();
    job->operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    job->finished = std::move(finished);
    auto printSettings = printSettingsFrom(settings);
    webkit_print_operation_set_print_settings(job->operation.get(), printSettings.get());

    GtkWindow* parent = nullptr;
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root))
        parent = GTK_WINDOW(root);
    // The dialog runs modally and returns when the person closed it.
    auto response = webkit_print_operation_run_dialog(job->operation.get(), parent);
    if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        job->finished(std::nullopt);
        return;
    }
    auto* operation = job->operation.get();
    g_signal_connect_data(operation, "finished",
        G_CALLBACK(+[](WebKitPrintOperation* finishedOperation, gpointer data) {
            auto* held = static_cast<PrintJob*>(data);
            if (held->finished)
                held->finished(dictionaryFrom(webkit_print_operation_get_print_settings(finishedOperation)));
            held->finished = nullptr;
        }),
        job.release(), +[](gpointer data, GClosure*) { delete static_cast<PrintJob*>(data); }, GConnectFlags(0));
}

} // namespace platform
