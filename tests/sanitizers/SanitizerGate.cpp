// Faults of our own code planted where a library calls it, for the gate of the sanitizer runs
// (check-gate.sh): each must still be reported under the project's options and suppressions. An
// uninstrumented library's frames stand in a report's stacks exactly where it calls our code (a
// main-loop callback, a signal handler, a widget's virtual function, a parser's callback), so a
// suppression that names the library anywhere in a stack hides these. Each case makes one fault
// and ends; the functions that make them are named in the report, and nowhere else in the output.

#include <cairo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libxml/parser.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace {

// What the planted faults write and read; volatile so that nothing is folded away.
void* volatile g_kept = nullptr;
volatile int g_shared = 0;

// MARK: - Leaks, each of memory allocated by our code called from a library.

// The block is reachable only through the global for a moment: nothing is left pointing at it.
__attribute__((noinline)) void leakFourNumbers()
{
    g_kept = new int[4] { 1, 2, 3, 4 };
    g_kept = nullptr;
}

__attribute__((noinline)) void vuGateLeakInMainLoopWork() { leakFourNumbers(); }

__attribute__((noinline)) void vuGateLeakInWidgetSignal(GtkButton*, gpointer) { leakFourNumbers(); }

__attribute__((noinline)) void vuGateLeakInEngineSignal(GObject*, GParamSpec*, gpointer) { leakFourNumbers(); }

__attribute__((noinline)) void vuGateLeakInParserCallback(void*, const xmlChar*, const xmlChar**) { leakFourNumbers(); }

__attribute__((noinline)) void vuGateLeakInGIOAnswer(GObject* file, GAsyncResult* result, gpointer answered)
{
    if (auto* info = g_file_query_info_finish(G_FILE(file), result, nullptr))
        g_object_unref(info);
    leakFourNumbers();
    *static_cast<bool*>(answered) = true;
}

// A record of ours that a cairo surface holds as its user data, freed only with the surface.
struct VuGateRecord {
    int numbers[4] { 1, 2, 3, 4 };
};
cairo_user_data_key_t g_recordKey;

__attribute__((noinline)) void vuGateLeakRecordHeldByCairo()
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_surface_set_user_data(surface, &g_recordKey, new VuGateRecord, [](void* record) { delete static_cast<VuGateRecord*>(record); });
    g_kept = surface;
    g_kept = nullptr;
}

// A GObject of ours whose last reference is never let go, small enough for a slice of GLib's own
// (which hides it from the check unless the slices go to malloc). Its size, which none of GLib's
// own blocks has, names it in the report: unwound the fast way, its stack ends in GLib's allocator.
struct VuGateObject {
    GObject parent;
    char mark[232 - sizeof(GObject)];
};
static_assert(sizeof(VuGateObject) == 232);
struct VuGateObjectClass {
    GObjectClass parent;
};
G_DEFINE_TYPE(VuGateObject, vu_gate_object, G_TYPE_OBJECT)

void vu_gate_object_class_init(VuGateObjectClass*) { }

void vu_gate_object_init(VuGateObject*) { }

__attribute__((noinline)) void vuGateLeakAnObject()
{
    g_kept = g_object_new(vu_gate_object_get_type(), nullptr);
    g_kept = nullptr;
}

// Runs the default main context until its idle work is done.
void runMainLoop()
{
    while (g_main_context_iteration(nullptr, false)) { }
}

// Emits a WebKit settings object's change, which the engine's library makes.
void changeEngineSetting(GCallback handler)
{
    gtk_init();
    auto* settings = webkit_settings_new();
    g_signal_connect(settings, "notify::zoom-text-only", handler, nullptr);
    webkit_settings_set_zoom_text_only(settings, !webkit_settings_get_zoom_text_only(settings));
    g_object_unref(settings);
}

void parseWithStartElement(startElementSAXFunc startElement)
{
    xmlSAXHandler handler {};
    handler.startElement = startElement;
    const char document[] = "<plist><dict/></plist>";
    xmlSAXUserParseMemory(&handler, nullptr, document, sizeof document - 1);
}

void clickButton(GCallback handler)
{
    gtk_init();
    auto* button = g_object_ref_sink(gtk_button_new());
    g_signal_connect(button, "clicked", handler, nullptr);
    g_signal_emit_by_name(button, "clicked");
    g_object_unref(button);
}

// MARK: - A callback held for later that reads a local of a function that has returned.

std::function<int()> g_held;

__attribute__((noinline)) void vuGateHoldALocal()
{
    int local = 42;
    g_held = [&local] { return local; };
}

__attribute__((noinline)) int vuGateReadAReturnedLocal() { return g_held(); }

// MARK: - Races: a thread of ours writes, then our code called by a library reads, unordered.

