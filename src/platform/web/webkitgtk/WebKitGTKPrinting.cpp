/*
 * Prints a web view by one of two routes, each starting from a dictionary of print settings and
 * ending with the job's settings or nothing. The plain route hands everything to the engine's
 * print operation. The stamped route shows GTK's dialog, has the page made into a PDF for the
 * chosen paper, lets the renderer draw on it and sends the file to the printer. Its steps are
 * asynchronous and share one StampedPrint, whose last reference removes the temporary folder.
 */
#include "platform/web/webkitgtk/WebKitGTKPrinting.h"

#include "platform/foundation/FileSystem.h"
#include "platform/graphics/PDFStamper.h"
#include "platform/runloop/RunLoop.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>

namespace platform {

namespace {

// Entries whose value is not a string are left out.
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
    // The walk is finished when this call returns, so handing it the address of a local is fine.
    gtk_print_settings_foreach(
        settings,
        [](const char* key, const char* value, gpointer data) {
            if (key && value)
                static_cast<Dictionary*>(data)->insert_or_assign(key, Value(std::string(value)));
        },
        &values);
    return values;
}

// Data of the "finished" signal: the reference to the operation keeps it alive after
// runPrintDialog has returned.
struct PrintJob {
    GObjectPtr<WebKitPrintOperation> operation;
    std::function<void(std::optional<Dictionary>)> finished;
};

// What a stamped print keeps until its job is sent.
struct StampedPrint {
    GObjectPtr<GtkPrinter> printer;
    GObjectPtr<GtkPrintSettings> settings;
    GObjectPtr<GtkPageSetup> pageSetup;
    std::string title;
    std::filesystem::path folder;
    std::function<void(std::optional<Dictionary>)> finished;

    // Runs when the last callback lets go of the print. An empty folder means none was made; the
    // error code overload keeps a failed removal from throwing out of the destructor.
    ~StampedPrint()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    void finish(std::optional<Dictionary> result)
    {
        // The callback is taken out before it is called, so it runs at most once, even if it leads
        // back into finish.
        if (auto done = std::exchange(finished, nullptr))
            done(std::move(result));
    }
};

GtkWindow* windowOf(WebKitWebView* view)
{
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root))
        return GTK_WINDOW(root);
    return nullptr;
}

// Writes the PDF to a folder of its own and queues it as a print job. Each step that fails
// finishes the print with nothing and returns; the printer, settings and page setup must already
// be set.
void sendStampedPDF(std::shared_ptr<StampedPrint> print, const Data& pdf)
{
    GError* rawError = nullptr;
    GCharPtr folder(g_dir_make_tmp("vureduvaraz-print-XXXXXX", &rawError));
    GErrorPtr error(rawError);
    if (!folder) {
        print->finish(std::nullopt);
        return;
    }
    // Recorded before anything is written, so the destructor also clears the folder when a later
    // step fails.
    print->folder = folder.get();
    auto file = print->folder / "page.pdf";
    if (!writeFileAtomically(file, pdf)) {
        print->finish(std::nullopt);
        return;
    }
    auto job = GObjectPtr<GtkPrintJob>::adopt(gtk_print_job_new(
        print->title.c_str(), print->printer.get(), print->settings.get(), print->pageSetup.get()));
    rawError = nullptr;
    if (!gtk_print_job_set_source_file(job.get(), file.c_str(), &rawError)) {
        GErrorPtr sourceError(rawError);
        print->finish(std::nullopt);
        return;
    }
    // GTK carries only a plain pointer, so a shared pointer on the heap keeps the print, and with
    // it the file, until the job's destroy function deletes it. The local print is empty from here
    // on.
    auto* held = new std::shared_ptr<StampedPrint>(std::move(print));
    gtk_print_job_send(
        job.get(),
        +[](GtkPrintJob*, gpointer data, const GError* failure) {
            auto& print = *static_cast<std::shared_ptr<StampedPrint>*>(data);
            print->finish(failure ? std::nullopt : std::optional(dictionaryFrom(print->settings.get())));
        },
        held, +[](gpointer data) { delete static_cast<std::shared_ptr<StampedPrint>*>(data); });
}

} // namespace