std::atomic<bool> g_written { false };

__attribute__((noinline)) void vuGateWriteOnAThread() { g_shared = g_shared + 1; }

__attribute__((noinline)) void vuGateReadInMainLoopWork() { g_kept = reinterpret_cast<void*>(static_cast<long>(g_shared)); }

__attribute__((noinline)) void vuGateReadInEngineSignal(GObject*, GParamSpec*, gpointer) { vuGateReadInMainLoopWork(); }

__attribute__((noinline)) void vuGateReadInParserCallback(void*, const xmlChar*, const xmlChar**) { vuGateReadInMainLoopWork(); }

// A widget of ours whose size GTK asks for.
struct VuGateWidget {
    GtkWidget parent;
};
struct VuGateWidgetClass {
    GtkWidgetClass parent;
};
G_DEFINE_TYPE(VuGateWidget, vu_gate_widget, GTK_TYPE_WIDGET)

__attribute__((noinline)) void vuGateReadInWidgetMeasure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int*, int*)
{
    *minimum = *natural = g_shared;
}

void vu_gate_widget_class_init(VuGateWidgetClass* widgetClass)
{
    GTK_WIDGET_CLASS(widgetClass)->measure = vuGateReadInWidgetMeasure;
}

void vu_gate_widget_init(VuGateWidget*) { }

// Writes on a thread of ours, waits for the write without ordering it (a relaxed flag), reads.
void raceWith(const std::function<void()>& read)
{
    std::thread writer([] {
        vuGateWriteOnAThread();
        g_written.store(true, std::memory_order_relaxed);
    });
    while (!g_written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    read();
    writer.join();
}

const std::map<std::string_view, std::function<void()>>& cases()
{
    static const std::map<std::string_view, std::function<void()>> all {
        { "leak-in-main-loop-work",
            [] {
                g_idle_add_once([](gpointer) { vuGateLeakInMainLoopWork(); }, nullptr);
                runMainLoop();
            } },
        { "leak-in-widget-signal", [] { clickButton(G_CALLBACK(vuGateLeakInWidgetSignal)); } },
        { "leak-in-engine-signal", [] { changeEngineSetting(G_CALLBACK(vuGateLeakInEngineSignal)); } },
        { "leak-in-parser-callback", [] { parseWithStartElement(vuGateLeakInParserCallback); } },
        { "leak-in-gio-answer",
            [] {
                auto* file = g_file_new_for_path("/");
                bool answered = false;
                g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                    nullptr, vuGateLeakInGIOAnswer, &answered);
                while (!answered)
                    g_main_context_iteration(nullptr, true);
                g_object_unref(file);
            } },
        { "leak-held-by-cairo", [] { vuGateLeakRecordHeldByCairo(); } },
        { "leak-of-an-object", [] { vuGateLeakAnObject(); } },
        { "stack-use-after-return",
            [] {
                vuGateHoldALocal();
                std::printf("%d\n", vuGateReadAReturnedLocal());
            } },
        { "race-in-main-loop-work",
            [] {
                raceWith([] {
                    g_idle_add_once([](gpointer) { vuGateReadInMainLoopWork(); }, nullptr);
                    runMainLoop();
                });
            } },
        { "race-in-widget-measure",
            [] {
                gtk_init();
                auto* widget = g_object_ref_sink(g_object_new(vu_gate_widget_get_type(), nullptr));
                raceWith([&] { gtk_widget_measure(GTK_WIDGET(widget), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, nullptr, nullptr, nullptr); });
                g_object_unref(widget);
            } },
        { "race-in-engine-signal", [] { raceWith([] { changeEngineSetting(G_CALLBACK(vuGateReadInEngineSignal)); }); } },
        { "race-in-parser-callback", [] { raceWith([] { parseWithStartElement(vuGateReadInParserCallback); }); } },
    };
    return all;
}

// The leak check scans each thread's stack conservatively, and the calls that made a fault leave
// their frames' words below main's frame; the exit's own frames, which the check scans, need not
// overwrite them all. A stale copy of a leaked pointer there makes the block look held (seen on a
// busy machine, in a case's GTK or engine signal). Zeroing that region leaves the check only what
// is truly held. On the real stack: the address sanitizer would move an array of an instrumented
// function to its fake stack.
__attribute__((noinline, no_sanitize("address"))) void clearStackBelowMain()
{
    volatile char region[256 * 1024];
    for (auto& byte : region)
        byte = 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto found = argc == 2 ? cases().find(argv[1]) : cases().end();
    if (found == cases().end()) {
        std::fprintf(stderr, "usage: %s <case>; the cases:", argv[0]);
        for (auto& [name, run] : cases())
            std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    found->second();
    clearStackBelowMain();
    return 0;
}