void printStampedPDF(const PDFMaker& createPDF, std::shared_ptr<PrintPageRenderer> renderer, Size paper,
    EdgeInsets printerMargins, std::function<void(Expected<Data>)> completion)
{
    // The second rectangle is what the printer can reach: paper of 595 by 842 with margins of 18
    // all round gives an origin of 18, 18 and a size of 559 by 806. The paper must be set before
    // the layout is asked for.
    renderer->setPaper({ { 0, 0 }, paper },
        { printerMargins.left, printerMargins.top, paper.width - printerMargins.left - printerMargins.right,
            paper.height - printerMargins.top - printerMargins.bottom });
    auto layout = renderer->pageLayout();
    PDFConfiguration configuration;
    configuration.paperSize = paper;
    // Turns the content rectangle into distances from the paper's edges, in the order top, left,
    // bottom, right. On paper 842 high, content from 72 to 770 gives 72 at the top and 842 - 770 =
    // 72 at the bottom. The engine thus leaves free the bands the renderer draws in.
    configuration.margins = { layout.content.minY(), layout.content.minX(), paper.height - layout.content.maxY(),
        paper.width - layout.content.maxX() };
    // The callback holds the renderer and the same layout, so the stamps match the margins the PDF
    // was made with, however late it arrives.
    createPDF(std::move(configuration), [renderer, layout, completion = std::move(completion)](Expected<Data> pdf) {
        if (!pdf) {
            completion(std::unexpected(pdf.error()));
            return;
        }
        completion(stampPDF(*pdf, *renderer, layout));
    });
}

// The dialog's choice: the printer, its settings and the paper; then the stamped PDF is made and sent.
struct StampedPrintDialog {
    std::shared_ptr<StampedPrint> print;
    std::shared_ptr<PrintPageRenderer> renderer;
    PDFMaker createPDF;

    static void responded(GtkDialog* dialog, int response, gpointer data)
    {
        auto& state = *static_cast<StampedPrintDialog*>(data);
        auto* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
        // Copied out of the state, like the renderer and the PDF maker below, because the state is
        // gone once the dialog is destroyed.
        auto print = state.print;
        if (response == GTK_RESPONSE_OK) {
            // GTK lends the printer and the page setup, so they are retained, but gives away a new
            // settings object, which is adopted.
            print->printer = GObjectPtr<GtkPrinter>::retain(gtk_print_unix_dialog_get_selected_printer(unixDialog));
            print->settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(unixDialog));
            print->pageSetup = GObjectPtr<GtkPageSetup>::retain(gtk_print_unix_dialog_get_page_setup(unixDialog));
        }
        auto renderer = state.renderer;
        auto createPDF = state.createPDF;
        // Destroying the dialog releases this state.
        gtk_window_destroy(GTK_WINDOW(dialog));
        // After a cancel neither was filled in, so this also ends a cancelled dialog.
        if (!print->printer || !print->pageSetup) {
            print->finish(std::nullopt);
            return;
        }
        auto* setup = print->pageSetup.get();
        // Points are the unit the PDF side uses: A4 comes out at about 595 by 842.
        Size paper { gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS) };
        EdgeInsets margins { gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS), gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS) };
        printStampedPDF(createPDF, renderer, paper, margins, [print](Expected<Data> pdf) {
            if (!pdf) {
                print->finish(std::nullopt);
                return;
            }
            sendStampedPDF(print, *pdf);
        });
    }
};

void runStampedPrintDialog(WebKitWebView* view, const Dictionary& settings, std::shared_ptr<PrintPageRenderer> renderer,
    PDFMaker createPDF, std::function<void(std::optional<Dictionary>)> finished)
{
    auto print = std::make_shared<StampedPrint>();
    print->finished = std::move(finished);
    if (const char* title = webkit_web_view_get_title(view))
        print->title = title;
    auto* dialog = gtk_print_unix_dialog_new(nullptr, windowOf(view));
    auto printSettings = printSettingsFrom(settings);
    gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), printSettings.get());
    // Tells the dialog that the program delivers PDF, and that it may offer a number of copies.
    gtk_print_unix_dialog_set_manual_capabilities(GTK_PRINT_UNIX_DIALOG(dialog),
        GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_COPIES));
    // Puts the paper choice into the dialog itself; the response handler reads it back as the page
    // setup.
    gtk_print_unix_dialog_set_embed_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    // The signal connection owns this state and deletes it when the handler goes away with the
    // dialog.
    auto* state = new StampedPrintDialog { print, std::move(renderer), std::move(createPDF) };
    g_signal_connect_data(dialog, "response", G_CALLBACK(StampedPrintDialog::responded), state,
        +[](gpointer data, GClosure*) { delete static_cast<StampedPrintDialog*>(data); }, GConnectFlags(0));
    // Returns at once, unlike runPrintDialog; the answer arrives in responded.
    gtk_window_present(GTK_WINDOW(dialog));
}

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
    // Read before the connect call, since the order in which arguments are evaluated is not fixed
    // and job.release() empties the pointer.
    auto* operation = job->operation.get();
    g_signal_connect_data(operation, "finished",
        G_CALLBACK(+[](WebKitPrintOperation* finishedOperation, gpointer data) {
            auto* held = static_cast<PrintJob*>(data);
            if (held->finished)
                held->finished(dictionaryFrom(webkit_print_operation_get_print_settings(finishedOperation)));
            // Dropping the callback frees what it captured and keeps a repeated signal from
            // reporting twice.
            held->finished = nullptr;
        }),
        job.release(), +[](gpointer data, GClosure*) { delete static_cast<PrintJob*>(data); }, GConnectFlags(0));
}

} // namespace platform
